/*
 * Checks the texts built for sequences and synonyms, and how the two writers behave in a save and
 * in a preview. The builders get hand-made objects and are compared with whole statements. The
 * writers run over a recording engine whose catalog lists are set directly, and the tests then
 * look at the statements sent, the log and the progress count. The last test starts from system
 * rows instead, reads them into the catalog and previews the result, which ties the stored layout
 * of the values to the written text.
 */
#include "writer/sequences_synonyms.h"

#include <gtest/gtest.h>

#include "engine/catalog_read/catalog_2005.h"
#include "platform/connection.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/recording_engine.h"
#include "tests/support/statement_checks.h"
#include "writer/statement_runner.h"

namespace mq {
namespace {

// The cache size goes into m_nProperty, which matters only when the status has bit 0x200. The
// default schema 1 is dbo in the lists below.
StructSequence Seq(int32_t id, const std::string& name, int32_t status, int32_t cache, uint16_t schema = 1) {
  StructSequence s;
  s.m_nObjectId = id;
  s.m_strName = name;
  s.m_nStatus = status;
  s.m_nProperty = cache;
  s.m_nSchemaId = schema;
  return s;
}

// The high halves and signs keep their defaults, which are written as positive values; the decimal
// case sets them afterwards.
StructSequenceDef Def(int32_t id, uint8_t type, int64_t start, int64_t inc, int64_t min, int64_t max) {
  StructSequenceDef d;
  d.m_nObjectId = id;
  d.m_nSystemTypeId = type;
  d.m_nStart = start;
  d.m_nIncrement = inc;
  d.m_nMinimum = min;
  d.m_nMaximum = max;
  return d;
}

TEST(SequencesSynonymsTest, SequenceStatements) {
  StructSequenceDef big = Def(1, 127, 1, 1, 1, 1000);
  // For a decimal these numbers are magnitudes, so a minimum of -10 is given as 10 here and a "-"
  // in the sign field below.
  StructSequenceDef dec = Def(1, 106, 5, 1, 10, 0x098a223fffffffffLL);
  dec.m_nPrecision = 38;
  dec.m_nMaximumHigh = 0x4b3b4ca85a86c47aULL;  // 10^38 - 1
  dec.m_strStartSign = "-";
  dec.m_strMinimumSign = "-";
  StructSequenceDef num = Def(1, 108, 7, 2, 0, 100);
  num.m_nPrecision = 10;
  num.m_nScale = 0;
  struct Case {
    StructSequence s;
    StructSequenceDef d;
    std::string schema;
    std::string text;
  };
  // Among the edges are a cache size of 0, which leaves Cache without a number, bit 0x400, which
  // turns on neither option, type 59, which gets no As clause, and an empty schema. The lowest int
  // is spelled -2147483647 - 1 because 2147483648 does not fit an int literal.
  const Case cases[] = {
      {Seq(1, "Seq1", 0x200, 50), big, "dbo",
       "Create Sequence [dbo].[Seq1] As Bigint Start With 1 Increment By 1 Minvalue 1 Maxvalue 1000 No Cycle Cache 50"},
      {Seq(1, "Seq1", 0x200, 0), big, "dbo",
       "Create Sequence [dbo].[Seq1] As Bigint Start With 1 Increment By 1 Minvalue 1 Maxvalue 1000 No Cycle Cache "},
      {Seq(1, "Seq1", 0x100, 50), big, "dbo",
       "Create Sequence [dbo].[Seq1] As Bigint Start With 1 Increment By 1 Minvalue 1 Maxvalue 1000 Cycle No Cache"},
      // Other bits do not hide cycling and caching.
      {Seq(1, "Seq1", 0x301, 20), big, "dbo",
       "Create Sequence [dbo].[Seq1] As Bigint Start With 1 Increment By 1 Minvalue 1 Maxvalue 1000 Cycle Cache 20"},
      {Seq(1, "Seq1", 0x400, 20), big, "dbo",
       "Create Sequence [dbo].[Seq1] As Bigint Start With 1 Increment By 1 Minvalue 1 Maxvalue 1000 No Cycle No Cache"},
      {Seq(1, "Big", 0, 0), dec, "Sales",
       "Create Sequence [Sales].[Big] As decimal(38,0) Start With -5 Increment By 1 Minvalue -10 Maxvalue "
       "99999999999999999999999999999999999999 No Cycle No Cache"},
      {Seq(1, "n", 0, 0), num, "dbo",
       "Create Sequence [dbo].[n] As numeric(10,0) Start With 7 Increment By 2 Minvalue 0 Maxvalue 100 No Cycle No Cache"},
      {Seq(1, "i", 0, 0), Def(1, 56, -2147483647 - 1, -1, -2147483647 - 1, 0), "dbo",
       "Create Sequence [dbo].[i] As int Start With -2147483648 Increment By -1 Minvalue -2147483648 Maxvalue 0 No Cycle "
       "No Cache"},
      {Seq(1, "s", 0, 0), Def(1, 52, 1, 1, 1, 32767), "dbo",
       "Create Sequence [dbo].[s] As smallint Start With 1 Increment By 1 Minvalue 1 Maxvalue 32767 No Cycle No Cache"},
      {Seq(1, "t", 0, 0), Def(1, 48, 0, 1, 0, 255), "dbo",
       "Create Sequence [dbo].[t] As tinyint Start With 0 Increment By 1 Minvalue 0 Maxvalue 255 No Cycle No Cache"},
      {Seq(1, "r", 0, 0), Def(1, 59, 1, 1, 1, 9), "",
       "Create Sequence [r] Start With 1 Increment By 1 Minvalue 1 Maxvalue 9 No Cycle No Cache"},
      {Seq(1, "a]b", 0, 0), Def(1, 56, 1, 1, 1, 9), "x'y",
       "Create Sequence [x'y].[a]]b] As int Start With 1 Increment By 1 Minvalue 1 Maxvalue 9 No Cycle No Cache"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(SequenceStatement(k.s, k.d, k.schema), k.text);
    // The schema x'y is left out of the shape check: its quote stands inside brackets and opens no
    // string.
    if (k.schema.find('\'') == std::string::npos) {
      EXPECT_EQ(fixture::StatementShapeFault(k.text), "");
    }
  }
}

TEST(SequencesSynonymsTest, SynonymStatements) {
  // The refused names have text after the last part, an unclosed bracket or nothing at all. The
  // third accepted one shows the rewriting: blanks around a dot go, bare parts gain brackets, and
  // the quoted "Cust]omer" becomes [Cust]]omer].
  struct Case {
    std::string base;
    std::string schema;
    const char* statement;  // nullptr: refused
  } cases[] = {
      {"[Sales].[dbo].[Customer]", "dbo", "Create Synonym [dbo].[Cust] For [Sales].[dbo].[Customer]"},
      {"[srv].[Sales].[dbo].[Customer]", "", "Create Synonym [Cust] For [srv].[Sales].[dbo].[Customer]"},
      {"Sales . dbo.\"Cust]omer\"", "dbo", "Create Synonym [dbo].[Cust] For [Sales].[dbo].[Cust]]omer]"},
      {"[dbo].[T]; DROP DATABASE [victim]; --", "dbo", nullptr},
      {"[dbo].[T] DROP DATABASE [victim]", "dbo", nullptr},
      {"[dbo].[T]--", "dbo", nullptr},
      {"[dbo].[T", "dbo", nullptr},
      {"", "dbo", nullptr},
  };
  StructSynonym s;
  s.m_strName = "Cust";
  for (const Case& c : cases) {
    StructSynonymDef d;
    d.m_strBaseObject = c.base;
    // A marker for the output: a refused call must leave it as it is.
    std::string statement = "none";
    Status st = SynonymStatement(s, d, c.schema, &statement);
    EXPECT_EQ(st.ok(), c.statement != nullptr) << c.base << ": " << st.message();
    EXPECT_EQ(statement, c.statement != nullptr ? c.statement : "none") << c.base;
  }
  StructSynonymDef d;
  d.m_strBaseObject = "[srv].[Sales].[dbo].[Customer]";
  // The dot belongs to a single name and must not split it. The ] is doubled and then followed by
  // the closing one, which makes three in a row.
  s.m_strName = "my.syn]";
  std::string statement;
  ASSERT_TRUE(SynonymStatement(s, d, "a b", &statement).ok());
  EXPECT_EQ(statement, "Create Synonym [a b].[my.syn]]] For [srv].[Sales].[dbo].[Customer]");
}

// A stored base object that is not a name is not sent: the save logs and counts it,
// and it is never the previewed synonym; the next synonym is sent.
TEST(SequencesSynonymsTest, SynonymWhoseBaseObjectIsNoNameIsNotSent) {
  fixture::RecordingEngine e;
  e.files.catalog().m_listSchemaNames = {{1, "dbo", 0}};
  // The refused synonym comes first in the list, so sending y also shows that the pass goes on
  // after a refusal.
  StructSynonym bad, good;
  bad.m_nObjectId = 40;
  bad.m_strName = "x";
  bad.m_nSchemaId = 1;
  good.m_nObjectId = 41;
  good.m_strName = "y";
  good.m_nSchemaId = 1;
  e.files.catalog().m_listSynonyms = {bad, good};
  e.files.catalog().m_listSynonymDefs = {{0, 40, "[dbo].[T]; DROP DATABASE [victim]; --"}, {0, 41, "[dbo].[T]"}};
  // A preview of the refused synonym by its id finds nothing, even though the id is in the list
  // and has a definition.
  EXPECT_FALSE(WriteSynonyms(OpenedDatabase(e.files), &e.target, 40).found);
  EXPECT_TRUE(e.conn->statements.empty());
  WriteSynonyms(OpenedDatabase(e.files), &e.target);
  ASSERT_EQ(e.conn->statements.size(), 1u);
  EXPECT_EQ(e.conn->statements[0].sql, "Create Synonym [dbo].[y] For [dbo].[T]");
  // Both synonyms count as progress, the refused one too.
  EXPECT_EQ(e.rep.lastRecordCount, 2);
  EXPECT_EQ(e.target.tally.statementsRefused, 1);
  // The whole log is compared, so the preview above must have logged nothing either. Offset 9 is
  // where the ; stands, right after the nine characters of [dbo].[T].
  const auto log = e.rep.LogText();
  const std::vector<std::string> want = {
      "Not saved : synonym [dbo].[x]",
      "Refused by the recovery : the base object's name is not a name of one to four parts: \";\" where a \".\" "
      "belongs at offset 9",
      "Stored text : [dbo].[T]; DROP DATABASE [victim]; --"};
  EXPECT_EQ(log, want);
}

// Four sequences with three definitions: NoDef has none. Second in Sales and second in dbo differ
// only in case, so a lookup by name can match both and the list order decides. The starts 1, 2 and
// 3 tell the statements apart.
struct Engine : fixture::RecordingEngine {
  Engine() {
    files.catalog().m_listSchemaNames = {{1, "dbo", 0}, {5, "Sales", 0}};
    files.catalog().m_listSequences = {Seq(10, "First", 0, 0), Seq(11, "NoDef", 0, 0), Seq(12, "Second", 0, 0, 5),
                              Seq(13, "second", 0, 0)};
    files.catalog().m_listSequenceDefs = {Def(10, 56, 1, 1, 1, 9), Def(12, 56, 2, 1, 1, 9), Def(13, 56, 3, 1, 1, 9)};
  }
};

TEST(SequencesSynonymsTest, SaveSendsEveryDefinedSequenceAndCountsAll) {
  Engine e;
  e.conn->failWhenContains = {"[First]"};
  ObjectScript r = WriteSequences(OpenedDatabase(e.files), &e.target);
  EXPECT_FALSE(r.found);
  // The connection records the failed statement as well, so First, Second and second make three.
  // Second at index 1 shows that the pass went on after the failure and sent nothing for NoDef.
  ASSERT_EQ(e.conn->statements.size(), 3u);
  EXPECT_EQ(e.conn->statements[1].sql.rfind("Create Sequence [Sales].[Second] As int Start With 2", 0), 0u);
  EXPECT_EQ(e.rep.lastRecordCount, 4);
  // The announced total includes NoDef, as it counts sequences and not statements.
  EXPECT_EQ(e.rep.progress.front(), (std::pair{ProgressAction::kStart, int64_t(4)}));
  EXPECT_EQ(e.rep.progress.back().first, ProgressAction::kFinish);
  // The refusal is reported with the sequence's name.
  EXPECT_TRUE(e.rep.LogContains("sequence [dbo].[First]"));
}

TEST(SequencesSynonymsTest, PreviewFindsByIdOrNameAndSendsNothing) {
  struct Case {
    int32_t id;
    std::string name;
    bool found;
    std::string start;
    int64_t counted;  // the sequences passed before it
  };
  // A match ends the pass before it is counted itself, so id 12, third in the list, gives 2; a
  // miss runs through all four. NoDef is in the list by name but has no statement to show, so it
  // is a miss as well.
  const Case cases[] = {
      {12, "", true, "Create Sequence [Sales].[Second]", 2},
      {13, "", true, "Create Sequence [dbo].[second]", 3},
      {0, "SECOND", true, "Create Sequence [Sales].[Second]", 2},  // the first of that name
      {0, "NoDef", false, "", 4},
      {99, "", false, "", 4},
  };
  for (const Case& k : cases) {
    // A new engine for each case keeps the statements and counts of one preview out of the next.
    Engine e;
    ObjectScript r = WriteSequences(OpenedDatabase(e.files), &e.target, k.id, k.name);
    EXPECT_EQ(r.found, k.found) << k.id << k.name;
    // Searching backwards from position 0 makes this a test of the prefix.
    EXPECT_EQ(r.text.rfind(k.start, 0), 0u) << k.id << k.name;
    EXPECT_TRUE(e.conn->statements.empty());
    EXPECT_EQ(e.rep.lastRecordCount, k.counted) << k.id << k.name;
  }
}

TEST(SequencesSynonymsTest, SynonymWriterSavesAndPreviews) {
  Engine e;
  StructSynonym s;
  s.m_nObjectId = 40;
  s.m_strName = "Cust";
  s.m_nSchemaId = 9;  // not a known schema
  // Schema 9 is not in the list, so the name has one part in preview and save alike. The preview
  // runs first, so that the empty statement list proves it sent nothing.
  e.files.catalog().m_listSynonyms = {s};
  e.files.catalog().m_listSynonymDefs = {{0, 40, "[Sales].[dbo].[Customer]"}};
  EXPECT_EQ(WriteSynonyms(OpenedDatabase(e.files), &e.target, 40).text, "Create Synonym [Cust] For [Sales].[dbo].[Customer]");
  EXPECT_TRUE(e.conn->statements.empty());
  WriteSynonyms(OpenedDatabase(e.files), &e.target);
  ASSERT_EQ(e.conn->statements.size(), 1u);
  EXPECT_EQ(e.conn->statements[0].sql, "Create Synonym [Cust] For [Sales].[dbo].[Customer]");
}

TEST(SequencesSynonymsTest, ReadFromTheirRowsAndWrittenInFull) {
  using fixture::Bytes;
  fixture::CatalogFixture2005 f(706);
  f.Add(&SystemTablePages::schemas, fixture::SchemaRow(1, "dbo"));
  // The status 0x200 and the 30 come back as "Cache 30" in the statement.
  f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(20, 1, "SO", "Big", 0, 0x200, 30, true));
  f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(21, 1, "SN", "Cust", 0, 0, 0, true));
  // decimal(38,0): start 1, increment 1, minimum -(10^38 - 1), maximum 10^38 - 1.
  const uint64_t low = 0x098a223fffffffffULL, high = 0x4b3b4ca85a86c47aULL;
  // Four values of 20 bytes each, in the order start, increment, minimum, maximum: three zero
  // bytes, a sign byte, then the low and the high half. Sign byte 0 makes the minimum negative; 1
  // stands for a positive value.
  std::string area = Bytes().Zeros(3).U8(1).U64(1).U64(0).str() + Bytes().Zeros(3).U8(1).U64(1).U64(0).str() +
                     Bytes().Zeros(3).U8(0).U64(low).U64(high).str() + Bytes().Zeros(3).U8(1).U64(low).U64(high).str();
  f.Add(&SystemTablePages::moduleTexts, fixture::SequenceRow(20, 106, 38, 0, area));
  f.Add(&SystemTablePages::moduleTexts, fixture::SynonymRow(21, "[srv].[Sales].[dbo].[Customer]"));
  CatalogRead& e = f.Open();
  e.ReadCatalogObjects2005();
  // The definitions were added as module text rows, so both reading steps must come before the
  // writers, which see only the catalog's lists.
  e.AssembleModuleTexts();
  // 10^38 - 1 is 38 nines, the largest magnitude of decimal(38,0). It fills both halves, so losing
  // or swapping one would change the digits.
  const std::string nines(38, '9');
  // The target may be null here because a preview never uses it.
  EXPECT_EQ(WriteSequences(e.opened(), nullptr, 20).text, "Create Sequence [dbo].[Big] As decimal(38,0) Start With 1 Increment By 1 "
                                        "Minvalue -" + nines + " Maxvalue " + nines + " No Cycle Cache 30");
  EXPECT_EQ(WriteSynonyms(e.opened(), nullptr, 21).text, "Create Synonym [dbo].[Cust] For [srv].[Sales].[dbo].[Customer]");
}

}  // namespace
}  // namespace mq
