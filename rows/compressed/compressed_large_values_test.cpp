// Compressed rows of image, text, ntext, varbinary, xml, CLR and sql_variant columns:
// values in the row in every page form, empty entries, long-value pointers followed
// into large-value records on other pages, FILESTREAM files, and their damage.
#include <gtest/gtest.h>

#include <cstring>

#include "rows/compressed/compressed_value.h"
#include "rows/table_row_reader.h"
#include "rows/value_text.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/compressed_column.h"
#include "tests/fixture/compressed_pages.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/decoded_rows.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::CCell;
using fixture::ColumnSetup;
using fixture::CompressedRecordBytes;
using fixture::CompressionInfoBytes;
using fixture::DecodeCompressedColumn;
using fixture::DecodedColumn;
using fixture::EncodedPage;
using fixture::LobPtr;
using fixture::TableFixture;

// Both length fields are set alike, and 0xFFFF in them stands for (max). The name c is what the
// damage reports are searched for, as dbo.T.c.
StructColumn Col(uint8_t type, uint16_t maxLength, uint16_t userType = 0) {
  StructColumn c;
  c.m_nSystemTypeId = type;
  c.m_nMaxLength = maxLength;
  c.m_nMaxLengthRaw = maxLength;
  c.m_nUserTypeId = userType;
  c.m_strColumnName = "c";
  return c;
}

std::string Utf16(const std::string& ascii) { return fixture::Utf16Le(ascii); }

// Binary xml: <a> holding a comment with an apostrophe, and an element named e-acute.
const std::string kXmlApostrophe("\xDF\xFF\x01\xB0\x04\xF0\x01" "a\0\xEF\0\0\x01\xF8\x01\xF3\x04i\0t\0'\0s\0\xF7", 26);
// The length is passed explicitly because the bytes contain zeros, at which a plain literal would
// end.
const std::string kXmlAcute("\xDF\xFF\x01\xB0\x04\xF0\x01\xE9\0\xEF\0\0\x01\xF8\x01\xF7", 16);
// The count byte holds characters, not bytes: for 20 it is 20, followed by 40 bytes of UTF-16. It
// is a single byte, so a length above 255 would be cut and no longer match the name.
std::string XmlNamed(size_t length) {
  return Bytes().Raw(std::string("\xDF\xFF\x01\xB0\x04\xF0", 6)).U8(uint8_t(length)).Raw(Utf16(std::string(length, 'n')))
      .Raw(std::string("\xEF\0\0\x01\xF8\x01\xF7", 7)).str();
}

// One value with the texts expected for it. The compressed decoder must give grid, sql and param
// in each page form; the plain decoder must give the same sql, and the same grid where plainAgrees
// is set.
struct Case {
  const char* what;
  StructColumn col;
  std::string value;  // as the row holds it
  std::string grid;
  std::string sql;
  // It stays empty when the value is written into the statement itself, and that is checked too:
  // an unexpected parameter fails the case.
  std::string param;      // bytes of the parameter when sql is "?"
  bool plainAgrees;       // the plain decoder writes the same texts for the value
};

// Encodes the value in the page forms its type allows, decodes each page and compares the row that
// holds the value, then gives the same bytes to the plain decoder. Both paths are held to one
// expectation, so a change in either shows up here.
void CheckForms(const Case& c) {
  SCOPED_TRACE(c.what);
  const auto* tc = FindCompressedCase(c.col.m_nSystemTypeId);
  // A type without an entry gives null, and the next line reads through the pointer. A failed
  // ASSERT leaves this function only, so the caller goes on with its next case.
  ASSERT_NE(tc, nullptr);
  for (const auto& form : fixture::ValueForms(c.value, tc->anchored)) {
    DecodedColumn d = DecodeCompressedColumn(c.col, form.page);
    // A form's page can hold other rows beside the tested one, and form.row says which to look at.
    // The bound is asserted first because the lines below index with it.
    ASSERT_LT(form.row, d.grid.size()) << form.name;
    EXPECT_EQ(d.grid[form.row], c.grid) << form.name;
    EXPECT_EQ(d.sql[form.row], c.sql) << form.name;
    EXPECT_EQ(d.params[form.row], c.param) << form.name;
    EXPECT_TRUE(d.damage.empty()) << form.name << ": " << (d.damage.empty() ? "" : d.damage[0]);
  }
  StoredValue sv;
  // The stored value is only a view of the case's bytes, so the case must outlive the conversion;
  // here it is the caller's.
  sv.bytes = ByteView(c.value);
  ValueText plain = ConvertValue(c.col, sv, ValueContext{true, true});
  EXPECT_EQ(plain.sql, c.sql) << "plain decoder";
  if (c.plainAgrees) {
    EXPECT_EQ(plain.grid, c.grid) << "plain decoder";
  }
}

