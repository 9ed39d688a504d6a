// Decoders of single rows of the 2005-or-later system tables: what each reads from a
// whole row, and what it says of a row of another kind or cut short.
#include <gtest/gtest.h>

#include <functional>

#include "engine/system_rows/column_row_2005.h"
#include "engine/system_rows/extended_property_row_2005.h"
#include "engine/system_rows/index_rows_2005.h"
#include "engine/system_rows/key_column_row_2005.h"
#include "engine/system_rows/object_row_2005.h"
#include "engine/system_rows/principal_schema_rows_2005.h"
#include "engine/system_rows/schema_object_rows_2005.h"
#include "engine/system_rows/storage_rows_2005.h"
#include "engine/system_rows/type_row_2005.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq {
namespace {

// The outcomes a case can expect, reduced from a Status. No table expects kOther, so a failure
// that is neither NotFound nor Corrupt makes its case fail.
enum class Kind { kOk, kNotFound, kCorrupt, kOther };

Kind KindOf(const Status& s) {
  if (s.ok()) return Kind::kOk;
  if (s.IsNotFound()) return Kind::kNotFound;
  return s.IsCorrupt() ? Kind::kCorrupt : Kind::kOther;
}

// The row is taken by value, so the caller's whole row stays as it was and can serve the next
// case. Only the low byte of the 16-bit little-endian fixed end at offset 2 is replaced: a type
// row's 49 (0x31) becomes 48 (0x30) with the high byte at offset 3 untouched. The row must hold at
// least three bytes.
std::string WithFixedEnd(std::string row, uint8_t fixedEnd) {
  row[2] = char(fixedEnd);
  return row;
}

// A decoder run over a row; on success the check looks at what it decoded.
struct DecodeCase {
  const char* what;
  // Owned by the case, because many rows are temporaries from a fixture or substr and the view
  // handed to the decoder points into this string.
  std::string row;
  Kind expected;
  // Hides the row type, so decoders with different output structs can share one table.
  std::function<Status(ByteView)> decode;
};

// A case's decode: the decoder of one row kind, its output thrown away.
template <typename Row>
std::function<Status(ByteView)> Decoder(Status (*decode)(ByteView, Row*)) {
  // Row is deduced from the decoder's output parameter. Each call starts from a new Row, so
  // nothing decoded in one case can show up in the next.
  return [decode](ByteView r) {
    Row row;
    return decode(r, &row);
  };
}

// Runs each case with EXPECT rather than ASSERT, so one mismatch does not hide the cases after it;
// the trace names the case that failed.
void RunCases(const std::vector<DecodeCase>& cases) {
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.what);
    const Status s = c.decode(ByteView(c.row));
    EXPECT_EQ(KindOf(s), c.expected) << s.ToString();
    // A refused row must also say why: an empty message fails the case even when the kind of
    // failure is the expected one.
    if (!s.ok()) {
      EXPECT_FALSE(s.message().empty());
    }
  }
}

