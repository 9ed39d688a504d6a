// Character, binary, timestamp and uniqueidentifier values of compressed rows, from
// typed values through the fixture encoder's pages and back, in every stored and page
// form; nchar and nvarchar both as UTF-16LE and as SCSU.
#include <gtest/gtest.h>

#include "rows/compressed/compressed_row_decoder.h"
#include "rows/table_row_reader.h"
#include "tests/fixture/compressed_pages.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/fixture/compressed_column.h"
#include "tests/support/decoded_rows.h"

namespace mq {
namespace {

using fixture::CBinary;
using fixture::CChar;
using fixture::CCell;
using fixture::CNChar;
using fixture::CUnicode;
using fixture::DecodeCompressedColumn;
using fixture::DecodedColumn;
using fixture::EncodedPage;
using fixture::OneColumnPage;
using fixture::Utf16LeOf;

constexpr uint32_t kCyrillic = 0x00000015;  // a Windows collation of code page 1251

// The default collation reads bytes as code page 1252, where CF F0 E8 are Latin letters and not
// Cyrillic ones. It is set on columns of all types, also where it has no bearing.
StructColumn Col(uint8_t type, uint16_t maxLength, uint32_t collation = 0x3400D008) {
  StructColumn c = fixture::CompressedColumn(type, maxLength);
  c.m_nCollationId = collation;
  return c;
}

using Case = fixture::CompressedCase;
// timestamp values have no anchor.
void CheckForms(const Case& c) { fixture::ExpectCompressedForms(c, c.col.m_nSystemTypeId != 189); }

// The grid text is UTF-8 whatever the column's code page. In the INSERT, char of code page 1252
// goes as an 8-bit literal, while char of code page 1251 goes as N'...', as the varchar values do.
TEST(CompressedTextValuesTest, CharAndVarChar) {
  // The grid may lose what the INSERT must keep. It ends at the first zero byte, so A, 0, B shows
  // as A but is saved as three bytes, and for char it turns CR and LF into blanks, while varchar
  // keeps them in both. Strings with a zero byte are given with their length, or they would end
  // there.
  const Case cases[] = {
      {"char without its blanks", Col(175, 10), CChar("abc       "), "abc", "'abc'", ""},
      {"char as the plain row holds it", Col(175, 3), CChar("abc"), "abc", "'abc'", "abc"},
      {"char keeps CR/LF in the INSERT, blanks in the grid", Col(175, 4), "a\r\nb", "a  b", "'a\r\nb'", "a\r\nb"},
      {"char shown up to its first zero byte, saved whole", Col(175, 3), std::string("A\0B", 3), "A",
       std::string("'A\0B'", 5), std::string("A\0B", 3)},
      {"char of code page 1251 is a Unicode literal", Col(175, 6, kCyrillic), "O'Neil", "O'Neil", "N'O''Neil'",
       "O'Neil"},
      {"char in the collation's code page", Col(175, 3, kCyrillic), "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8",
       "N'\xD0\x9F\xD1\x80\xD0\xB8'", "\xCF\xF0\xE8"},
      {"varchar goes as a Unicode parameter", Col(167, 20), "hello", "hello", "N'hello'", ""},
      {"varchar doubles its quotes", Col(167, 20), "O'Brien", "O'Brien", "N'O''Brien'", ""},
      {"varchar shows whole in the grid", Col(167, 60), std::string(45, 'x') + "end",
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxend", "N'xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxend'", ""},
      {"varchar keeps its line break", Col(167, 20), "a\r\nb", "a\r\nb", "N'a\r\nb'", ""},
      {"varchar in the collation's code page", Col(167, 20, kCyrillic), "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8",
       "N'\xD0\x9F\xD1\x80\xD0\xB8'", ""},
      {"varchar shown up to a zero byte, saved whole", Col(167, 20), std::string("ab\0cd", 5), "ab",
       std::string("N'ab\0cd'", 8), ""},
      // The page forms' anchor shares all but the last byte: a prefix count of bytes
      // that ends inside a double-byte character.
      {"varchar of code page 932, anchors in bytes", Col(167, 20, 0x00000010), "\x82\xA0\x82\xA4",
       "\xE3\x81\x82\xE3\x81\x86", "N'\xE3\x81\x82\xE3\x81\x86'", ""},
  };
  // Each value has to give the same texts from its page forms as from its stored one. In the code
  // page 932 case the anchor ends after 82 A0 82, halfway through the second character, so the
  // bytes must be joined before they are converted.
  for (const auto& c : cases) CheckForms(c);
}

// No server writes a value longer than its column row's length: the length is the fault.
// The value is kept whole in every page form, and its column named in each list.
TEST(CompressedTextValuesTest, AValueLongerThanItsColumnRowIsKeptWholeAndNamed) {
  // The reported size is that of the plain value, not of the stored bytes: abc takes 3 bytes as
  // SCSU, fewer than the column's 4, but 6 as UTF-16LE, and so it is named.
  const std::pair<Case, size_t> cases[] = {  // the case, the bytes of its value
      {{"varchar", Col(167, 3), "hello", "hello", "N'hello'", ""}, 5},
      {{"char", Col(175, 3), "hello", "hello", "'hello'", ""}, 5},
      {{"nvarchar as UTF-16", Col(231, 6), Utf16LeOf(U"abcde"), "abcde", "N'abcde'", ""}, 10},
      {{"nvarchar as SCSU", Col(231, 4), "abc", "abc", "N'abc'", ""}, 6},
  };
  for (const auto& [c, bytes] : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& form : fixture::ValueForms(c.value)) {
      DecodedColumn d = DecodeCompressedColumn(c.col, form.page);
      // The form tells which row of its page holds the value; the test has to stop here before
      // that index is used out of range.
      ASSERT_LT(form.row, d.grid.size()) << form.name;
      EXPECT_EQ(d.grid[form.row], c.grid) << form.name;
      EXPECT_EQ(d.inlined[form.row], c.sql) << form.name;
      ASSERT_EQ(d.damage.size(), 1u) << form.name;
      EXPECT_NE(d.damage[0].find("its record holds a value of " + std::to_string(bytes) + " bytes, longer than the " +
                                 std::to_string(c.col.m_nMaxLength) + " its column row gives; the values are kept whole"),
                std::string::npos)
          << form.name << ": " << d.damage[0];
    }
  }
}

// UTF-16LE takes two bytes a unit, so its count is even, and an odd count is what marks a value as
// SCSU. Trailing blanks that the encoder dropped from an nchar are not put back.
TEST(CompressedTextValuesTest, NCharAndNVarCharAsUtf16AndScsu) {
  // The Latin-1 text has ten characters at one SCSU byte each, an even count, so the encoder has
  // to make it odd, and the extra byte must not show as text. A single CJK character is the
  // opposite case: SCSU needs a mode tag and two bytes, 3 in all, against 2 for UTF-16LE.
  const Case cases[] = {
      {"nchar of even length is UTF-16LE", Col(239, 4), Utf16LeOf(U"ab"), "ab", "N'ab'", Utf16LeOf(U"ab")},
      {"nchar through SCSU, without its blanks", Col(239, 10), CNChar(U"abc  "), "abc", "N'abc'", Utf16LeOf(U"abc")},
      {"nvarchar Latin-1 in window 0", Col(231, 40), CUnicode(U"Caf\u00E9 cr\u00E8me"), "Caf\xC3\xA9 cr\xC3\xA8me",
       "N'Caf\xC3\xA9 cr\xC3\xA8me'", Utf16LeOf(U"Caf\u00E9 cr\u00E8me")},
      {"nvarchar Cyrillic", Col(231, 40), CUnicode(U"\u041F\u0440\u0438\u0432\u0435\u0442 1"),
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 1", "N'\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 1'",
       Utf16LeOf(U"\u041F\u0440\u0438\u0432\u0435\u0442 1")},
      {"nvarchar Greek through a defined window", Col(231, 40), CUnicode(U"\u03A9\u03BC\u03AD\u03B3\u03B1 2"),
       "\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 2", "N'\xCE\xA9\xCE\xBC\xCE\xAD\xCE\xB3\xCE\xB1 2'", ""},
      {"nvarchar kana windows", Col(231, 40), CUnicode(U"\u3072\u3089\u304C\u306A\u30AB\u30BF\u30AB\u30CA"),
       "\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A",
       "N'\xE3\x81\xB2\xE3\x82\x89\xE3\x81\x8C\xE3\x81\xAA\xE3\x82\xAB\xE3\x82\xBF\xE3\x82\xAB\xE3\x83\x8A'", ""},
      {"nvarchar CJK in Unicode mode, back to ASCII", Col(231, 40), CUnicode(U"\u4E2D\u6587\u5B57 abc def"),
       "\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 abc def", "N'\xE4\xB8\xAD\xE6\x96\x87\xE5\xAD\x97 abc def'", ""},
      {"nvarchar above U+FFFF through an extended window", Col(231, 40), CUnicode(U"smile \U0001F600\U0001F601 ok"),
       "smile \xF0\x9F\x98\x80\xF0\x9F\x98\x81 ok", "N'smile \xF0\x9F\x98\x80\xF0\x9F\x98\x81 ok'", ""},
      {"nvarchar doubles its quotes", Col(231, 40), CUnicode(U"O'Neil"), "O'Neil", "N'O''Neil'", ""},
      {"nvarchar where UTF-16 is shorter", Col(231, 40), CUnicode(U"\u4E2D"), "\xE4\xB8\xAD", "N'\xE4\xB8\xAD'",
       Utf16LeOf(U"\u4E2D")},
  };
  size_t scsu = 0;
  for (const auto& c : cases) {
    // Adds 1 for an odd count. Of the ten cases two are even: nchar ab, given as UTF-16LE
    // outright, and the single CJK character.
    scsu += c.value.size() % 2;
    CheckForms(c);
  }
  EXPECT_EQ(scsu, 8u);  // the encoder chose SCSU where it is shorter
}

// Short values are not treated alike: binary is saved with just the bytes it has, while a
// uniqueidentifier is filled up with zeros to sixteen. The grid shows a fixed text in place of the
// bytes of binary and timestamp, and a timestamp is saved as NULL.
TEST(CompressedTextValuesTest, BinaryTimestampAndUniqueIdentifier) {
  // The length is given because the fourth byte is zero and would end the string. The first three
  // groups are little-endian, so 33 22 11 00 reads 00112233, 55 44 reads 4455 and 77 66 reads
  // 6677; the last eight bytes keep their order.
  const std::string guid("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16);
  // CBinary drops zeros from the end only: AB 00 CD 00 00 00 is saved as AB00CD, with the inner
  // zero in place and the column's length of 6 not restored.
  const Case cases[] = {
      {"binary goes with its own bytes", Col(173, 8), "\x01\x02\x03", "<BinaryData>", "0x010203", ""},
      {"binary as the plain row holds it", Col(173, 3), "\x01\x02\x03", "<BinaryData>", "0x010203", "\x01\x02\x03"},
      {"binary without its trailing zeros", Col(173, 6), CBinary(std::string("\xAB\x00\xCD\x00\x00\x00", 6)),
       "<BinaryData>", "0xAB00CD", ""},
      {"timestamp is never read", Col(189, 8), "\x01\x02", "<Binary Data>", "NULL", "\x01\x02"},
      {"uniqueidentifier", Col(36, 16), guid, "{00112233-4455-6677-8899-AABBCCDDEEFF}",
       "'{00112233-4455-6677-8899-AABBCCDDEEFF}'", guid},
      {"uniqueidentifier short of bytes takes zeros", Col(36, 16), guid.substr(0, 10),
       "{00112233-4455-6677-8899-000000000000}", "'{00112233-4455-6677-8899-000000000000}'", guid.substr(0, 10)},
  };
  for (const auto& c : cases) CheckForms(c);
}

// An empty entry of the row and a page-form value that assembles to no bytes need not give the
// same text: binary yields 00 from the first and 0x from the second. Empty is kept apart from NULL
// in both, except for timestamp, which is saved as NULL anyway.
TEST(CompressedTextValuesTest, EmptyEntries) {
  // Stored form: the empty entry's own texts; page form: a value of no bytes.
  const fixture::EmptyEntryCase cases[] = {
      {Col(175, 10), "", "?", "", "?"},  // an empty parameter in code page 1252
      {Col(167, 10), "", "''", "", "''"},
      {Col(239, 10), "", "''", "", "''"},
      {Col(231, 10), "", "''", "", "''"},
      {Col(173, 4), "00", "00", "<BinaryData>", "0x"},
      {Col(189, 8), "<Binary Data>", "NULL", "<Binary Data>", "NULL"},
      {Col(36, 16), "{00000000-0000-0000-0000-000000000000}", "'{00000000-0000-0000-0000-000000000000}'",
       "{00000000-0000-0000-0000-000000000000}", "'{00000000-0000-0000-0000-000000000000}'"},
  };
  for (const auto& c : cases) fixture::ExpectEmptyEntry(c);
}

// The same page is read twice and only the database's collation differs, so the change from
// Cyrillic to Latin letters shows that it was the one used.
TEST(CompressedTextValuesTest, CharWithoutCollationTakesTheDatabaseDefault) {
  EncodedPage ep = EncodeCompressedPage(OneColumnPage(0x00, {"\xCF\xF0\xE8"}));
  auto inDatabaseOf = [](uint32_t collation) {
    fixture::ColumnSetup setup;
    setup.afterOpen = [collation](fixture::TableFixture& f) {
      // Collation id 0 leaves the column without one of its own, so the id in the application's
      // state decides.
      f.table->m_listColumns[0].m_nCollationId = 0;
      f.app.m_nDatabaseCollationId = collation;
    };
    return setup;
  };
  DecodedColumn d = DecodeCompressedColumn(Col(175, 3), ep, inDatabaseOf(kCyrillic));
  EXPECT_EQ(d.grid, (std::vector<std::string>{"\xD0\x9F\xD1\x80\xD0\xB8"}));
  EXPECT_EQ(d.sql, (std::vector<std::string>{"N'\xD0\x9F\xD1\x80\xD0\xB8'"}));
  d = DecodeCompressedColumn(Col(175, 3), ep, inDatabaseOf(0x3400D008));
  EXPECT_EQ(d.grid, (std::vector<std::string>{"\xC3\x8F\xC3\xB0\xC3\xA8"}));
}

// A page whose one anchor spans the page dictionary: the anchor's prefix and the
// dictionary entry assemble more bytes than a row can hold.
EncodedPage OverlongPage(size_t suffix) {
  // The dictionary lies inside the anchor because the two could not stand side by side: 7000 and
  // some 3000 bytes are more than a page of 8192.
  constexpr size_t kAnchor = 7000;
  // The information's head is 1 + 3 * 2 = 7 bytes, and 8 bytes of the anchor's record precede its
  // long value. The last term is the place within that value and must equal the position given to
  // anchor.replace.
  constexpr size_t kDictionaryAt = 7 + 8 + 100;  // 100 bytes into the anchor
  // A long prefix count takes two bytes, with the high bit of the first one set: 9B58 without that
  // bit is 1B58, or 7000, the whole anchor.
  std::string entry = "\x9B\x58" + std::string(suffix, 'a');  // prefix count 7000
  std::string anchor(kAnchor, 'b');
  fixture::Bytes dict;
  // The entry count, then the end of the one entry measured from the dictionary's start: 4 bytes
  // of head plus the entry.
  dict.U16(1).U16(uint16_t(4 + entry.size())).Raw(entry);
  // Takes out as many bytes as it puts in, so the anchor stays 7000 bytes long.
  anchor.replace(100, dict.str().size(), dict.str());
  fixture::Bytes info;
  info.U8(6).U16(0).U16(uint16_t(kDictionaryAt)).U16(1).Raw(fixture::CompressedRecordBytes({CCell::Long(anchor)}));
  return {0x80, info.str(), {fixture::CompressedRecordBytes({CCell::Symbol(0)})}};
}

// The row holds just a symbol; its entry asks for 7000 anchor bytes and adds 3000 of its own,
// 10000 in all. The result is an empty value, not NULL. With a length of 0xFFFF the column's own
// limit is not the one exceeded.
TEST(CompressedTextValuesTest, ValuesLongerThanARowAreEmptyAndDamaged) {
  for (uint8_t type : {uint8_t(167), uint8_t(231)}) {
    SCOPED_TRACE(int(type));
    DecodedColumn d = DecodeCompressedColumn(Col(type, 0xFFFF), OverlongPage(3000));
    EXPECT_EQ(d.grid, (std::vector<std::string>{""}));
    EXPECT_EQ(d.sql, (std::vector<std::string>{"''"}));
    ASSERT_EQ(d.damage.size(), 1u);
    EXPECT_NE(d.damage[0].find("dbo.T.c: page 1:17: 10000 bytes are more than a row holds"), std::string::npos)
        << d.damage[0];
  }
  // An odd count is SCSU, which has no such limit.
  DecodedColumn odd = DecodeCompressedColumn(Col(231, 0xFFFF), OverlongPage(3001));
  ASSERT_EQ(odd.grid.size(), 1u);
  // Most of the 10001 bytes are letters at one byte each, but the dictionary's head inside the
  // anchor is read as SCSU too, so the length is bounded from below and not fixed.
  EXPECT_GT(odd.grid[0].size(), 9000u);
  EXPECT_TRUE(odd.damage.empty());
}

// Too many bytes are damage and give NULL, unlike too few, which are filled up with zeros.
TEST(CompressedTextValuesTest, UniqueIdentifierOfMoreThanSixteenBytesIsDamaged) {
  DecodedColumn d = DecodeCompressedColumn(Col(36, 16), EncodeCompressedPage(OneColumnPage(0x00, {std::string(17, 'g')})));
  EXPECT_EQ(d.grid, (std::vector<std::string>{"NULL"}));
  EXPECT_EQ(d.sql, (std::vector<std::string>{"NULL"}));
  ASSERT_EQ(d.damage.size(), 1u);
  EXPECT_NE(d.damage[0].find("17 bytes do not fit the type"), std::string::npos) << d.damage[0];
}

// Page 100 of the fixture's file holds large-value records: 0 "zero", 1 "one",
// 2 UTF-16 "hé", 3 a null record, 4 a small root "zero" and 5 a small root of UTF-16
// "hé" whose blob ids are the timestamps of kinds 0 and 1.
constexpr uint32_t kLobPage = 100;
fixture::LobPtr Slot(uint16_t slot) { return {kLobPage, 1, slot}; }

// Slots are numbered in the order of the AddRecord calls, and the tests point to them by number. A
// new record belongs at the end, or existing pointers would lead to other values.
void AddLobPage(fixture::TableFixture& f) {
  fixture::PageBuilder p = f.LobPage(kLobPage);
  p.AddRecord(fixture::LobData("zero"));
  p.AddRecord(fixture::LobData("one"));
  p.AddRecord(fixture::LobData(Utf16LeOf(U"h\u00E9")));
  p.AddRecord(fixture::LobNull(fixture::KindTimestamp(0)));
  p.AddRecord(fixture::LobSmallRoot("zero", fixture::KindTimestamp(0)));
  p.AddRecord(fixture::LobSmallRoot(Utf16LeOf(U"h\u00E9"), fixture::KindTimestamp(1)));
  f.file().SetPage(kLobPage, p.Build());
}

// Kinds 2 and 4 have 16 header bytes before their pointers and the other kinds used here 8, so a
// kind taken wrongly would read its pointers from the wrong offset. Several pointers are joined in
// their order: slots 0 and 1 give zeroone. A null chain is NULL without a report.
TEST(CompressedTextValuesTest, MaxValuesThroughTheirPointers) {
  using fixture::CLongValuePointer;
  StructColumn varcharMax = Col(167, 0xFFFF);
  StructColumn nvarcharMax = Col(231, 0xFFFF);
  varcharMax.m_nMaxLengthRaw = nvarcharMax.m_nMaxLengthRaw = 0xFFFF;
  struct PtrCase {
    const char* what;
    StructColumn col;
    CCell cell;
    const char* grid;
    const char* sql;
  } cases[] = {
      {"varchar(max), kind 2", varcharMax, CCell::Long(CLongValuePointer(2, 16, {Slot(1)}), true), "one", "N'one'"},
      {"varchar(max), kind 4: two pointers", varcharMax,
       CCell::Long(CLongValuePointer(4, 16, {Slot(0), Slot(1)}), true), "zeroone", "N'zeroone'"},
      {"varchar(max), any other kind has 8 header bytes", varcharMax,
       CCell::Long(CLongValuePointer(0, 8, {Slot(4)}), true), "zero", "N'zero'"},
      {"varchar(max), null chain", varcharMax, CCell::Long(CLongValuePointer(0, 8, {Slot(3)}), true), "NULL", "NULL"},
      {"nvarchar(max), kind 4", nvarcharMax, CCell::Long(CLongValuePointer(4, 16, {Slot(2)}), true), "h\xC3\xA9",
       "N'h\xC3\xA9'"},
      {"nvarchar(max), kind 1 has 8 header bytes", nvarcharMax,
       CCell::Long(CLongValuePointer(1, 8, {Slot(5)}), true), "h\xC3\xA9", "N'h\xC3\xA9'"},
      // An odd count is SCSU before it is a pointer.
      {"nvarchar(max), complex but odd", nvarcharMax, CCell::Long(CUnicode(U"abcdefghij"), true), "abcdefghij",
       "N'abcdefghij'"},
  };
  fixture::ColumnSetup lobs;
  // The pointers lead to this page, so it has to be in the file before the table is opened.
  lobs.beforeOpen = AddLobPage;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In page form beside an anchor, a pointer still stands as stored: no prefix count.
    std::string info = fixture::CompressionInfoBytes(6, {CCell::Value("\x05zzzzzzz")}, {"\x01\x02"});
    // Both forms hold the same cell. On the second page its first byte must not be taken for a
    // prefix count, or anchor bytes would be put in front of the pointer.
    const std::pair<const char*, EncodedPage> forms[] = {
        {"stored", EncodedPage{0x00, "", {fixture::CompressedRecordBytes({c.cell})}}},
        {"page form beside an anchor", EncodedPage{0x84, info, {fixture::CompressedRecordBytes({c.cell})}}},
    };
    for (const auto& [form, page] : forms) {
      DecodedColumn d = DecodeCompressedColumn(c.col, page, lobs);
      ASSERT_EQ(d.grid.size(), 1u) << form;
      EXPECT_EQ(d.grid[0], c.grid) << form;
      EXPECT_EQ(d.inlined[0], c.sql) << form;
      EXPECT_TRUE(d.damage.empty()) << form << ": " << (d.damage.empty() ? "" : d.damage[0]);
    }
  }
}

TEST(CompressedTextValuesTest, TablesAreListedAndSavedThroughTheRowReader) {
  using fixture::CLongValuePointer;
  const std::string guid("\x33\x22\x11\x00\x55\x44\x77\x66\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF", 16);
  // Columns: id int, code char(10), note varchar(60), name nvarchar(40), nc nchar(4),
  // bin binary(4), ts timestamp, g uniqueidentifier, doc nvarchar(max).
  auto row = [](int id, std::string code, CCell note, std::u32string name, CCell bin, std::string g, CCell doc) {
    return std::vector<CCell>{CCell::Value(fixture::CInt(id)), CCell::Value(CChar(code)), note,
                              CCell::Value(CUnicode(name)), CCell::Value(CNChar(U"ab  ")), bin,
                              CCell::Value("\x01\x02\x03\x04\x05\x06\x07\x08"), CCell::Value(g), doc};
  };
  // Row 1 is full. Row 2 has a null note, an empty binary and an identifier without bytes. Row 3
  // has an empty note, a null binary, an identifier of four bytes and a pointer to a null large
  // value.
  const std::vector<std::vector<CCell>> first = {
      row(1, "C1        ", CCell::Value("A note for row 1 with some text in it, O'Brien"), U"Name 1 \u00C4rger",
          CCell::Value(CBinary(std::string("\x01\x02\x00\x00", 4))), guid,
          CCell::Long(CLongValuePointer(4, 16, {Slot(2)}), true)),
      row(2, "C2        ", CCell::Null(), U"\u041F\u0440\u0438\u0432\u0435\u0442 2", CCell::Value(""), "",
          CCell::Value(CUnicode(U"doc 2......."))),
  };
  const std::vector<std::vector<CCell>> second = {
      row(3, "C3  x     ", CCell::Value(""), U"Name 3 \u00C4rger", CCell::Null(), guid.substr(0, 4),
          CCell::Long(CLongValuePointer(0, 8, {Slot(3)}), true)),
  };
  // An empty binary value is "00" as a row's empty entry, no bytes in page form.
  auto grid = [](bool pageForm) {
    // Only the binary cell of row 2 depends on the page form; the other cells must be the same at
    // both levels.
    return std::vector<RowTexts>{
      {"1", "C1", "A note for row 1 with some text in it, O'Brien", "Name 1 \xC3\x84rger", "ab", "<BinaryData>",
       "<Binary Data>", "{00112233-4455-6677-8899-AABBCCDDEEFF}", "h\xC3\xA9"},
      {"2", "C2", "NULL", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 2", "ab", pageForm ? "<BinaryData>" : "00",
       "<Binary Data>", "{00000000-0000-0000-0000-000000000000}", "doc 2......."},
      {"3", "C3  x", "", "Name 3 \xC3\x84rger", "ab", "NULL", "<Binary Data>",
       "{00112233-0000-0000-0000-000000000000}", "NULL"},
    };
  };
  const std::string head = "insert into [dbo].[T] ([id],[code],[note],[name],[nc],[bin],[ts],[g],[doc]) values ";
  // ts goes as NULL in each row, and the empty note of row 3 goes as '' without the N of the other
  // note.
  auto inserts = [&](bool pageForm) {
    return std::vector<std::string>{
      head + "(1,'C1',N'A note for row 1 with some text in it, O''Brien',N'Name 1 \xC3\x84rger',N'ab',0x0102,NULL,"
             "'{00112233-4455-6677-8899-AABBCCDDEEFF}',N'h\xC3\xA9');",
      head + "(2,'C2',NULL,N'\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 2',N'ab'," + (pageForm ? "0x" : "00") +
             ",NULL,'{00000000-0000-0000-0000-000000000000}',N'doc 2.......');",
      head + "(3,'C3  x','',N'Name 3 \xC3\x84rger',N'ab',NULL,NULL,'{00112233-0000-0000-0000-000000000000}',NULL);",
    };
  };
  for (uint8_t level : {1, 2}) {
    SCOPED_TRACE(int(level));
    fixture::TableFixture f;
    // Fixed columns have running offsets: code 4 + 4 = 8, nc 8 + 10 = 18, bin 26, ts 30, g 38. The
    // variable ones have the ordinals 1 to 3 instead. Lengths are in bytes, so nvarchar(40) is 80.
    f.Column("id", 56, 4, 4);
    f.Column("code", 175, 10, 8);
    f.Column("note", 167, 60, 1);
    f.Column("name", 231, 80, 2);
    f.Column("nc", 239, 8, 18);
    f.Column("bin", 173, 4, 26);
    f.Column("ts", 189, 8, 30);
    f.Column("g", 36, 16, 38);
    f.Column("doc", 231, 0xFFFF, 3).m_nMaxLengthRaw = 0xFFFF;
    // The list follows the column order; its one false entry is ts, as timestamp values have no
    // anchor.
    fixture::AddCompressedPages(f, level, {true, true, true, true, true, true, false, true, true}, first, second);
    AddLobPage(f);
    f.Open();
    f.table->m_nCompressionLevel = level;

    f.Read(RowReadMode::kList);
    EXPECT_EQ(f.rep.rows, grid(level == 2));

    RecordingConnection* c = f.Connect();
    f.Save();
    const std::vector<std::string> expected = inserts(level == 2);
    ASSERT_EQ(c->statements.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
      EXPECT_EQ(fixture::InlineParameters(c->statements[i].sql, c->statements[i].params), expected[i]) << i;
    // char goes as an 8-bit parameter, the others as Unicode; binary as its bytes.
    const std::vector<SqlParamType> types = {SqlParamType::kChar, SqlParamType::kLongVarWChar,
                                             SqlParamType::kLongVarWChar, SqlParamType::kWChar,
                                             SqlParamType::kBinary, SqlParamType::kLongVarWChar};
    // Nine columns less id, ts and g, which stand in the text as literals, leave six parameters in
    // column order: code, note, name, nc, bin and doc. Another count has to end the test before
    // params is indexed.
    ASSERT_EQ(c->statements[0].params.size(), types.size());
    for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(c->statements[0].params[i].type, types[i]) << i;
  }
}

}  // namespace
}  // namespace mq