TEST(CompressedLargeValuesTest, ValuesInTheRowInEveryForm) {
  // User type 200 is none of the three that the cases name (128 hierarchyid, 129 geometry, 130
  // geography). Such a column has no grid text, yet its bytes are still saved as a hex literal.
  StructColumn other = Col(240, 100, 200);
  const Case cases[] = {
      {"varbinary", Col(165, 50), "\x01\x02\x03", "<VarBinaryData>", "?", "\x01\x02\x03", false},
      {"varbinary of nine bytes, a long value", Col(165, 50), "123456789", "<VarBinaryData>", "?", "123456789", false},
      {"hierarchyid", Col(240, 892, 128), "\x58\x0A\x10", "HierarchyID Data", "0x580A10", "", true},
      {"geometry", Col(240, 0xFFFF, 129), "\x01\x0A\xFF", "Geometry Data", "0x010AFF", "", true},
      {"geography", Col(240, 0xFFFF, 130), "\xE6\x10", "Geography Data", "0xE610", "", true},
      {"CLR of another user type", other, "\x01", "", "0x01", "", true},
      {"CLR cut to its declared length", Col(240, 2, 128), "\x01\x02\x03", "HierarchyID Data", "0x0102", "", true},
      {"xml apostrophes doubled", Col(241, 0xFFFF), kXmlApostrophe, "<a><!--it''s--></a>", "'<a><!--it''s--></a>'",
       "", true},
      {"xml with N prefix", Col(241, 0xFFFF), kXmlAcute, "<\xC3\xA9></\xC3\xA9>", "N'<\xC3\xA9></\xC3\xA9>'", "", true},
      {"xml grid text whole", Col(241, 0xFFFF), XmlNamed(20), "<" + std::string(20, 'n') + "></" + std::string(20, 'n') + ">",
       "'<" + std::string(20, 'n') + "></" + std::string(20, 'n') + ">'", "", false},
      {"xml that is no binary xml", Col(241, 0xFFFF), "junk", "", "''", "", true},
      {"text in the row", Col(35, 16), "abc", "abc", "?", Utf16("abc"), true},
      {"ntext in the row", Col(99, 16), Utf16("hi"), "hi", "?", Utf16("hi"), true},
      {"ntext NULL stays a string", Col(99, 16), Utf16("NULL"), "NULL", "?", Utf16("NULL"), true},
      {"image data of 25 bytes", Col(34, 16), std::string(25, 'i'), "<Binary Data>", "?", std::string(25, 'i'), true},
  };
  // The cases also fix some limits. A CLR column declared 2 bytes long turns 01 02 03 into 0x0102,
  // while a (max) column isn't cut. Xml gets the N prefix when it holds a character outside ASCII,
  // its apostrophes are doubled in the grid as well, and bytes that are no binary xml give an
  // empty string without a damage report.
  for (const auto& c : cases) CheckForms(c);
}

// A case lists the grid and INSERT text of the stored form, then those of the page form. The two
// differ by type: an empty hierarchyid is the root '/' in stored form but 0x in page form, and an
// empty varbinary has a blank grid cell in the first and <VarBinaryData> in the second.
TEST(CompressedLargeValuesTest, EmptyEntries) {
  // Stored form: the empty entry's own texts; page form with an empty anchor: a value
  // of no bytes, decoded by the type.
  const fixture::EmptyEntryCase cases[] = {
      {Col(34, 16), "<Binary Data>", "0x", "<Binary Data>", "0x"},
      {Col(35, 16), "", "''", "", "''"},
      {Col(99, 16), "", "''", "", "''"},
      {Col(165, 50), "", "0x", "<VarBinaryData>", "0x"},
      {Col(241, 0xFFFF), "''", "''", "", "''"},
      {Col(240, 892, 128), "/", "'/'", "HierarchyID Data", "0x"},
      {Col(98, 8016), "", "''", "", "''"},
  };
  for (const auto& c : cases) fixture::ExpectEmptyEntry(c);
}

// Page 100 of the fixture's file holds large-value records:
//   0 "zero", 1 "one", 2 "two", 3 a null record, 4 UTF-16 "hé", 5 binary xml,
//   6 no bytes, 7 a large root over slots 0 and 1, 8 a large root over itself and 2,
//   9 the bytes C1 E1 (Greek alpha in code page 1253), 10 a small root "zero", 11 a
//   small root "one", 12 a small root "one" whose blob id is kind 1's timestamp, 13 a
//   small root of the binary xml. The roots but 12 carry kind 0's timestamp.
constexpr uint32_t kLobPage = 100;
// The members are page, file and slot, and the file is always 1.
LobPtr Slot(uint16_t slot) { return {kLobPage, 1, slot}; }
// A page beyond the file's end.
const LobPtr kMissing{5000, 1, 0};