TEST(StorageRows2005Test, FieldsOfWholeRows) {
  AllocationUnitRow2005 unit;
  // ASSERT stops the test here if the decode fails, so the fields below are compared only after a
  // success. The arguments differ from each other and the wide ones have four different bytes, so
  // a swapped field or a wrong byte order shows up.
  ASSERT_TRUE(DecodeAllocationUnitRow2005(fixture::AllocUnitRow(0x11223344, 1, 0xA1B2C3D4, 0x0506, 77, 2, 1234567890123),
                                          &unit).ok());
  EXPECT_EQ(unit.unitId, 0x11223344u);
  EXPECT_EQ(unit.type, 1);
  EXPECT_EQ(unit.ownerKey32, 0xA1B2C3D4u);
  EXPECT_EQ(unit.ownerKey16, 0x0506);
  EXPECT_EQ(unit.firstIamPage, 77u);
  EXPECT_EQ(unit.firstIamFile, 2);
  // This count does not fit in 32 bits, so it proves that the field is read at its full width.
  EXPECT_EQ(unit.usedPages, 1234567890123);

  // Exactly 16 characters, the length the decoder requires before it takes a variable value for a
  // GUID.
  const std::string guid = "0123456789abcdef";
  RowsetRow2005 rowset;
  // The GUID is a view into the record: the records outlive what was decoded from them.
  const std::string rowsetRecord = fixture::RowsetRow(0x01020304, 0x0708, -9, 1, 2, guid, false, 5000000000);
  ASSERT_TRUE(DecodeRowsetRow2005(rowsetRecord, &rowset).ok());
  EXPECT_EQ(rowset.key32, 0x01020304u);
  EXPECT_EQ(rowset.key16, 0x0708);
  // A negative owner shows that the id is read as signed.
  EXPECT_EQ(rowset.ownerId, -9);
  EXPECT_EQ(rowset.indexId, 1u);
  // 5000000000 is above 2^32 (4294967296); a read of the low four bytes alone would give
  // 705032704.
  EXPECT_EQ(rowset.rowCount, 5000000000);
  EXPECT_EQ(rowset.compression, 2);
  EXPECT_EQ(rowset.guid.ToString(), guid);
  // A variable value that is not 16 bytes long is no GUID.
  const std::string shortGuid = fixture::RowsetRow(1, 2, 3, 0, 0, "short", true);
  // The same rowset still holds the 16-byte GUID of the decode above, so the decoder has to clear
  // it when it meets the five bytes of "short".
  ASSERT_TRUE(DecodeRowsetRow2005(shortGuid, &rowset).ok());
  EXPECT_TRUE(rowset.guid.empty());

  RowsetColumnRow2005 column;
  const std::string columnRecord = fixture::RowsetColumnRow(0x0A0B0C0D, 0x0E0F, 0x00030005, 6, 0xFFFE, 3, guid);
  ASSERT_TRUE(DecodeRowsetColumnRow2005(columnRecord, &column).ok());
  EXPECT_EQ(column.key32, 0x0A0B0C0Du);
  EXPECT_EQ(column.key16, 0x0E0F);
  // The one argument 0x00030005 is seen in two ways: split into a low half of 5 and a high half of
  // 3, and whole in columnId2012.
  EXPECT_EQ(column.columnId, 5);
  EXPECT_EQ(column.columnIdHigh, 3);
  EXPECT_EQ(column.storageId, 6);
  // 0xFFFE must come back as 65534; a signed 16-bit field would give -2 and fail the comparison.
  EXPECT_EQ(column.leafOffset, 0xFFFE);
  EXPECT_EQ(column.columnId2012, 0x00030005u);
  EXPECT_EQ(column.nullBit, 3);
  EXPECT_EQ(column.guid.ToString(), guid);

  ColumnOffsetRow2005 offset;
  ASSERT_TRUE(DecodeColumnOffsetRow2005(fixture::ColumnOffsetRow2005(9, 8, 7, 0x0010, 4, 12), &offset).ok());
  EXPECT_EQ(offset.key32, 9u);
  EXPECT_EQ(offset.key16, 8);
  EXPECT_EQ(offset.storageId, 7);
  EXPECT_EQ(offset.leafOffset, 0x0010);
  EXPECT_EQ(offset.nullBit, 4);
  EXPECT_EQ(offset.columnId, 12);
}

