// Decoders of single rows of the 7.0/2000 system tables.
#include <gtest/gtest.h>

#include "engine/catalog_read/catalog_2000.h"
#include "engine/catalog_read/definition_text.h"
#include "engine/system_rows/column_row_2000.h"
#include "engine/system_rows/index_row_2000.h"
#include "engine/system_rows/object_row_2000.h"
#include "engine/system_rows/reference_row_2000.h"
#include "engine/system_rows/system_row_2000.h"
#include "engine/system_rows/type_row_2000.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/system_rows_2000.h"

namespace mq {
namespace {

using fixture::Bytes;

// The view borrows the string's bytes, so the string must live at least as long as the view. A
// temporary passed here is good only until the end of the statement that builds it.
ByteView View(const std::string& s) { return ByteView(s); }

// The column count stands at byte 42, so the place of everything behind it depends on the bitmap
// size. For 11 columns the variable-column count is at 42 + 2 + 2 = 46, for 33 columns at 42 + 2 +
// 5 = 49. A decoder with a fixed name offset would pass for some of these counts and fail for the
// others.
TEST(ObjectRow2000Test, NamePositionFollowsTheNullBitmapOfAnyColumnCount) {
  // 11 and 25 columns are what the server writes; the others move the name by the
  // bitmap size (8 -> 1 byte, 16 -> 2, 17..24 -> 3 bytes).
  for (uint16_t columns : {1, 8, 9, 11, 16, 17, 20, 24, 25, 32, 33}) {
    fixture::ObjectRow2000Fields s;
    s.objectId = 77;
    s.name = "Orders";
    s.columnCount = columns;
    std::string rec = fixture::ObjectRow2000(s);
    ObjectRow2000 row;
    ASSERT_TRUE(DecodeObjectRow2000(View(rec), &row).ok()) << columns;
    EXPECT_EQ(row.name, "Orders") << columns;
    EXPECT_EQ(row.objectId, 77);
    EXPECT_EQ(row.kind, ObjectRowKind::kUserTable);
  }
}

TEST(ObjectRow2000Test, FieldsOfDefaultsForeignKeysAndTriggers) {
  fixture::ObjectRow2000Fields s;
  // Ids can be negative, so the decoder must keep the sign.
  s.objectId = -5;
  s.type = "F ";
  s.name = "FK_A_B";
  s.property = 0x1234;
  // Stored little-endian this is 04 03 02 81, so the second byte gives 0x03 and the fourth 0x81 in
  // the checks below. Four different bytes make a wrong offset or byte order visible.
  s.status = 0x81020304;
  s.parentId = 99;
  std::string rec = fixture::ObjectRow2000(s);
  ObjectRow2000 row;
  ASSERT_TRUE(DecodeObjectRow2000(View(rec), &row).ok());
  EXPECT_EQ(row.objectId, -5);
  EXPECT_EQ(row.property, 0x1234);
  EXPECT_EQ(row.status, 0x81020304u);
  EXPECT_EQ(row.statusByte17, 0x03);
  EXPECT_EQ(row.statusByte19, 0x81);
  EXPECT_EQ(row.parentId, 99);
  EXPECT_EQ(row.name, "FK_A_B");
}

// Separates the two refusals: NotFound means the row belongs to something else and may be passed
// over, Corrupt means it is an object row with damage that has to be reported.
TEST(ObjectRow2000Test, OtherFixedEndIsNotAnObjectRowAndCutRowsAreCorrupt) {
  fixture::ObjectRow2000Fields s;
  s.name = "x";
  std::string rec = fixture::ObjectRow2000(s);
  ObjectRow2000 row;
  // A row holding an object's type and name where an object row holds them is one whose
  // fixed end is damaged; without them it is no object row.
  std::string other = rec;
  // Byte 2 is the low byte of the stored fixed end, 0x2A (42) in an object row. Raising it to 0x2B
  // gives the 43 in the message. The name x still comes out, so it is looked for behind byte 42
  // and not behind the stored end.
  other[2] = 0x2B;
  const Status moved = DecodeObjectRow2000(View(other), &row);
  EXPECT_TRUE(moved.IsCorrupt());
  EXPECT_EQ(moved.message(), "the object row of x (id " + std::to_string(s.objectId) + "): its fixed part ends at byte 43, not at 42");
  // With the type characters overwritten, nothing marks the row as an object any longer, so the
  // same wrong fixed end now gives NotFound instead of Corrupt.
  other[8] = 'z';
  other[9] = 'z';
  EXPECT_TRUE(DecodeObjectRow2000(View(other), &row).IsNotFound());
  // The stored fixed end is still 42 here, but only 20 bytes are present, so the row is known for
  // what it is and found cut.
  EXPECT_TRUE(DecodeObjectRow2000(ByteView(View(rec).data(), 20), &row).IsCorrupt());
  // A name end before the name start (damage) gives no name, not a long read: every
  // object has a name, so the row is damaged.
  std::string bad = rec;
  SystemRowVarPart part;
  // Decoding the intact row gives the position of the name's end offset, so the damage below hits
  // that offset whatever the bitmap size is.
  ASSERT_TRUE(DecodeSystemRowVarPart(View(rec), 42, &part).ok());
  bad[part.endsOffset] = 2;
  bad[part.endsOffset + 1] = 0;
  EXPECT_TRUE(DecodeObjectRow2000(View(bad), &row).IsCorrupt());
  EXPECT_EQ(row.name, "");
  // A name end past the row is not followed.
  bad[part.endsOffset] = char(0xF0);
  // The two bytes read as 0x1FF0, that is 8176. The top bit is clear, so masking off the
  // complex-column bit changes nothing and the end really lies past this short row.
  bad[part.endsOffset + 1] = 0x1F;
  EXPECT_TRUE(DecodeObjectRow2000(View(bad), &row).IsCorrupt());
  EXPECT_EQ(row.name, "");
}

TEST(ColumnRow2000Test, BothLayoutsAndTheirFields) {
  for (bool layout70 : {false, true}) {
    SCOPED_TRACE(layout70 ? "7.0" : "2000");
    fixture::ColumnRow2000Fields s;
    s.layout70 = layout70;
    s.objectId = 1234;
    s.name = "CompanyName";
    s.typeId = 231;
    s.status = 1;
    s.length = 80;
    s.columnId = 2;
    s.leafOffset = 0xFFFF;
    s.flags = 0x0030;
    s.defaultId = 11;
    s.ruleId = 12;
    s.ordinal = 5;
    s.collation = 0x3400D008;
    std::string rec = fixture::ColumnRow2000(s);
    // The fixed end tells the layouts apart: 0x26 is 38 and 0x2E is 46, so a 7.0 row is 8 bytes
    // shorter in its fixed part.
    EXPECT_EQ(uint8_t(rec[2]), layout70 ? 0x26 : 0x2E);
    ColumnRow2000 row;
    ASSERT_TRUE(DecodeColumnRow2000(View(rec), &row).ok());
    EXPECT_EQ(row.layout70, layout70);
    EXPECT_EQ(row.objectId, 1234);
    EXPECT_EQ(row.systemTypeId, 231);
    EXPECT_EQ(row.columnStatus, 1);
    // 231 is 0xE7: it fills the low byte and the upper half, with the status 1 in the byte
    // between. The type row's typeKey is put together in the same shape.
    EXPECT_EQ(row.typeKey, 0x00E701E7u);
    EXPECT_EQ(row.maxLength, 80);
    EXPECT_EQ(row.columnId, 2);
    EXPECT_EQ(row.leafOffset, 0xFFFF);
    EXPECT_EQ(row.defaultId, 11);
    EXPECT_EQ(row.ruleId, 12);
    EXPECT_EQ(row.ordinal, 5);
    // A 7.0 row has no collation, so the value given to the fixture must not show up; the field
    // reads 0.
    EXPECT_EQ(row.collationId, layout70 ? 0u : 0x3400D008u);
    EXPECT_EQ(row.name, "CompanyName");
    EXPECT_FALSE(row.IsIdentity());
  }
}

// The bitmap takes 2 bytes for 16 columns, 3 for 17 to 24 and 4 for 25 to 32, so the list covers
// both edges of each step. The row also carries identity bytes, which must not shift the name.
TEST(ColumnRow2000Test, NamePositionFollowsTheColumnCount) {
  for (bool layout70 : {false, true})
    for (uint16_t columns : {16, 17, 19, 21, 24, 25, 28, 31, 32}) {
      fixture::ColumnRow2000Fields s;
      s.layout70 = layout70;
      s.name = "Col";
      s.columnCount = columns;
      s.flags = 1;
      s.length = 4;
      s.identity = fixture::IntegerIdentity(0, 1, 1, 4);
      std::string rec = fixture::ColumnRow2000(s);
      ColumnRow2000 row;
      ASSERT_TRUE(DecodeColumnRow2000(View(rec), &row).ok());
      EXPECT_EQ(row.name, "Col") << columns << (layout70 ? " 7.0" : " 2000");
      EXPECT_TRUE(row.IsIdentity());
    }
}

// One integer identity: the column's type and length, the stored bytes, and the two texts expected
// from them. Empty texts mean that the bytes give no identity.
struct IdentityCase {
  uint8_t type;
  uint16_t length;
  std::string bytes;
  const char* increment;
  const char* seed;
};

TEST(ColumnRow2000Test, IdentityTexts) {
  // The width of each number comes from the column's length and not from its type: type 56 is read
  // with 4 bytes, with 3, and not at all with 9. The signs differ too: 0xFF in one byte is 255,
  // while -1 in two bytes stays -1.
  const IdentityCase cases[] = {
      {52, 2, fixture::IntegerIdentity(7, -1, 10, 2), "-1", "10"},
      {48, 1, fixture::IntegerIdentity(0, 0xFF, 1, 1), "255", "1"},
      {56, 4, fixture::IntegerIdentity(8, 1, 1, 4), "1", "1"},
      {56, 4, fixture::IntegerIdentity(0, -2147483647 - 1, -5, 4), "-2147483648", "-5"},
      {127, 8, fixture::IntegerIdentity(0, 3, -9000000000LL, 8), "3", "-9000000000"},
      {56, 3, fixture::IntegerIdentity(0, 0xFFFFFF, 2, 3), "16777215", "2"},  // odd lengths are unsigned
      {56, 9, fixture::IntegerIdentity(0, 1, 1, 8), "", ""},                // 9 bytes or more: no text
      {56, 4, std::string("\x01\x00\x00\x00\x01", 5), "", ""},                // cut short
  };
  for (const auto& c : cases) {
    // The row is filled by hand, as the texts depend only on the type, the length and the identity
    // bytes; no record has to be decoded first.
    ColumnRow2000 row;
    row.systemTypeId = c.type;
    row.maxLength = c.length;
    row.identityBytes = View(c.bytes);
    row.identityBytesPresent = true;
    std::string inc, seed;
    DecodeIdentityTexts2000(row, &inc, &seed);
    EXPECT_EQ(inc, c.increment) << int(c.type) << "/" << c.length;
    EXPECT_EQ(seed, c.seed) << int(c.type) << "/" << c.length;
  }
}

TEST(ColumnRow2000Test, DecimalIdentityTextsUseStoredLengthOr17On70) {
  // The first byte is the sign, 1 for positive and 0 for negative, and the magnitude follows as a
  // little-endian 32-bit word.
  std::string one = Bytes().U8(1).U32(1).str();          // +1, 5 bytes
  std::string seed = Bytes().U8(0).U32(100).str();       // -100
  std::string ident = fixture::DecimalIdentity(one, seed);
  ColumnRow2000 row;
  row.systemTypeId = 106;
  row.precision = 5;
  row.scale = 0;
  row.identityBytes = View(ident);
  row.identityBytesPresent = true;
  std::string inc, sd;
  DecodeIdentityTexts2000(row, &inc, &sd);
  // The digits are padded with zeros to the precision of 5, and the minus sign is not counted: 1
  // becomes 00001 and -100 becomes -00100.
  EXPECT_EQ(inc, "00001");
  EXPECT_EQ(sd, "-00100");
  // 7.0 rows are read as 17-byte values whatever the length bytes hold.
  std::string one17 = Bytes().U8(1).U32(1).Zeros(12).str();
  std::string seed17 = Bytes().U8(1).U32(7).Zeros(12).str();
  std::string ident70 = fixture::DecimalIdentity(one17, seed17);
  // Both length bytes now say 5 although 17 bytes are stored for each value, so a decoder that
  // trusted them on a 7.0 row would give short texts.
  ident70[20] = 5;
  ident70[40] = 5;
  // The precision is still 5 from above, so the long texts below also show that it does not limit
  // the digits of a 17-byte value.
  row.layout70 = true;
  row.systemTypeId = 108;
  row.identityBytes = View(ident70);
  DecodeIdentityTexts2000(row, &inc, &sd);
  // A 17-byte value is written with the digits of all its words.
  EXPECT_EQ(inc, "00000000000000000000000000001");
  EXPECT_EQ(sd, "00000000000000000000000000007");
}

// Lengths are in bytes, so the two-byte character types show half of them: 100 gives nvarchar(50),
// and 21 gives nchar(10) because the odd byte is dropped. Status 1 gives NOT NULL and 0 gives
// NULL.
TEST(ComposeColumnType2000Test, TypeTexts) {
  struct Case {
    uint8_t type, status;
    const char* inc;
    const char* seed;
    uint8_t prec, scale;
    uint16_t length;
    uint8_t rowGuid;
    const char* text;
  } cases[] = {
      {56, 1, "1", "1", 10, 0, 4, 0, "int IDENTITY(1 ,1 ) ,NOT NULL"},
      {52, 0, "-1", "10", 5, 0, 2, 0, "smallint IDENTITY(10 ,-1 ) ,NULL"},
      {56, 1, "", "", 10, 0, 4, 0, "int ,NOT NULL"},
      {56, 1, "1", "", 10, 0, 4, 0, "int ,NOT NULL"},          // both texts needed
      {61, 0, "1", "1", 0, 0, 8, 0, "datetime ,NULL"},         // no identity part for other types
      {231, 0, "", "", 0, 0, 100, 0, "nvarchar(50) ,NULL"},
      {239, 1, "", "", 0, 0, 21, 0, "nchar(10) ,NOT NULL"},
      {167, 0, "", "", 0, 0, 8000, 0, "varchar(8000) ,NULL"},
      {173, 0, "", "", 0, 0, 16, 0, "binary(16) ,NULL"},
      {106, 1, "", "", 10, 2, 9, 0, "decimal(10,2) ,NOT NULL"},
      {108, 1, "00001", "00001", 5, 0, 5, 0, "numeric(5,0) IDENTITY(00001 ,00001 ) ,NOT NULL"},
      {36, 1, "", "", 0, 0, 16, 1, "uniqueidentifier ROWGUIDCOL ,NOT NULL"},
      {36, 0, "", "", 0, 0, 16, 0, "uniqueidentifier ,NULL"},
      {189, 1, "", "", 0, 0, 8, 0, "timestamp ,NOT NULL"},
      {200, 0, "", "", 0, 0, 8, 0, " ,NULL"},                  // unknown type: the nullability alone
  };
  // The increment is passed before the seed, but the text puts the seed first. Both are strings,
  // so swapped arguments would still compile; the smallint case with -1 and 10 is the one that
  // would show it.
  for (const auto& c : cases)
    EXPECT_EQ(ComposeColumnType2000(c.type, c.status, c.inc, c.seed, c.prec, c.scale, c.length, c.rowGuid), c.text);
}

TEST(IndexRow2000Test, KeyEntriesOfBothLayoutsWithinTheKeyList) {
  for (bool sql70 : {false, true}) {
    fixture::IndexRow2000Fields s;
    s.layout70 = sql70;
    s.objectId = 5;
    s.status = 0x4812;
    s.indexId = 1;
    // Each entry is a column id and its flags. Flag 4 makes the second entry descending. The third
    // has column id 0, so it is no key column, yet it still counts towards keyCount and stays in
    // the list.
    s.keys = {{1, 0}, {3, 4}, {0, 1}};
    s.name = "PK_T";
    s.usedPages = 9;
    s.fillFactor = 80;
    s.iamPage = 44;
    s.iamFile = 1;
    std::string rec = fixture::IndexRow2000(s);
    IndexRow2000 row;
    // The caller has to name the layout here, whereas DecodeColumnRow2000 finds it out from the
    // row and reports it.
    ASSERT_TRUE(DecodeIndexRow2000(View(rec), sql70, &row).ok());
    EXPECT_TRUE(row.IsPrimaryKey());
    EXPECT_EQ(row.name, "PK_T");
    EXPECT_EQ(row.indexId, 1);
    EXPECT_EQ(row.keyCount, 3);
    EXPECT_EQ(row.usedPages, 9u);
    EXPECT_EQ(row.fillFactor, 80);
    EXPECT_EQ(row.firstIamPage, 44u);
    EXPECT_EQ(row.firstIamFile, 1);
    ASSERT_EQ(row.keys.size(), 3u);
    EXPECT_EQ(row.keys[1].columnId, 3);
    EXPECT_TRUE(row.keys[1].IsDescending());
    EXPECT_FALSE(row.keys[2].IsKeyColumn());
  }
  // A key count larger than the stored list reads only the entries that are there.
  fixture::IndexRow2000Fields s;
  s.keys = {{1, 0}, {2, 0}};
  // 40 is claimed and two entries are stored. An index row stays usable with the entries it has,
  // while a reference row whose count does not fit is refused as Corrupt.
  s.keyCount = 40;
  std::string rec = fixture::IndexRow2000(s);
  IndexRow2000 row;
  ASSERT_TRUE(DecodeIndexRow2000(View(rec), false, &row).ok());
  EXPECT_EQ(row.keys.size(), 2u);
}

TEST(IndexRow2000Test, KindsOfRowByStatus) {
  // Only status is set, so the kind of a row must follow from its bits alone.
  IndexRow2000 row;
  // These values share the bit 0x0800. In 0x1802 the bit 0x1000 of the unique constraints is set
  // as well, and the row must still count as a primary key.
  for (uint32_t s : {0x0802u, 0x4812u, 0x0812u, 0x1802u}) {
    row.status = s;
    EXPECT_TRUE(row.IsPrimaryKey()) << std::hex << s;
  }
  // None of these has 0x0800 or 0x1000, the bits found in the primary keys above and the unique
  // constraints below; the other bits must not change the answer.
  for (uint32_t s : {0x0000u, 0x0002u, 0x0003u, 0x0100u, 0x0102u, 0x0103u, 0x4010u, 0x4012u, 0x4013u, 0x4113u,
                     0x00810000u}) {
    row.status = s;
    EXPECT_TRUE(row.IsIndex()) << std::hex << s;
    EXPECT_FALSE(row.IsPrimaryKey());
  }
  for (uint32_t s : {0x1002u, 0x5012u}) {
    row.status = s;
    EXPECT_TRUE(row.IsUniqueConstraint()) << std::hex << s;
    EXPECT_FALSE(row.IsIndex());
  }
  // A row with 0x0040 is none of the three kinds, so a caller cannot take whatever is left over
  // for an index.
  row.status = 0x0040;
  EXPECT_FALSE(row.IsIndex() || row.IsPrimaryKey() || row.IsUniqueConstraint());
}

TEST(TypeRow2000Test, FieldsOfBothLayouts) {
  for (bool layout70 : {false, true}) {
    SCOPED_TRACE(layout70 ? "7.0" : "2000");
    fixture::TypeRow2000Fields s;
    s.layout70 = layout70;
    s.baseType = 106;
    s.status = 1;
    s.userTypeId = 0x0102;
    s.length = 9;
    s.precision = 18;
    s.scale = 4;
    s.defaultId = 600;
    s.ruleId = 700;
    s.name = "money2";
    TypeRow2000 row;
    // The record is a temporary that is gone after this statement, so the checks below rely on the
    // decoded row holding its own values and name.
    ASSERT_TRUE(DecodeTypeRow2000(View(fixture::TypeRow2000(s)), &row).ok());
    EXPECT_EQ(row.baseTypeId, 106);
    EXPECT_EQ(row.status, 1);
    EXPECT_EQ(row.userTypeId, 0x0102);
    // The user type id 0x0102 is the upper half, the status 1 the next byte, and the base type
    // 106, which is 0x6A, the low byte.
    EXPECT_EQ(row.typeKey, 0x0102016Au);
    EXPECT_TRUE(row.IsUserDefined());
    EXPECT_EQ(row.length, 9);
    EXPECT_EQ(row.precision, 18);
    EXPECT_EQ(row.scale, 4);
    EXPECT_EQ(row.defaultId, 600u);
    EXPECT_EQ(row.ruleId, 700u);
    EXPECT_EQ(row.name, "money2");
  }
}

TEST(TypeRow2000Test, UserDefinedFrom257AndCutRowsAreCorrupt) {
  fixture::TypeRow2000Fields s;
  s.name = "t";
  // 256 is the last id that is not user-defined and 257 the first that is. The loop leaves 257 in
  // s, so the record damaged below is a user-defined type's.
  for (uint16_t id : {56, 256, 257}) {
    s.userTypeId = id;
    TypeRow2000 row;
    ASSERT_TRUE(DecodeTypeRow2000(View(fixture::TypeRow2000(s)), &row).ok());
    EXPECT_EQ(row.IsUserDefined(), id == 257) << id;
  }
  const std::string rec = fixture::TypeRow2000(s);
  struct Case {
    const char* what;
    std::string row;
  };
  std::string shortFixed = rec, pastRow = rec;
  // A fixed end of 19 is too small to hold all the fields. The 0xF0 below puts it at 240 or more,
  // beyond the end of a row with a one-letter name.
  shortFixed[2] = 19;
  pastRow[2] = char(0xF0);
  const Case cases[] = {
      {"fixed part ending before the bound rule", shortFixed},
      {"fixed part running past the row", pastRow},
      {"row of three bytes", rec.substr(0, 3)},
  };
  for (const Case& c : cases) {
    TypeRow2000 row;
    EXPECT_TRUE(DecodeTypeRow2000(View(c.row), &row).IsCorrupt()) << c.what;
  }
}

TEST(ReferenceRow2000Test, FieldsAndBothColumnListsInKeyOrder) {
  std::vector<uint16_t> all16, rev16;
  for (uint16_t i = 1; i <= 16; ++i) {
    // The ids run from 0x0101 to 0x0110 in one list and from 16 down to 1 in the other, so swapped
    // bytes, swapped lists or a changed order would all show.
    all16.push_back(uint16_t(0x0100 + i));
    rev16.push_back(uint16_t(17 - i));
  }
  ReferenceRow2000 row;
  ASSERT_TRUE(DecodeReferenceRow2000(View(fixture::ReferenceRow(-201, 0x01020304, 7, all16, rev16)), &row).ok());
  EXPECT_EQ(row.constraintId, -201);
  EXPECT_EQ(row.tableId, 0x01020304);
  EXPECT_EQ(row.refTableId, 7);
  EXPECT_EQ(row.keyCount, 16);
  EXPECT_EQ(row.columns, all16);
  EXPECT_EQ(row.refColumns, rev16);
  // A key count below the stored ids reads that many from each list.
  ASSERT_TRUE(DecodeReferenceRow2000(View(fixture::ReferenceRow(5, 1, 2, {3, 4, 9}, {1, 2, 8}, 0x30, 2, 2)), &row).ok());
  // Three ids are stored in each list but the key count is 2, so the 9 and the 8 are left out.
  EXPECT_EQ(row.columns, (std::vector<uint16_t>{3, 4}));
  EXPECT_EQ(row.refColumns, (std::vector<uint16_t>{1, 2}));
}

TEST(ReferenceRow2000Test, RowsOfAnotherLayoutAndKeysThatDoNotFit) {
  const std::string rec = fixture::ReferenceRow(109, 1, 2, {2, 3}, {1, 4});
  std::string otherEnd = rec, refPastRow = rec;
  // The intact row's fixed part ends at 20. The column count is there, the bitmap at 22, the
  // variable-column count at 23 and the two end offsets at 25 and 27.
  otherEnd[2] = 21;
  // The end offsets of the two variable values follow the one-byte null bitmap of the
  // row's 8 columns: the referenced ids' end at 27.
  refPastRow[27] = char(0xFF);
  // The two bytes read as 0x0FFF, that is 4095, far past the end of this row.
  refPastRow[28] = 0x0F;
  // With 17 ids in both lists the count agrees with what is stored, so only the limit of 16 keys
  // can refuse the row.
  std::vector<uint16_t> ids17(17, 1);
  struct Case {
    const char* what;
    std::string row;
    bool notFound;  // else Corrupt, with the fixed fields read
  };
  const Case cases[] = {
      {"another fixed end", otherEnd, true},
      {"three variable values", fixture::ReferenceRow(109, 1, 2, {2, 3}, {1, 4}, 0x30, 3), true},
      {"row of three bytes", rec.substr(0, 3), true},
      {"key count 0", fixture::ReferenceRow(109, 1, 2, {2, 3}, {1, 4}, 0x30, 2, 0), false},
      {"key count 17", fixture::ReferenceRow(109, 1, 2, ids17, ids17), false},
      {"more keys than ids", fixture::ReferenceRow(109, 1, 2, {2, 3}, {1, 4}, 0x30, 2, 3), false},
      {"fewer referenced ids than keys", fixture::ReferenceRow(109, 1, 2, {2, 3}, {1}), false},
      {"referenced ids ending past the row", refPastRow, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new row for each case keeps fixedPartRead and the lists from carrying over from the case
    // before.
    ReferenceRow2000 row;
    const Status s = DecodeReferenceRow2000(View(c.row), &row);
    if (c.notFound) {
      EXPECT_TRUE(s.IsNotFound()) << s.ToString();
      EXPECT_FALSE(row.fixedPartRead);
      continue;
    }
    EXPECT_TRUE(s.IsCorrupt()) << s.ToString();
    EXPECT_TRUE(row.fixedPartRead);
    EXPECT_EQ(row.constraintId, 109);
    EXPECT_NE(s.message().find("key columns do not fit the row"), std::string::npos) << s.message();
    // Neither list may be half filled: with one referenced id for two keys the table's own columns
    // would fit, but they are left out as well, so the lists never differ in length.
    EXPECT_TRUE(row.columns.empty() && row.refColumns.empty());
  }
}

// The encoding is worked out from the bytes: in UTF-16LE text of plain Latin letters every second
// byte is 0. Text that is not UTF-16 is converted with the given code page, where 0x80 in 1252 is
// the euro sign.
TEST(DefinitionText2000Test, EightBitOrUtf16ByObjectKind) {
  std::string utf16 = fixture::Utf16Le("create view v as select 1");
  EXPECT_EQ(DefinitionTextOfProcedureOrView(View(utf16), 1252), "create view v as select 1");
  EXPECT_EQ(DefinitionTextOfFunction(View(utf16), 1252), "create view v as select 1");
  std::string ansi = "select '\x80'";
  EXPECT_EQ(DefinitionTextOfProcedureOrView(View(ansi), 1252), "select '\xE2\x82\xAC'");
  EXPECT_EQ(DefinitionTextOfFunction(View(ansi), 1252), "select '\xE2\x82\xAC'");
  // Procedures look at the second byte only, functions at the second and fourth.
  std::string mixed("a\0bc", 4);
  EXPECT_EQ(DefinitionTextOfFunction(View(mixed), 1252), mixed);  // 8-bit, the NUL kept
  EXPECT_EQ(DefinitionTextOfProcedureOrView(View(mixed), 1252), "a\xE6\x8D\xA2");  // "a", then U+6362 from "bc"
  // A NUL inside a UTF-16LE text is kept with what follows it.
  const std::string nul = fixture::Utf16Le("(1=1)") + std::string(2, '\0') + fixture::Utf16Le(" x");
  // The expected string needs its length, 5 + 1 + 2 = 8, because a plain literal would end at the
  // NUL.
  EXPECT_EQ(DecodeStoredText(View(nul), kStoredTextUtf16, 1252).text, std::string("(1=1)\0 x", 8));
  EXPECT_EQ(DefinitionTextOfFunction(View(nul), 1252), std::string("(1=1)\0 x", 8));
}

}  // namespace
}  // namespace mq