// Slot numbers come from the order of the AddRecord calls, and the tests below name records by
// slot. A new record belongs at the end, with the list above extended to match.
void AddLobPage(TableFixture& f) {
  const uint64_t kind0 = fixture::KindTimestamp(0);
  fixture::PageBuilder p = f.LobPage(kLobPage);
  p.AddRecord(fixture::LobData("zero"));
  p.AddRecord(fixture::LobData("one"));
  p.AddRecord(fixture::LobData("two"));
  p.AddRecord(fixture::LobNull(kind0));
  p.AddRecord(fixture::LobData(Utf16("h") + std::string("\xE9\0", 2)));
  p.AddRecord(fixture::LobData(kXmlApostrophe));
  p.AddRecord(fixture::LobData(""));
  // Each child is given with its own size: 4 for "zero" and 3 for "one".
  p.AddRecord(fixture::LobLargeRoot({{kLobPage, 1, 0, 4}, {kLobPage, 1, 1, 3}}, kind0));
  // The first child is slot 8, this very record, which makes a loop. The second still leads to
  // "two", so a reader that breaks the loop has something left to return.
  p.AddRecord(fixture::LobLargeRoot({{kLobPage, 1, 8, 0}, {kLobPage, 1, 2, 3}}, kind0));
  p.AddRecord(fixture::LobData("\xC1\xE1"));
  p.AddRecord(fixture::LobSmallRoot("zero", kind0));
  p.AddRecord(fixture::LobSmallRoot("one", kind0));
  p.AddRecord(fixture::LobSmallRoot("one", fixture::KindTimestamp(1)));
  p.AddRecord(fixture::LobSmallRoot(kXmlApostrophe, kind0));
  // The page has to be in the file before it is opened, which is why the tests pass this function
  // as the beforeOpen hook.
  f.file().SetPage(kLobPage, p.Build());
}

// One value of the column in stored form and, in page form, beside an anchor of the
// column that a prefix count would draw on: a pointer is followed as stored.
std::vector<std::pair<std::string, EncodedPage>> PointerForms(const CCell& cell) {
  // Both forms carry the same record bytes and differ just in the flag byte and the compression
  // information. Equal results therefore show that neither anchor nor dictionary was applied to
  // the pointer.
  std::vector<std::pair<std::string, EncodedPage>> out;
  out.push_back({"stored", EncodedPage{0x00, "", {CompressedRecordBytes({cell})}}});
  std::string info = CompressionInfoBytes(6, {CCell::Value("\x05zzzzzzz")}, {"\x01\x02"});
  out.push_back({"page form beside an anchor", EncodedPage{0x84, info, {CompressedRecordBytes({cell})}}});
  return out;
}

TEST(CompressedLargeValuesTest, PointersToLargeValueRecords) {
  using fixture::CLongValuePointer;
  // The content of slot 4, which the ntext case must hand over unchanged as its parameter.
  const std::string hiAcute = Utf16("h") + std::string("\xE9\0", 2);
  // The pointer's arguments are its kind, its header size and its targets. One target adds 8
  // bytes, so kind 2 with a 16-byte header is 24 bytes long and kind 0 with 8 is 16. Kind 4 with
  // an 8-byte header is too short to hold its pointer and gives 0x. With two targets the chunks
  // are joined in order: slots 1 and 2 give "onetwo", 0x6F6E6574776F. Kind 0 leads to records that
  // carry its own timestamp, and kind 1 with 8 header bytes leads to slot 12, which carries that
  // of kind 1.
  struct PtrCase {
    const char* what;
    StructColumn col;
    CCell cell;
    std::string grid;
    std::string sql;
    std::string param;
  } cases[] = {
      {"text, 16-byte text pointer", Col(35, 16), CCell::Long(CLongValuePointer(0, 8, {Slot(11)}), true), "one",
       "N'one'", ""},
      {"text, kind 4: two pointers", Col(35, 16), CCell::Long(CLongValuePointer(4, 16, {Slot(0), Slot(2)}), true),
       "zerotwo", "N'zerotwo'", ""},
      {"text, kind 1", Col(35, 16), CCell::Long(CLongValuePointer(1, 16, {Slot(2)}), true), "two", "N'two'", ""},
      {"text through a large root", Col(35, 16), CCell::Long(CLongValuePointer(0, 8, {Slot(7)}), true), "zeroone",
       "N'zeroone'", ""},
      {"ntext, kind 2", Col(99, 16), CCell::Long(CLongValuePointer(2, 16, {Slot(4)}), true), "h\xC3\xA9", "?",
       hiAcute},
      {"image, kind 2, 24 bytes", Col(34, 16), CCell::Long(CLongValuePointer(2, 16, {Slot(2)})), "<Binary Data>", "?",
       "two"},
      {"image, kind 0, 16 bytes", Col(34, 16), CCell::Long(CLongValuePointer(0, 8, {Slot(10)})), "<Binary Data>", "?",
       "zero"},
      {"image too short for its kind's pointer", Col(34, 16), CCell::Long(CLongValuePointer(4, 8, {Slot(0)})),
       "<Binary Data>", "0x", ""},
      {"image of one byte", Col(34, 16), CCell::Value("\x04"), "<Binary Data>", "0x", ""},
      {"varbinary(max), kind 4", Col(165, 0xFFFF), CCell::Long(CLongValuePointer(4, 16, {Slot(0), Slot(1)}), true),
       "<VarBinaryData>", "?", "zeroone"},
      {"varbinary(max), kind 1 has 8 header bytes", Col(165, 0xFFFF),
       CCell::Long(CLongValuePointer(1, 8, {Slot(12)}), true), "<VarBinaryData>", "?", "one"},
      {"xml, kind 1", Col(241, 0xFFFF), CCell::Long(CLongValuePointer(1, 16, {Slot(5)}), true), "<a><!--it''s--></a>",
       "'<a><!--it''s--></a>'", ""},
      {"CLR, kind 2", Col(240, 0xFFFF, 129), CCell::Long(CLongValuePointer(2, 16, {Slot(1), Slot(2)}), true),
       "Geometry Data", "0x6F6E6574776F", ""},
      {"CLR, kind 1 has 8 header bytes", Col(240, 0xFFFF, 129), CCell::Long(CLongValuePointer(1, 8, {Slot(12)}), true),
       "Geometry Data", "0x6F6E65", ""},
      {"xml, kind 0 has 8 header bytes", Col(241, 0xFFFF), CCell::Long(CLongValuePointer(0, 8, {Slot(13)}), true),
       "<a><!--it''s--></a>", "'<a><!--it''s--></a>'", ""},
      {"CLR whose chain holds no bytes is 0x", Col(240, 0xFFFF, 129),
       CCell::Long(CLongValuePointer(4, 16, {Slot(6)}), true), "Geometry Data", "0x", ""},
      // A chain that holds a null record is NULL, never the text "NULL" or 0x.
      {"text, null chain", Col(35, 16), CCell::Long(CLongValuePointer(0, 8, {Slot(3)}), true), "NULL", "NULL", ""},
      {"ntext, null chain", Col(99, 16), CCell::Long(CLongValuePointer(0, 8, {Slot(3)}), true), "NULL", "NULL", ""},
      {"image, null chain", Col(34, 16), CCell::Long(CLongValuePointer(0, 8, {Slot(3)})), "<Binary Data>", "NULL", ""},
      {"varbinary(max), null chain", Col(165, 0xFFFF), CCell::Long(CLongValuePointer(0, 8, {Slot(3)}), true),
       "<VarBinaryData>", "NULL", ""},
  };
  ColumnSetup lobs;
  // The hook runs for each page that is decoded, so each one gets a file of its own with the
  // large-value page in it.
  lobs.beforeOpen = AddLobPage;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [form, page] : PointerForms(c.cell)) {
      DecodedColumn d = DecodeCompressedColumn(c.col, page, lobs);
      // Both forms hold a single record. The size is asserted before index 0 is used below.
      ASSERT_EQ(d.grid.size(), 1u) << form;
      EXPECT_EQ(d.grid[0], c.grid) << form;
      EXPECT_EQ(d.sql[0], c.sql) << form;
      EXPECT_EQ(d.params[0], c.param) << form;
      EXPECT_TRUE(d.damage.empty()) << form << ": " << (d.damage.empty() ? "" : d.damage[0]);
    }
  }
}