TEST(StorageRows2005Test, RowsOfAnotherKindOrCutShort) {
  // Whole rows from which the cases below are made, by cutting the end off or by replacing the
  // fixed end.
  const std::string unit = fixture::AllocUnitRow(1, 1, 2, 3, 4, 1, 5);
  const std::string rowset = fixture::RowsetRow(1, 2, 100, 0);
  const std::string column = fixture::RowsetColumnRow(1, 2, 3, 4, 5);
  const std::string offset = fixture::ColumnOffsetRow2005(1, 2, 3, 4, 5, 6);
  // A row cut after its fixed end is still recognised by it, so the missing field makes it
  // Corrupt; a fixed end that the decoder does not know, or one cut away as in the two-byte row,
  // makes it NotFound. Some decoders accept more than one fixed end: a rowset column passes with
  // 0x22 and 0x36 but not with 0x29. The cuts at 17 and 18 bytes mark the exact limit for that
  // row: one byte less and the storage id is incomplete.
  RunCases({
      {"allocation unit", unit, Kind::kOk, Decoder(DecodeAllocationUnitRow2005)},
      {"allocation unit without its used-page count", unit.substr(0, 52), Kind::kCorrupt, Decoder(DecodeAllocationUnitRow2005)},
      {"rowset of a later file", rowset, Kind::kOk, Decoder(DecodeRowsetRow2005)},
      {"rowset of a 2005 file", WithFixedEnd(rowset, 0x27), Kind::kOk, Decoder(DecodeRowsetRow2005)},
      {"rowset with another fixed end", WithFixedEnd(rowset, 0x28), Kind::kNotFound, Decoder(DecodeRowsetRow2005)},
      {"rowset without its row count", rowset.substr(0, 38), Kind::kCorrupt, Decoder(DecodeRowsetRow2005)},
      {"rowset of two bytes", rowset.substr(0, 2), Kind::kNotFound, Decoder(DecodeRowsetRow2005)},
      {"rowset column of 2005", WithFixedEnd(column, 0x22), Kind::kOk, Decoder(DecodeRowsetColumnRow2005)},
      {"rowset column of 2008", WithFixedEnd(column, 0x36), Kind::kOk, Decoder(DecodeRowsetColumnRow2005)},
      {"rowset column with another fixed end", WithFixedEnd(column, 0x29), Kind::kNotFound, Decoder(DecodeRowsetColumnRow2005)},
      {"rowset column without its storage id", column.substr(0, 17), Kind::kCorrupt, Decoder(DecodeRowsetColumnRow2005)},
      {"rowset column ending after its storage id", column.substr(0, 18), Kind::kOk, Decoder(DecodeRowsetColumnRow2005)},
      {"column offsets", offset, Kind::kOk, Decoder(DecodeColumnOffsetRow2005)},
      {"column offsets with another fixed end", WithFixedEnd(offset, 0x2A), Kind::kNotFound, Decoder(DecodeColumnOffsetRow2005)},
      {"column offsets without the column id", offset.substr(0, 38), Kind::kCorrupt, Decoder(DecodeColumnOffsetRow2005)},
  });
  // The later fields of a short rowset-column row read as 0.
  RowsetColumnRow2005 shortColumn;
  // The view borrows from column, which lives to the end of the test. The whole row was built with
  // a leaf offset of 5 and a column id of 3, so the zeros below show that the decoder took neither
  // from beyond the cut.
  ASSERT_TRUE(DecodeRowsetColumnRow2005(ByteView(column).Sub(0, 18).value(), &shortColumn).ok());
  EXPECT_EQ(shortColumn.leafOffset, 0);
  EXPECT_EQ(shortColumn.columnId2012, 0u);
  EXPECT_EQ(shortColumn.nullBit, 0);
}

TEST(ObjectRow2005Test, FieldsOfBothLayouts) {
  // The expected values are the same for both layouts; only the fixture's last argument changes,
  // so a field read at the other layout's offset fails under the trace of its own layout.
  for (bool sql2012 : {false, true}) {
    SCOPED_TRACE(sql2012 ? "2012" : "2005");
    ObjectRow2005 o;
    ASSERT_TRUE(
        DecodeObjectRow2005(fixture::ObjectRow2005(-7, 5, "TR", "trg_Orders", 100, 0x04030201, 0xA0B0C0D0, sql2012),
                            &o).ok());
    EXPECT_EQ(o.objectId, -7);
    EXPECT_EQ(o.schemaId, 5);
    EXPECT_EQ(o.kind, ObjectRowKind::kTrigger);
    EXPECT_EQ(o.parentId, 100);
    EXPECT_EQ(o.status, 0x04030201u);
    // The accessors take the upper three bytes of the status: for 0x04030201, bits 8 to 15 give
    // 0x02, bits 16 to 23 give 0x03 and bits 24 to 31 give 0x04.
    EXPECT_EQ(o.StatusByte14(), 0x02);
    EXPECT_EQ(o.StatusByte15(), 0x03);
    EXPECT_EQ(o.StatusByte16(), 0x04);
    EXPECT_EQ(o.property, 0xA0B0C0D0u);
    EXPECT_EQ(o.name, "trg_Orders");
  }
}

