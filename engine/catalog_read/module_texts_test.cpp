#include <gtest/gtest.h>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::CatalogFixture2005;
using fixture::ModuleTextRow;
using fixture::ObjectRow2005;
using E = CatalogRead;

std::string TextOf(const E& e, int32_t id) {
  std::string s;
  for (const auto& m : e.catalog().m_listModuleTexts)
    if (m.m_nObjectId == id) s += m.m_strText;
  return s;
}

TEST(ModuleTextsTest, InRowOutOfRowAndEncodings) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(10, 1, "V ", "v"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(11, 1, "P ", "p"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(12, 1, "FN", "fn"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(13, 1, "P ", "lob"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(14, 1, "V ", "cyr"));
  // 8-bit text in the row (form 2), in two chunks stored out of order.
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 10, 0, 1, 2, " v AS SELECT 1"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 10, 0, 0, 2, "CREATE VIEW"));
  // UTF-16 text in the row.
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 11, 0, 0, 0, fixture::Utf16Le("CREATE PROC p AS RETURN")));
  // A UTF-16 text whose first character is above U+00FF stays UTF-16.
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 14, 0, 0, 0, Bytes().U16(0x0416).U16('x').str()));
  // Function rows with a number other than 0 are not the function's text.
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 12, 0, 0, -1, fixture::Utf16Le("CREATE FUNCTION fn()")));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 12, 3, 0, -1, fixture::Utf16Le("other")));
  // An out-of-row UTF-16 text in two data records.
  uint32_t lobPage = f.AllocatePage();
  fixture::PageBuilder lob(lobPage);
  lob.TypeWord(0x0301);
  lob.AddRecord(fixture::LobData(fixture::Utf16Le("CREATE PROC lob ")));
  lob.AddRecord(fixture::LobData(fixture::Utf16Le("AS SELECT 2")));
  f.SetPage(lobPage, lob.Build());
  f.Add(&SystemTablePages::moduleTexts,
        ModuleTextRow(1, 13, 0, 0, 0, fixture::TextRoot({{lobPage, 1, 0}, {lobPage, 1, 1}}), true));
  // The same root ending past record offset 255: its end is the whole 15-bit offset.
  f.Add(&SystemTablePages::objects, ObjectRow2005(15, 1, "P ", "far"));
  {
    fixture::FixedVarRow r;
    r.fixed = Bytes().U8(1).U32(15).U16(0).U16(0).Zeros(4).str();
    r.columnCount = 6;
    // A long first value (a binary sql_variant: base type, version, maximum length).
    r.variable = {std::string("\xAD\x01\xFA\x00", 4) + std::string(250, '\0'),
                  fixture::TextRoot({{lobPage, 1, 0}, {lobPage, 1, 1}})};
    r.variableComplex = {false, true};
    f.Add(&SystemTablePages::moduleTexts, r.Build());
  }
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  e.AssembleModuleTexts();
  std::vector<std::pair<uint16_t, std::string>> view;
  for (const auto& m : e.catalog().m_listModuleTexts)
    if (m.m_nObjectId == 10) view.push_back({m.m_nSequence, m.m_strText});
  EXPECT_EQ(view, (std::vector<std::pair<uint16_t, std::string>>{{1, " v AS SELECT 1"}, {0, "CREATE VIEW"}}));
  EXPECT_EQ(TextOf(e, 11), "CREATE PROC p AS RETURN");
  EXPECT_EQ(TextOf(e, 14), "\xD0\x96x");
  EXPECT_EQ(TextOf(e, 12), "CREATE FUNCTION fn()");
  EXPECT_EQ(TextOf(e, 13), "CREATE PROC lob AS SELECT 2");
  EXPECT_EQ(TextOf(e, 15), "CREATE PROC lob AS SELECT 2");
  EXPECT_EQ(e.files().damageReports(), 0);
}

// An out-of-row text whose page carries a checksum: as written it passes in silence; with
// a byte of the text altered the text is still read as it decodes, and the page is named
// once and counted, however many texts lead to it.
TEST(ModuleTextsTest, AnOutOfRowTextOnAPageThatFailsItsChecksumIsReadAndThePageNamed) {
  for (const bool altered : {false, true}) {
    CatalogFixture2005 f;
    f.Add(&SystemTablePages::objects, ObjectRow2005(13, 1, "P ", "lob"));
    f.Add(&SystemTablePages::objects, ObjectRow2005(14, 1, "P ", "again"));
    const uint32_t lobPage = f.AllocatePage();
    fixture::PageBuilder lob(lobPage);
    lob.TypeWord(0x0301);
    lob.AddRecord(fixture::LobData(fixture::Utf16Le("CREATE PROC lob AS SELECT 2")));
    std::string page = fixture::WithPageChecksum(lob.Build());
    const size_t at = page.find(fixture::Utf16Le("SELECT"));
    ASSERT_NE(at, std::string::npos);
    if (altered) page[at] = 'Z';
    f.SetPage(lobPage, page);
    for (int32_t id : {13, 14})
      f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, id, 0, 0, 0, fixture::TextRoot({{lobPage, 1, 0}}), true));
    E& e = f.Open();
    e.ReadCatalogObjects2005();
    e.AssembleModuleTexts();
    const std::string text = altered ? "CREATE PROC lob AS ZELECT 2" : "CREATE PROC lob AS SELECT 2";
    EXPECT_EQ(TextOf(e, 13), text);
    EXPECT_EQ(TextOf(e, 14), text);
    std::vector<std::string> named;
    for (const auto& l : f.rep.log)
      if (l.text.find("checksum") != std::string::npos) named.push_back(l.text);
    EXPECT_EQ(named, altered ? std::vector<std::string>{"page 1:" + std::to_string(lobPage) +
                                                        " fails its checksum; it is read as it is"}
                             : std::vector<std::string>{})
        << altered;
    EXPECT_EQ(e.files().pagesFailingCheck(), altered ? 1 : 0);
  }
}