TEST(CompressedLargeValuesTest, DamagedChainsAreNullAndReported) {
  ColumnSetup lobs;
  lobs.beforeOpen = AddLobPage;
  // The second pointer leads outside the file: the value is not whole, so NULL, one report.
  CCell cut = CCell::Long(fixture::CLongValuePointer(4, 16, {Slot(0), kMissing}), true);
  // Slot 0 can be read and would give "zero", but a partial value must not pass for the whole one,
  // so the result is NULL and no parameter is left behind.
  for (const auto& [form, page] : PointerForms(cut)) {
    DecodedColumn d = DecodeCompressedColumn(Col(165, 0xFFFF), page, lobs);
    EXPECT_EQ(d.sql[0], "NULL") << form;
    EXPECT_EQ(d.params[0], "") << form;
    DecodedColumn t = DecodeCompressedColumn(Col(35, 16), page, lobs);
    EXPECT_EQ(t.grid[0], "NULL") << form;
    // The text column's missing page is reported once, not once for each text that is made of the
    // value.
    EXPECT_EQ(t.damage.size(), 1u) << form;
  }
  // A chain that leads back into itself ends there, as in a plain row.
  CCell loop = CCell::Long(fixture::CLongValuePointer(0, 8, {Slot(8)}), true);
  // Slot 8 names itself first and slot 2 second. The step back into slot 8 adds nothing and the
  // walk goes on to its next child, so the text is "two" and not NULL.
  for (const auto& [form, page] : PointerForms(loop)) {
    DecodedColumn t = DecodeCompressedColumn(Col(35, 16), page, lobs);
    EXPECT_EQ(t.grid[0], "two") << form;
  }
  // Nothing of the value could be read: NULL, reported.
  CCell lost = CCell::Long(fixture::CLongValuePointer(4, 16, {kMissing}), true);
  // With no readable chunk at all the result is the same as for a partial value: NULL in grid and
  // INSERT, and one report.
  DecodedColumn d = DecodeCompressedColumn(Col(35, 16), EncodedPage{0x00, "", {CompressedRecordBytes({lost})}}, lobs);
  EXPECT_EQ(d.grid[0], "NULL");
  EXPECT_EQ(d.sql[0], "NULL");
  EXPECT_EQ(d.damage.size(), 1u);
}