TEST(ColumnRow2005Test, FieldsOfAnIdentityColumn) {
  fixture::ColumnRowFields f;
  f.owner = 100;
  // Both halves are set and the value differs from the ordinal 4 below, so the test notices an id
  // cut to 16 bits or one mixed up with the ordinal.
  f.columnId = 0x00020003;
  f.name = "Qty";
  f.typeId = 52;
  f.userType = 0x00000134;
  f.rawLength = 2;
  f.precision = 5;
  f.collation = 0x3400D008;
  f.status = 0x00010009;
  f.length = 2;
  f.defaultId = 600;
  f.ruleId = -700;
  // The length is given because the bytes contain zeros: without it the string would end at the
  // first zero and hold a single byte.
  f.identity = std::string("\x01\x00\x0A\x00", 4);
  f.ordinal = 4;
  // Kept in a variable because identityStart is a position in this record and is used on it below.
  const std::string rec = fixture::ColumnRow2005(f);
  ColumnRow2005 c;
  ASSERT_TRUE(DecodeColumnRow2005(rec, &c).ok());
  EXPECT_EQ(c.objectId, 100);
  EXPECT_EQ(c.ordinal, 4);
  EXPECT_EQ(c.columnId, 0x00020003u);
  EXPECT_EQ(c.systemTypeId, 52);
  EXPECT_EQ(c.userTypeId, 0x00000134u);
  EXPECT_EQ(c.storedLength, 2);
  EXPECT_EQ(c.precision, 5);
  EXPECT_EQ(c.collation, 0x3400D008u);
  EXPECT_EQ(c.status, 0x00010009u);
  EXPECT_EQ(c.length, 2);
  EXPECT_EQ(c.defaultId, 600);
  EXPECT_EQ(c.ruleId, -700);
  EXPECT_EQ(c.name, "Qty");
  // Checked with ASSERT because the next line dereferences the optional.
  ASSERT_TRUE(c.identityStart.has_value());
  // identityStart counts from the start of the record, not from the start of its variable part, so
  // it can be passed to substr on the whole row.
  EXPECT_EQ(rec.substr(*c.identityStart, 4), f.identity);
  // The second decode goes into the same struct, which still holds the earlier position; a row
  // without an identity value must reset it.
  f.identity.clear();
  ASSERT_TRUE(DecodeColumnRow2005(fixture::ColumnRow2005(f), &c).ok());
  EXPECT_FALSE(c.identityStart.has_value());
}

TEST(CatalogRows2005Test, RowsOfAnotherKindOrCutShort) {
  const std::string object = fixture::ObjectRow2005(5, 1, "U ", "T");
  fixture::ColumnRowFields f;
  f.owner = 100;
  f.name = "a";
  const std::string column = fixture::ColumnRow2005(f);
  // The object decoder looks beyond the fixed end. With a wrong one, a known type code together
  // with a name still marks the row as a damaged object, hence Corrupt; if the type is unknown
  // ("zz") or the name is empty, it is NotFound. With the right fixed end, an empty name is
  // Corrupt. A column row needs its owner to be recognised: cut at 7 bytes, one short of the end
  // of the owner at offset 4, it is NotFound, while cut at 44 it is Corrupt.
  RunCases({
      {"object", object, Kind::kOk, Decoder(DecodeObjectRow2005)},
      {"object of 2012", fixture::ObjectRow2005(5, 1, "U ", "T", 0, 0, 0, true), Kind::kOk,
       Decoder(DecodeObjectRow2005)},
      // Its name is lost: the row names nothing.
      {"object without a name", fixture::ObjectRow2005(5, 1, "U ", ""), Kind::kCorrupt, Decoder(DecodeObjectRow2005)},
      // An object's type and name where an object row holds them: its fixed end is damaged.
      {"object with its fixed end moved", WithFixedEnd(object, 0x2D), Kind::kCorrupt, Decoder(DecodeObjectRow2005)},
      {"object of 2012 with its fixed end moved", WithFixedEnd(fixture::ObjectRow2005(5, 1, "U ", "T", 0, 0, 0, true), 0x31),
       Kind::kCorrupt, Decoder(DecodeObjectRow2005)},
      {"row of no object type with another fixed end", WithFixedEnd(fixture::ObjectRow2005(5, 1, "zz", "T"), 0x2D),
       Kind::kNotFound, Decoder(DecodeObjectRow2005)},
      {"row without a name with another fixed end", WithFixedEnd(fixture::ObjectRow2005(5, 1, "U ", ""), 0x2D),
       Kind::kNotFound, Decoder(DecodeObjectRow2005)},
      {"object without its property", object.substr(0, 27), Kind::kCorrupt, Decoder(DecodeObjectRow2005)},
      {"column", column, Kind::kOk, Decoder(DecodeColumnRow2005)},
      {"column with another fixed end", WithFixedEnd(column, 0x2C), Kind::kNotFound, Decoder(DecodeColumnRow2005)},
      {"column without its owner", column.substr(0, 7), Kind::kNotFound, Decoder(DecodeColumnRow2005)},
      {"column without its rule", column.substr(0, 44), Kind::kCorrupt, Decoder(DecodeColumnRow2005)},
  });
  // A column row cut short still names its owner, for the damage report.
  ColumnRow2005 cut;
  const Status s = DecodeColumnRow2005(ByteView(column).Sub(0, 44).value(), &cut);
  // The owner is written to the output before the decoder fails, so callers can use objectId after
  // a Corrupt result of this kind.
  EXPECT_EQ(cut.objectId, 100);
  EXPECT_EQ(s.message(), "column row of object 100 cut short");
}