// Rows that do not say their text form: a zero high byte anywhere makes the text
// UTF-16 (an 8-bit text holds no zero byte), also when the first character is above U+00FF.
TEST(ModuleTextsTest, TextsWithoutAFormAreUtf16WhenAHighByteIsZero) {
  struct Case {
    const char* type;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"P ", "CREATE PROC p", "CREATE PROC p"},
      {"V ", fixture::Utf16Le("CREATE VIEW v"), "CREATE VIEW v"},
      {"V ", Bytes().U16(0x0416).U16('x').str(), "\xD0\x96x"},
      {"P ", Bytes().U16(0x0416).U16(0x0417).U16(' ').str(), "\xD0\x96\xD0\x97 "},
      {"FN", Bytes().U16(0x0416).U16('x').str(), "\xD0\x96x"},
      {"FN", "AB", "AB"},
  };
  CatalogFixture2005 f;
  int32_t id = 40;
  for (const auto& c : cases) {
    f.Add(&SystemTablePages::objects, ObjectRow2005(id, 1, c.type, "m" + std::to_string(id)));
    f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, id, 0, 0, -1, c.bytes));
    ++id;
  }
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  e.AssembleModuleTexts();
  id = 40;
  for (const auto& c : cases) EXPECT_EQ(TextOf(e, id++), c.text) << c.type;
}

TEST(ModuleTextsTest, SequencesAndSynonyms) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(20, 1, "SO", "seqInt"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(21, 1, "SO", "seqDec"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(22, 1, "SN", "syn"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(23, 1, "SO", "seqShort"));
  // int: start 1, increment 1, minimum -2147483648, maximum 2147483647.
  f.Add(&SystemTablePages::moduleTexts, fixture::SequenceRow(20, 56, 10, 0,
                                                       Bytes().U32(1).U32(1).U32(0x80000000u).U32(0x7FFFFFFF).str()));
  // decimal(18,0): start -5 (sign byte 0), increment 2.
  std::string dec;
  for (auto [sign, v] : std::vector<std::pair<uint8_t, uint64_t>>{{0, 5}, {1, 2}, {0, 100}, {1, 1000}})
    dec += Bytes().Zeros(3).U8(sign).U64(v).U64(v == 1000 ? 0x1234 : 0).str();
  f.Add(&SystemTablePages::moduleTexts, fixture::SequenceRow(21, 106, 18, 0, dec));
  f.Add(&SystemTablePages::moduleTexts, fixture::SynonymRow(22, "[srv].[db].[dbo].[Target]"));
  f.Add(&SystemTablePages::moduleTexts, fixture::SequenceRow(23, 127, 19, 0, Bytes().U64(7).str()));  // cut short
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  e.AssembleModuleTexts();
  ASSERT_EQ(e.catalog().m_listSequenceDefs.size(), 3u);
  const auto& si = e.catalog().m_listSequenceDefs[0];
  EXPECT_EQ(si.m_nStart, 1);
  EXPECT_EQ(si.m_nMinimum, -2147483648LL);
  EXPECT_EQ(si.m_nMaximum, 2147483647LL);
  const auto& sd = e.catalog().m_listSequenceDefs[1];
  EXPECT_EQ(sd.m_nStart, 5);
  EXPECT_EQ(sd.m_strStartSign, "-");
  EXPECT_EQ(sd.m_nIncrement, 2);
  EXPECT_EQ(sd.m_strIncrementSign, "");
  EXPECT_EQ(sd.m_strMinimumSign, "-");
  EXPECT_EQ(sd.m_nMaximum, 1000);
  // A magnitude beyond 64 bits keeps its upper half.
  EXPECT_EQ(sd.m_nMaximumHigh, 0x1234u);
  EXPECT_EQ(sd.m_nStartHigh, 0u);
  const auto& ss = e.catalog().m_listSequenceDefs[2];
  EXPECT_EQ(ss.m_nStart, 7);
  EXPECT_EQ(ss.m_nMaximum, 0);
  ASSERT_EQ(e.catalog().m_listSynonymDefs.size(), 1u);
  EXPECT_EQ(e.catalog().m_listSynonymDefs[0].m_strBaseObject, "[srv].[db].[dbo].[Target]");
}

TEST(ModuleTextsTest, ComputedColumnTextsMatchTheWholeColumnId) {
  CatalogFixture2005 f;
  f.AddTable(30, "T", {"a"});
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(60, 30, 300, 0, 2, "(class 60)"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(2, 30, 44, 0, 2, "(low byte of 300)"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(2, 30, 300, 0, 0, fixture::Utf16Le("([a]*(2))")));
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  EXPECT_EQ(ReadModuleDefinitionText(e.opened(), 30, 300), "([a]*(2))");
  EXPECT_EQ(ReadModuleDefinitionText(e.opened(), 30, 44), "(low byte of 300)");
  EXPECT_EQ(ReadModuleDefinitionText(e.opened(), 30, 7), "");
}

}  // namespace
}  // namespace mq