TEST(CompressedLargeValuesTest, TextIsDecodedOnceWithTheCollationsCodePage) {
  const uint32_t greek = 0x0000D007u;
  // The UTF-8 form of capital and small alpha, which are C1 and E1 in the column's code page.
  // Converting the text a second time would turn these four bytes into other characters, so the
  // comparison catches it.
  const std::string alpha = "\xCE\x91\xCE\xB1";
  ColumnSetup lobs;
  lobs.beforeOpen = AddLobPage;
  StructColumn text = Col(35, 16);
  text.m_nCollationId = greek;
  // The same two bytes, once in the row and once through a pointer to slot 9, so both routes have
  // to apply the collation.
  const CCell values[] = {CCell::Value("\xC1\xE1"), CCell::Long(fixture::CLongValuePointer(4, 16, {Slot(9)}), true)};
  for (const CCell& v : values) {
    for (const auto& [form, page] : PointerForms(v)) {
      DecodedColumn d = DecodeCompressedColumn(text, page, lobs);
      EXPECT_EQ(d.grid[0], alpha) << form;
      EXPECT_EQ(d.sql[0], "N'" + alpha + "'") << form;
    }
  }
  // A column without a collation of its own takes the database's.
  ColumnSetup noCollation;
  noCollation.afterOpen = [&](TableFixture& f) {
    // Zero means that the column names no collation. Without the database's id on the next line
    // there would be nothing to tell that C1 and E1 are Greek.
    f.table->m_listColumns[0].m_nCollationId = 0;
    f.app.m_nDatabaseCollationId = greek;
  };
  DecodedColumn d = DecodeCompressedColumn(Col(35, 16), EncodedPage{0x00, "", {CompressedRecordBytes({values[0]})}},
                                           noCollation);
  EXPECT_EQ(d.grid[0], alpha);
}

TEST(CompressedLargeValuesTest, FileStreamValues) {
  fixture::FileStreamFolder folder;
  // The numbers are those a reference must repeat to find the file. The first file has content and
  // the second exists but is empty, so an empty value can be told from a missing one.
  folder.Put("rowset", "column", 0x1d, 0x1a8, 3, "file contents");
  folder.Put("rowset", "column", 0x1d, 0x1a8, 4, "");
  StructColumn c = Col(165, 0xFFFF);
  c.m_bIsFileStream = 1;
  c.m_strColumnGuid = "column";
  ColumnSetup setup;
  // The hook holds the folder by reference and runs at each decode, so the folder has to live
  // until the last case is done.
  setup.afterOpen = [&](TableFixture& f) {
    f.app.m_strFileStreamFolder = folder.path();
    f.table->m_strRowsetGuid = "rowset";
  };
  using fixture::CFileStreamReference;
  // An empty file gives 0x and a missing one NULL. The third reference ends in 5, for which no
  // file was put into the folder.
  struct FsCase {
    const char* what;
    std::string reference;
    const char* sql;
    const char* param;
  } cases[] = {
      {"present", CFileStreamReference(0, 0x1d, 0x1a8, 3), "?", "file contents"},
      {"present, type 3", CFileStreamReference(3, 0x1d, 0x1a8, 3), "?", "file contents"},
      {"empty file", CFileStreamReference(0, 0x1d, 0x1a8, 4), "0x", ""},
      {"missing file", CFileStreamReference(0, 0x1d, 0x1a8, 5), "NULL", ""},
  };
  for (const auto& fc : cases) {
    SCOPED_TRACE(fc.what);
    // The reference goes into the record as stored bytes, and the page form with an anchor must
    // leave it as it is, just like a pointer.
    for (const auto& [form, page] : PointerForms(CCell::AsStored(fc.reference))) {
      DecodedColumn d = DecodeCompressedColumn(c, page, setup);
      // The grid doesn't depend on the file: even the missing one shows the placeholder, and only
      // the INSERT text tells them apart.
      EXPECT_EQ(d.grid[0], "<VarBinaryData>") << form;
      EXPECT_EQ(d.sql[0], fc.sql) << form;
      EXPECT_EQ(d.params[0], fc.param) << form;
    }
  }
}

TEST(CompressedLargeValuesTest, VarBinaryAboveEightThousandBytesIsDamaged) {
  // The two sizes stand on either side of the limit: 8000 bytes are still a value in the row, one
  // more is damage. The column is (max), so its declared length isn't what refuses the longer one.
  const std::string full(8000, 'v'), over(8001, 'w');
  for (uint8_t flag : {0x00, 0x80}) {
    SCOPED_TRACE(int(flag));
    DecodedColumn d =
        DecodeCompressedColumn(Col(165, 0xFFFF), EncodeCompressedPage(fixture::OneColumnPage(flag, {full}, false)));
    EXPECT_EQ(d.sql[0], "?");
    EXPECT_EQ(d.params[0], full);
    EXPECT_TRUE(d.damage.empty());
    d = DecodeCompressedColumn(Col(165, 0xFFFF), EncodeCompressedPage(fixture::OneColumnPage(flag, {over}, false)));
    EXPECT_EQ(d.grid[0], "<VarBinaryData>");
    // The damaged value is written as 0x and not as NULL, and its grid cell keeps the placeholder,
    // so the report is the only sign of the damage.
    EXPECT_EQ(d.sql[0], "0x");
    ASSERT_EQ(d.damage.size(), 1u);
    EXPECT_NE(d.damage[0].find("dbo.T.c"), std::string::npos) << d.damage[0];
  }
}