TEST(IndexRows2005Test, FieldsOfWholeRows) {
  IndexRow2005 x;
  // The arguments are object id, index id, status, second status, type, name, fill factor and
  // kind, which is not the order of the struct checks below.
  ASSERT_TRUE(DecodeIndexRow2005(fixture::IndexRow2005(-100, 3, 0x4B, 0x46, 3, "IX_Path", 80, 'P'), &x).ok());
  EXPECT_EQ(x.objectId, -100);
  EXPECT_EQ(x.indexId, 3u);
  EXPECT_EQ(x.status, 0x4B);
  EXPECT_EQ(x.status2, 0x46);
  EXPECT_EQ(x.fillFactor, 80);
  EXPECT_EQ(x.type, 3);
  EXPECT_EQ(x.kind, 'P');
  EXPECT_EQ(x.name, "IX_Path");

  IndexColumnRow2005 c;
  ASSERT_TRUE(DecodeIndexColumnRow2005(fixture::IndexColumnRow2005(100, 2, 0x0105, 3, 7, 2), &c).ok());
  EXPECT_EQ(c.objectId, 100);
  EXPECT_EQ(c.indexId, 2u);
  // 0x0105 has both bytes set: a one-byte read would give 5.
  EXPECT_EQ(c.columnId, 0x0105);
  // The fixture puts 2 in the partition ordinal so that a two-byte read here would give 0x0203, or
  // 515, instead of 3.
  EXPECT_EQ(c.ordinal, 3) << "the key ordinal is one byte: the next is the partition ordinal";
  EXPECT_EQ(c.partitionOrdinal, 2);
  EXPECT_EQ(c.columnStatus, 7);
}

TEST(IndexRows2005Test, RowsOfAnotherKindOrCutShort) {
  const std::string index = fixture::IndexRow2005(100, 1, 0x21, 0, 1, "PK_T");
  const std::string column = fixture::IndexColumnRow2005(100, 1, 1, 1);
  // Index columns pass with the fixture's own fixed end and with 26, but not with 28. The cut at
  // 25 bytes takes away the ordinal while the fixed end is still readable, so that row is Corrupt.
  RunCases({
      {"index", index, Kind::kOk, Decoder(DecodeIndexRow2005)},
      {"index without its kind", index.substr(0, 22), Kind::kCorrupt, Decoder(DecodeIndexRow2005)},
      {"index column", column, Kind::kOk, Decoder(DecodeIndexColumnRow2005)},
      {"index column of fixed end 26", WithFixedEnd(column, 26), Kind::kOk, Decoder(DecodeIndexColumnRow2005)},
      {"index column with another fixed end", WithFixedEnd(column, 28), Kind::kNotFound, Decoder(DecodeIndexColumnRow2005)},
      {"index column without its ordinal", column.substr(0, 25), Kind::kCorrupt, Decoder(DecodeIndexColumnRow2005)},
  });
}