TEST(CompressedLargeValuesTest, ValuesThatCannotBeReadAreDamagedNotLeftOut) {
  // An unknown page flag byte: every column still gets a value, NULL, with a report.
  for (uint8_t type : {34, 35, 99, 165, 240, 241, 98}) {
    SCOPED_TRACE(int(type));
    // The flag byte 0x20 fits none of the page forms used in these tests, so the record's layout
    // can't be relied on, although its bytes are well formed.
    EncodedPage ep{0x20, "", {CompressedRecordBytes({CCell::Value("\x01\x02")})}};
    DecodedColumn d = DecodeCompressedColumn(Col(type, 100, 128), ep);
    EXPECT_EQ(d.grid[0], "NULL");
    EXPECT_EQ(d.sql[0], "NULL");
    EXPECT_EQ(d.damage.size(), 1u);
  }
  // A CLR value of 8192 bytes or more cannot be a row's value.
  const CompressedTypeCase* clr = FindCompressedCase(240);
  ASSERT_NE(clr, nullptr);
  PlainValue plain;
  std::string big(8192, 'x');
  // The limit is exclusive and concerns the (max) column: 8192 bytes are too long there, but pass
  // through for a column with a declared length of 8000. With one byte taken off, 8191 pass for
  // (max) as well.
  EXPECT_EQ(ToPlainValue(*clr, Col(240, 0xFFFF), ByteView(big), false, &plain), PlainStatus::kTooLong);
  EXPECT_EQ(ToPlainValue(*clr, Col(240, 8000), ByteView(big), false, &plain), PlainStatus::kPassThrough);
  big.pop_back();
  EXPECT_EQ(ToPlainValue(*clr, Col(240, 0xFFFF), ByteView(big), false, &plain), PlainStatus::kPassThrough);
}

}  // namespace
}  // namespace mq

namespace mq {
namespace {

using fixture::Le;
// The argument's type selects the overload: 0.5f gives the 4 bytes of a real and 2.5 the 8 bytes
// of a float. Dropping the suffix would change the size of the stored value.
std::string Bits(double d) { return fixture::F64(d); }
std::string Bits(float f) { return fixture::F32(f); }

TEST(CompressedLargeValuesTest, SqlVariantOfEveryBaseTypeGivesTheStoredLiteral) {
  using fixture::CVariant;
  const uint32_t latin1 = 0x3400D008;
  // Properties of the character types: a maximum length in 2 bytes, then the collation in 4. The
  // length counts bytes, so 10 becomes char(10) but nchar(5).
  const std::string charProps = Le(10, 2) + Le(latin1, 4);
  const uint32_t d2011 = 734321;  // 2011-07-04 counted from 0001-01-01
  // A value is made of base type, properties and data. Decimal with the properties 5 and 2 and the
  // data 12345 gives 123.45; numeric with 10 and 0 pads 42 to ten digits. For datetime, 300 *
  // 54309 + 37 ticks are 15:05:09 and 37/300 of a second, cut to .123. Minute 750 of a
  // smalldatetime is 12:30. The varbinary literal takes its length from the data, 3 bytes, and not
  // from the declared 10.
  struct VariantCase {
    const char* what;
    std::string value;
    const char* literal;
  } cases[] = {
      {"tinyint", CVariant(48, "", "\x07"), "convert(tinyint,7)"},
      {"smallint", CVariant(52, "", Le(uint16_t(-5), 2)), "convert(smallint,-5)"},
      {"int", CVariant(56, "", Le(uint32_t(-5), 4)), "convert(int,-5)"},
      {"int max", CVariant(56, "", Le(2147483647, 4)), "convert(int,2147483647)"},
      {"bigint", CVariant(127, "", Le(1ull << 40, 8)), "convert(bigint,1099511627776)"},
      {"bit", CVariant(104, "", "\x01"), "convert(bit,1)"},
      {"real", CVariant(59, "", Bits(0.5f)), "convert(real,0.5)"},
      {"float keeps its digits", CVariant(62, "", Bits(0.0000001)), "convert(float,9.9999999999999995e-008)"},
      {"float", CVariant(62, "", Bits(2.5)), "convert(float,2.5)"},
      {"money", CVariant(60, "", Le(0, 8)), "Convert(money,('0.0000'))"},
      {"smallmoney", CVariant(122, "", Le(uint32_t(-12345), 4)), "Convert(smallmoney,('-1.2345'))"},
      {"decimal", CVariant(106, "\x05\x02", "\x01" + Le(12345, 4)), "convert(decimal(5 ,2),123.45)"},
      {"numeric", CVariant(108, Le(10, 1) + Le(0, 1), "\x01" + Le(42, 8)), "convert(numeric(10,0),0000000042)"},
      {"datetime keeps milliseconds", CVariant(61, "", Le(300 * 54309 + 37, 4) + Le(40726, 4)),
       "Convert(datetime,('2011-07-04T15:05:09.123'))"},
      {"smalldatetime", CVariant(58, "", Le(750, 2) + Le(0, 2)), "Convert(smalldatetime,('1900-01-01T12:30:00'))"},
      {"date", CVariant(40, "", Le(d2011, 3)), "convert(date,'2011-07-04')"},
      {"time(3)", CVariant(41, "\x03", Le(29350050, 4)), "convert(time,' 08:09:10.050')"},
      {"datetime2(0) midnight", CVariant(42, Le(0, 1), Le(0, 3) + Le(d2011, 3)), "convert(datetime2,'2011-07-04')"},
      // The time is UTC; the literal shows it at the offset.
      {"datetimeoffset(0)", CVariant(43, Le(0, 1), Le(3600, 3) + Le(d2011, 3) + Le(60, 2)),
       "convert(datetimeoffset,'2011-07-04 02:00:00 +01:00')"},
      {"uniqueidentifier", CVariant(36, "", "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x0F\x10"),
       "convert(uniqueidentifier,'{04030201-0605-0807-090A-0B0C0D0E0F10}')"},
      {"binary", CVariant(173, Le(4, 2), "\xDE\xAD\xBE\xEF"), "convert(binary(4),0xDEADBEEF)"},
      {"varbinary", CVariant(165, Le(10, 2), "\x01\x02\x03"), "convert(varbinary(3),0x010203)"},
      {"varbinary of no bytes", CVariant(165, Le(10, 2), ""), "convert(varbinary,0x)"},
      {"char", CVariant(175, charProps, "O'Neil"), "Convert(char(10),'O''Neil')"},
      {"varchar", CVariant(167, charProps, "caf\xE9"), "convert(varchar(10),'caf\xC3\xA9')"},
      {"nchar", CVariant(239, charProps, fixture::Utf16Le("O'Neil")), "convert(nchar(5),N'O''Neil')"},
      {"nvarchar", CVariant(231, charProps, fixture::Utf16Le("hi")), "convert(nvarchar(5),N'hi')"},
      // Missing bytes read as zeros.
      {"int of two bytes", CVariant(56, "", Le(5, 2)), "convert(int,5)"},
      {"bigint with no data", CVariant(127, "", ""), "convert(bigint,0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& form : fixture::ValueForms(c.value)) {
      DecodedColumn d = DecodeCompressedColumn(Col(98, 8016), form.page);
      ASSERT_LT(form.row, d.grid.size()) << form.name;
      // Grid and INSERT share one text, since the literal names its base type and can stand in the
      // statement without a parameter.
      EXPECT_EQ(d.grid[form.row], c.literal) << form.name;
      EXPECT_EQ(d.sql[form.row], c.literal) << form.name;
    }
    StoredValue sv;
    sv.bytes = ByteView(c.value);
    EXPECT_EQ(ConvertValue(Col(98, 8016), sv, ValueContext{true, true}).sql, c.literal) << "plain decoder";
  }
}

}  // namespace
}  // namespace mq