TEST(NameRows2005Test, FieldsOfWholeRows) {
  TypeRow2005 type;
  ASSERT_TRUE(DecodeTypeRow2005(fixture::TypeRow2005(0x0101, 7, 106, 9, "money2", 1, 600, 700, 18, 4), &type).ok());
  EXPECT_EQ(type.typeId, 0x0101u);
  // IsBuiltIn looks at the second byte of the type id: 0x0101 has 1 there and is user-defined,
  // while 56 (0x38), decoded further down, has 0 and is built in.
  EXPECT_FALSE(type.IsBuiltIn());
  EXPECT_EQ(type.schemaId, 7u);
  EXPECT_EQ(type.baseTypeId, 106);
  EXPECT_EQ(type.length, 9);
  EXPECT_EQ(type.precision, 18);
  EXPECT_EQ(type.scale, 4);
  EXPECT_EQ(type.status, 1);
  EXPECT_EQ(type.defaultId, 600u);
  EXPECT_EQ(type.ruleId, 700u);
  EXPECT_EQ(type.name, "money2");
  ASSERT_TRUE(DecodeTypeRow2005(fixture::TypeRow2005(56, 4, 56, 4, "int"), &type).ok());
  EXPECT_TRUE(type.IsBuiltIn());

  PrincipalRow2005 principal;
  ASSERT_TRUE(DecodePrincipalRow2005(fixture::PrincipalRow(0x0105, 'A', "Reporting"), &principal).ok());
  EXPECT_EQ(principal.principalId, 0x0105u);
  EXPECT_EQ(principal.TypeLetter(), 'A');
  // The letter is the low byte of the type word: 'A' is 0x41 and the high byte is 0.
  EXPECT_EQ(principal.typeWord, 0x0041);
  EXPECT_EQ(principal.name, "Reporting");

  SchemaRow2005 schema;
  ASSERT_TRUE(DecodeSchemaRow2005(fixture::SchemaRow(9, "Sales"), &schema).ok());
  EXPECT_EQ(schema.schemaId, 9u);
  EXPECT_TRUE(schema.IsSchema());
  EXPECT_EQ(schema.name, "Sales");
  std::string other = fixture::SchemaRow(9, "x");
  // Byte 4 holds the row's class. Rows of the neighbouring classes decode without an error, so a
  // caller that wants schemas has to ask IsSchema and cannot rely on the status.
  for (uint8_t cls : {0x1F, 0x20}) {
    other[4] = char(cls);
    ASSERT_TRUE(DecodeSchemaRow2005(other, &schema).ok());
    // Printed as an int, since a uint8_t would appear as a character.
    EXPECT_FALSE(schema.IsSchema()) << int(cls);
  }

  const std::string value = fixture::VariantInt(42);
  ExtendedPropertyRow2005 property;
  // The value is passed by pointer, and leaving the argument out builds a row without the column.
  // The record stays in a named string, so a value that points into it is still valid when
  // compared below.
  const std::string withValue = fixture::ExtPropertyRow(2, 100, -3, "MS_Description", &value);
  ASSERT_TRUE(DecodeExtendedPropertyRow2005(withValue, &property).ok());
  EXPECT_EQ(property.cls, 2);
  EXPECT_EQ(property.majorId, 100);
  EXPECT_EQ(property.minorId, -3);
  EXPECT_TRUE(property.named);
  EXPECT_EQ(property.name, "MS_Description");
  EXPECT_EQ(property.value.ToString(), value);
  // A property without its value column holds NULL.
  const std::string withoutValue = fixture::ExtPropertyRow(1, 100, 0, "Note");
  // The struct is reused with the earlier value in it, so an empty result shows that the decoder
  // resets the value when the column is absent.
  ASSERT_TRUE(DecodeExtendedPropertyRow2005(withoutValue, &property).ok());
  EXPECT_TRUE(property.named);
  EXPECT_TRUE(property.value.empty());
}

TEST(NameRows2005Test, RowsOfAnotherKindOrCutShort) {
  const std::string type = fixture::TypeRow2005(0x0101, 1, 56, 4, "t");
  const std::string principal = fixture::PrincipalRow(5, 'R', "r");
  const std::string schema = fixture::SchemaRow(5, "s");
  const std::string property = fixture::ExtPropertyRow(1, 100, 0, "p");
  // A type row's fixed part is 49 bytes and its rule id fills offsets 45 to 48, so a cut at 48
  // bytes loses only the last byte of that id and still has to be Corrupt.
  RunCases({
      {"type", type, Kind::kOk, Decoder(DecodeTypeRow2005)},
      {"type with another fixed end", WithFixedEnd(type, 48), Kind::kNotFound, Decoder(DecodeTypeRow2005)},
      {"type without its rule", type.substr(0, 48), Kind::kCorrupt, Decoder(DecodeTypeRow2005)},
      {"principal", principal, Kind::kOk, Decoder(DecodePrincipalRow2005)},
      {"principal with another fixed end", WithFixedEnd(principal, 30), Kind::kNotFound, Decoder(DecodePrincipalRow2005)},
      {"principal without its type", principal.substr(0, 9), Kind::kCorrupt, Decoder(DecodePrincipalRow2005)},
      {"schema", schema, Kind::kOk, Decoder(DecodeSchemaRow2005)},
      {"schema without its zero word", schema.substr(0, 10), Kind::kCorrupt, Decoder(DecodeSchemaRow2005)},
      {"extended property", property, Kind::kOk, Decoder(DecodeExtendedPropertyRow2005)},
      {"extended property with another fixed end", WithFixedEnd(property, 14), Kind::kNotFound, Decoder(DecodeExtendedPropertyRow2005)},
      {"extended property without its minor id", property.substr(0, 12), Kind::kCorrupt, Decoder(DecodeExtendedPropertyRow2005)},
  });
}

TEST(SchemaObjectRows2005Test, SequenceValuesOfEachType) {
  using fixture::Bytes;
  // One sequence row: its type id, the bytes of its four values laid end to end, and what those
  // bytes must decode to.
  struct Case {
    uint8_t type;
    std::string area;
    std::array<int64_t, 4> values;
  };
  // The type sets the width and sign of each value: one unsigned byte for 48 (255 stays 255), then
  // two, four and eight signed bytes for 52, 56 and 127. The last area has 4 + 4 + 2 = 10 bytes,
  // so its third value has only two of its four bytes and reads as 0, not as the 1 stored in them.
  const Case cases[] = {
      {48, Bytes().U8(1).U8(2).U8(0).U8(255).str(), {1, 2, 0, 255}},
      {52, Bytes().U16(uint16_t(-5)).U16(1).U16(uint16_t(-32768)).U16(32767).str(), {-5, 1, -32768, 32767}},
      {56, Bytes().U32(uint32_t(-1)).U32(10).U32(0).U32(1000).str(), {-1, 10, 0, 1000}},
      {127, Bytes().U64(uint64_t(-7)).U64(3).U64(0).U64(1ull << 40).str(), {-7, 3, 0, int64_t(1) << 40}},
      // The area ends within the minimum: the missing values are 0.
      {56, Bytes().U32(4).U32(2).U16(1).str(), {4, 2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.type));
    SequenceRow2005 seq;
    ASSERT_TRUE(DecodeSequenceRow2005(fixture::SequenceRow(500, c.type, 10, 0, c.area), &seq).ok());
    EXPECT_EQ(seq.systemTypeId, c.type);
    EXPECT_EQ(seq.precision, 10);
    for (size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(seq.values[k].value, c.values[k]) << k;
      // For these integer types the sign is part of the value itself, so the flag stays false even
      // for -5.
      EXPECT_FALSE(seq.values[k].negative) << k;
    }
  }
}