namespace mq {
namespace {

// A ROW- and a PAGE-compressed table of every large, binary, xml, CLR and sql_variant
// type, listed and saved through the table row reader.
TEST(CompressedLargeValuesTest, TablesAreListedAndSavedThroughTheRowReader) {
  using fixture::CLongValuePointer;
  fixture::FileStreamFolder folder;
  // The file is stored under 1, 2 and 3. The second row's reference ends in 4, which is not there,
  // so that row saves NULL.
  folder.Put("rowset", "fs-column", 1, 2, 3, "file contents");
  const std::string xml = kXmlApostrophe;
  // Columns: id int, img image, txt text, nt ntext, vb varbinary(max), x xml,
  // geo geography, v sql_variant, fs varbinary(max) FILESTREAM.
  auto row = [&](int id, CCell img, CCell txt, CCell nt, CCell vb, CCell x, CCell geo, CCell v, CCell fs) {
    // The cells must follow the order of the Column calls below, because records are encoded by
    // position.
    return std::vector<CCell>{CCell::Value(fixture::CInt(id)), img, txt, nt, vb, x, geo, v, fs};
  };
  // The slots belong to the page that AddLobPage adds to each table. In row 1 the image leads to
  // "two" and the varbinary to "zero" and "one"; in row 2 the image leads to the null record and
  // the text to "one".
  const std::vector<std::vector<CCell>> first = {
      row(1, CCell::Long(CLongValuePointer(2, 16, {Slot(2)})), CCell::Value("abc"), CCell::Value(Utf16("hi")),
          CCell::Long(CLongValuePointer(4, 16, {Slot(0), Slot(1)}), true), CCell::Value(xml),
          CCell::Value("\xE6\x10"), CCell::Value(fixture::CVariant(56, "", Le(uint32_t(-5), 4))),
          CCell::AsStored(fixture::CFileStreamReference(0, 1, 2, 3))),
      row(2, CCell::Long(CLongValuePointer(0, 8, {Slot(3)})), CCell::Long(CLongValuePointer(0, 8, {Slot(11)}), true),
          CCell::Null(), CCell::Value("\x01\x02"), CCell::Null(), CCell::Null(), CCell::Null(),
          CCell::AsStored(fixture::CFileStreamReference(0, 1, 2, 4))),
  };
  // Row 3 sits on a page of its own and sets values of no bytes beside a null chain and a true
  // NULL, three cases the saved row must keep apart: 0x and '' against NULL.
  const std::vector<std::vector<CCell>> second = {
      row(3, CCell::Value(""), CCell::Value(""), CCell::Long(CLongValuePointer(0, 8, {Slot(3)}), true),
          CCell::Value("\x01\x02"), CCell::Value(xml), CCell::Value("\xE6\x10"),
          CCell::Value(fixture::CVariant(56, "", Le(uint32_t(-5), 4))), CCell::Null()),
  };
  // A placeholder says nothing about the content: row 2 shows it for an image whose chain is null
  // and for a file that is missing, though both are saved as NULL. Row 3's FILESTREAM cell is NULL
  // in the record itself, and there the grid says so.
  const std::vector<RowTexts> grid = {
      {"1", "<Binary Data>", "abc", "hi", "<VarBinaryData>", "<a><!--it''s--></a>", "Geography Data",
       "convert(int,-5)", "<VarBinaryData>"},
      {"2", "<Binary Data>", "one", "NULL", "<VarBinaryData>", "NULL", "NULL", "NULL", "<VarBinaryData>"},
      {"3", "<Binary Data>", "", "NULL", "<VarBinaryData>", "<a><!--it''s--></a>", "Geography Data",
       "convert(int,-5)", "NULL"},
  };
  const std::string head = "insert into [dbo].[T] ([id],[img],[txt],[nt],[vb],[x],[geo],[v],[fs]) values ";
  // The texts as they read once the parameters are put in place of their marks: "two" is 0x74776F
  // and "zeroone" is 0x7A65726F6F6E65. Both compression levels must give the same rows.
  const std::vector<std::string> inserts = {
      head + "(1,0x74776F,N'abc',N'hi',0x7A65726F6F6E65,'<a><!--it''s--></a>',0xE610,convert(int,-5),"
             "0x66696C6520636F6E74656E7473);",
      head + "(2,NULL,N'one',NULL,0x0102,NULL,NULL,NULL,NULL);",
      head + "(3,0x,'',NULL,0x0102,'<a><!--it''s--></a>',0xE610,convert(int,-5),NULL);",
  };
  for (uint8_t level : {1, 2}) {
    SCOPED_TRACE(int(level));
    TableFixture f;
    f.Column("id", 56, 4, 4);
    f.Column("img", 34, 16, 1);
    f.Column("txt", 35, 16, 2);
    f.Column("nt", 99, 16, 3);
    // The raw length is set as well, since it is the pair of fields that marks the column as
    // (max), as in Col above.
    f.Column("vb", 165, 0xFFFF, 4).m_nMaxLengthRaw = 0xFFFF;
    f.Column("x", 241, 0xFFFF, 5).m_nMaxLengthRaw = 0xFFFF;
    StructColumn& geo = f.Column("geo", 240, 0xFFFF, 6);
    geo.m_nMaxLengthRaw = 0xFFFF;
    geo.m_nUserTypeId = 130;
    f.Column("v", 98, 8016, 7);
    StructColumn& fs = f.Column("fs", 165, 0xFFFF, 8);
    fs.m_nMaxLengthRaw = 0xFFFF;
    fs.m_bIsFileStream = 1;
    fs.m_strColumnGuid = "fs-column";
    // The flags allow an anchor for id and for the columns from vb on, but not for image, text and
    // ntext. The two row lists become separate pages, so reading has to go from one to the next.
    fixture::AddCompressedPages(f, level, {true, false, false, false, true, true, true, true, true}, first, second);
    AddLobPage(f);
    f.Open();
    // Pages and columns have to be there before Open, while the level, the rowset name and the
    // folder are set on the opened table and before the first read needs them.
    f.table->m_nCompressionLevel = level;
    f.table->m_strRowsetGuid = "rowset";
    f.app.m_strFileStreamFolder = folder.path();

    f.Read(RowReadMode::kList);
    EXPECT_EQ(f.rep.rows, grid);
    EXPECT_FALSE(f.rep.LogContains("not supported yet"));

    // The recording connection has to be in place before Save, or there would be no statements to
    // compare.
    RecordingConnection* c = f.Connect();
    f.Save();
    // The table has no identity column, so there is one statement for each row and no SET around
    // it. The count is asserted because the loop indexes the statements with it.
    ASSERT_EQ(c->statements.size(), inserts.size());
    for (size_t i = 0; i < inserts.size(); ++i)
      EXPECT_EQ(fixture::InlineParameters(c->statements[i].sql, c->statements[i].params), inserts[i]) << i;
    // Parameter types: image and large values as long binary, an in-row varbinary as
    // varbinary, text as Unicode.
    ASSERT_EQ(c->statements[0].params.size(), 5u);
    // Row 1 has five parameters: img, txt, nt, vb and fs, in column order. Its id, xml, geography
    // and sql_variant values are written into the statement.
    EXPECT_EQ(c->statements[0].params[0].type, SqlParamType::kLongVarBinary);
    EXPECT_EQ(c->statements[0].params[1].type, SqlParamType::kLongVarWChar);
    EXPECT_EQ(c->statements[0].params[3].type, SqlParamType::kLongVarBinary);
    EXPECT_EQ(c->statements[0].params[4].type, SqlParamType::kLongVarBinary);
    // In row 2 just vb is a parameter: its text came through a pointer and is written as a
    // literal, and the other cells are the id or NULL.
    ASSERT_EQ(c->statements[1].params.size(), 1u);
    EXPECT_EQ(c->statements[1].params[0].type, SqlParamType::kVarBinary);
    EXPECT_EQ(c->statements[1].params[0].name, "vb");
  }
}

}  // namespace
}  // namespace mq