TEST(SchemaObjectRows2005Test, DecimalSequenceValuesCarrySignAndBothHalves) {
  // One decimal value of 20 bytes: four leading bytes, the last of them the sign (1 for positive,
  // 0 for negative), then the low and the high 64 bits.
  auto value = [](bool positive, uint64_t low, uint64_t high) {
    return fixture::Bytes().U8(17).U8(38).U8(0).U8(positive ? 1 : 0).U64(low).U64(high).str();
  };
  const std::string area =
      value(true, 1, 0) + value(false, 5, 0) + value(false, 99, 0) + value(true, 0xFFFFFFFFFFFFFFFFull, 0x21);
  SequenceRow2005 seq;
  ASSERT_TRUE(DecodeSequenceRow2005(fixture::SequenceRow(500, 108, 38, 0, area), &seq).ok());
  EXPECT_FALSE(seq.values[0].negative);
  EXPECT_TRUE(seq.values[1].negative);
  // A decimal keeps its magnitude and sign apart: minus five is value 5 with negative set, not
  // value -5.
  EXPECT_EQ(seq.values[1].value, 5);
  EXPECT_TRUE(seq.values[2].negative);
  // Here -1 is the bit pattern of 0xFFFFFFFFFFFFFFFF, not a sign; the number's upper part is in
  // high.
  EXPECT_EQ(seq.values[3].value, -1);  // the low 64 bits as they are stored
  EXPECT_EQ(seq.values[3].high, 0x21u);
  // A row that ends before its scale is damaged; what it holds is still read.
  const std::string row = fixture::SequenceRow(500, 56, 10, 0, "");
  EXPECT_TRUE(DecodeSequenceRow2005(ByteView(row).Sub(0, 15).value(), &seq).IsCorrupt());
  // seq held type 108 from the decode above, so 56 can only come from the short row.
  EXPECT_EQ(seq.systemTypeId, 56);
  EXPECT_EQ(seq.scale, 0);
}

TEST(SchemaObjectRows2005Test, SynonymBaseObject) {
  EXPECT_EQ(SynonymBaseObject2005(fixture::SynonymRow(600, "[srv].[db].[dbo].[T]")), "[srv].[db].[dbo].[T]");
  // There is no status to test here: a row of another kind gives an empty name.
  EXPECT_EQ(SynonymBaseObject2005(fixture::SequenceRow(600, 56, 10, 0, "")), "");
}

TEST(KeyColumnRow2005Test, BothSidesAndRowsOfAnotherKindOrCutShort) {
  KeyColumnRow2005 k;
  // The first argument is the row's class, which decides the side: 28 is the referencing column
  // and 29 the referenced one.
  ASSERT_TRUE(DecodeKeyColumnRow2005(fixture::KeyColumnRow(28, -201, 100, 0x0102), &k).ok());
  EXPECT_EQ(k.constraintId, -201);
  EXPECT_EQ(k.tableId, 100);
  EXPECT_EQ(k.columnId, 0x0102);
  EXPECT_TRUE(k.IsReferencing());
  EXPECT_FALSE(k.IsReferenced());
  ASSERT_TRUE(DecodeKeyColumnRow2005(fixture::KeyColumnRow(29, 201, 101, 1), &k).ok());
  EXPECT_TRUE(k.IsReferenced());
  // A class of 30 has the same layout and decodes without an error but belongs to neither side, so
  // callers must test both predicates and not take one as the opposite of the other.
  ASSERT_TRUE(DecodeKeyColumnRow2005(fixture::KeyColumnRow(30, 201, 101, 1), &k).ok());
  EXPECT_FALSE(k.IsReferencing() || k.IsReferenced());
  const std::string row = fixture::KeyColumnRow(28, 1, 2, 3);
  // Cut at 18 bytes, the row keeps its fixed end but not its whole column id, so it is Corrupt,
  // not NotFound.
  RunCases({
      {"key column", row, Kind::kOk, Decoder(DecodeKeyColumnRow2005)},
      {"key column with another fixed end", WithFixedEnd(row, 24), Kind::kNotFound, Decoder(DecodeKeyColumnRow2005)},
      {"key column without its column id", row.substr(0, 18), Kind::kCorrupt, Decoder(DecodeKeyColumnRow2005)},
  });
}

}  // namespace
}  // namespace mq
