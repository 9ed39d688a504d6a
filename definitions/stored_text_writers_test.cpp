/*
 * Tests the stored-text writers from the inside out. Tables of cases first check the decoding of
 * text and the functions that build one statement or setting. Two fixtures, one for each catalog
 * generation, then lay rows on definition-text pages built in memory. Rows must be added before
 * the database is opened, and the catalog lists are filled by hand after that. The writers run
 * against a recording connection in place of a server, and the statements sent, the failure files,
 * the log and the counters are compared with exact expectations.
 */
#include "definitions/stored_text_writers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "definitions/definition_texts.h"
#include "definitions/definition_writer.h"
#include "engine/catalog_read/catalog_2000.h"
#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "platform/file_reader.h"
#include "tests/fixture/row_pages.h"
#include "tests/fixture/system_rows_2000.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/recording_engine.h"
#include "writer/save_target.h"
#include "writer/statement_runner.h"

namespace mq {
namespace {

using E = CatalogRead;
using fixture::Bytes;
using fixture::ModuleTextRow;
using fixture::Utf16Le;

// Given here as UTF-8, the encoding of decoded texts. The rows below store the same letter as the
// UTF-16 unit 0x0416 or, in code page 1251, as the byte 0xC6.
const std::string kZhe = "\xD0\x96";  // U+0416

// Binary mode keeps the line ends as they were written. A file that does not exist reads as an
// empty string, so a comparison with "" also holds when no file was created.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A failure record as it lies in the file.
std::string Record(const std::string& text) {
  // The text stands between two runs of four "\n\r" pairs, in that byte order, and a rule of 135
  // "=" ends the record. Nothing follows the rule, so several records are compared by plain
  // concatenation.
  return "\n\r\n\r\n\r\n\r" + text + "\n\r\n\r\n\r\n\r" + std::string(135, '=');
}

TEST(DecodeStoredTextTest, FormAndCodePage) {
  using F = DefinitionTextForm;
  struct Case {
    // Texts with a NUL inside are built with an explicit length, because construction from a bare
    // literal would stop at the first NUL.
    std::string bytes;
    // With -1 the bytes decide: "AB" is taken as 8-bit, "A\0B\0" as UTF-16, and empty input counts
    // as UTF-16. With 2 the row itself says 8-bit, and the three bytes of "A\0B" stay as they are.
    int form;
    // Matters for 8-bit text: 0xC6 turns into U+0416 under 1251, while the UTF-16 case reaches the
    // same letter under 1252.
    uint32_t codePage;
    std::string text;
    F decoded;
  } cases[] = {
      {"AB", -1, 1252, "AB", F::kInRow8Bit},
      {std::string("A\0B\0", 4), -1, 1252, "AB", F::kInRowUtf16},
      {std::string("A\0B\0\0\0C\0", 8), -1, 1252, std::string("AB\0C", 4), F::kInRowUtf16},  // the NUL kept
      {"\xE9", -1, 1252, "\xC3\xA9", F::kInRow8Bit},
      {"\xC6", -1, 1251, kZhe, F::kInRow8Bit},  // the database's code page, not a fixed one
      {std::string("\x16\x04x\0", 4), -1, 1252, kZhe + "x", F::kInRowUtf16},
      {std::string("A\0B", 3), 2, 1252, std::string("A\0B", 3), F::kInRow8Bit},  // the row says 8-bit; the NUL kept
      {"", -1, 1252, "", F::kInRowUtf16},
  };
  for (const Case& c : cases) {
    DecodedText d = DecodeStoredText(ByteView(c.bytes), c.form, c.codePage);
    EXPECT_EQ(d.text, c.text) << c.bytes;
    EXPECT_EQ(d.form, c.decoded) << c.bytes;
  }
}

TEST(CheckConstraintStatementTest, StatusFormAndCatalog) {
  using F = DefinitionTextForm;
  // In the 2005 catalog the table name already carries the schema, and the schema is given again
  // by itself, so that "dbo.T" can be split into [dbo].[T]. The older table has no schema and
  // comes out as [T].
  StructTable t2005;
  t2005.m_strTableName = "dbo.T";
  t2005.m_strSchemaName = "dbo";
  StructTable t2000;
  t2000.m_strTableName = "T";
  // The stored text brings its own parentheses, and the statement adds another pair around them.
  const std::string d = "([a]>(0))";
  struct Case {
    // The value counts as a whole and not bit by bit. In the 2005 catalog 4 gives WITH NOCHECK and
    // 8 adds nothing, yet 12 gives WITH CHECK with NOT FOR REPLICATION. The older catalog reads
    // the same numbers its own way: 5 adds nothing there, while 9 disables the constraint.
    uint8_t status;
    bool sql2005;
    // For 2005 the form decides the spacing. In-row 8-bit gives "(text) ", in-row UTF-16 gives "(
    // text )" with no blank after it, and a large value gives "(text) " again. The disabling
    // statement has two blanks after ALTER TABLE for the in-row forms and one for the large value.
    // The cases compare these blanks exactly.
    F form;
    std::string statement;
  } cases[] = {
      {0, true, F::kInRowUtf16, "ALTER TABLE [dbo].[T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK ( ([a]>(0)) )"},
      {5, true, F::kInRow8Bit,
       "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [CK_a] CHECK (([a]>(0))) "
       "ALTER TABLE  [dbo].[T] NOCHECK CONSTRAINT [CK_a] "},
      // Disabled stays disabled in the UTF-16 and large-value forms too.
      {5, true, F::kInRowUtf16,
       "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [CK_a] CHECK ( ([a]>(0)) )"
       "ALTER TABLE  [dbo].[T] NOCHECK CONSTRAINT [CK_a] "},
      {5, true, F::kLargeValue,
       "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [CK_a] CHECK (([a]>(0))) "
       "ALTER TABLE [dbo].[T] NOCHECK CONSTRAINT [CK_a] "},
      {4, true, F::kInRow8Bit, "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [CK_a] CHECK (([a]>(0))) "},
      {6, true, F::kInRow8Bit,
       "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [CK_a] CHECK NOT FOR REPLICATION (([a]>(0))) "},
      {6, true, F::kInRowUtf16,
       "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [CK_a] CHECK NOT for replication ( ([a]>(0)) )"},
      {7, true, F::kLargeValue,
       "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [CK_a] CHECK NOT for replication (([a]>(0))) "
       "ALTER TABLE [dbo].[T] NOCHECK CONSTRAINT [CK_a] "},
      {8, true, F::kInRow8Bit, "ALTER TABLE [dbo].[T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK (([a]>(0))) "},
      {9, true, F::kInRow8Bit,
       "ALTER TABLE [dbo].[T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK (([a]>(0))) "
       "ALTER TABLE  [dbo].[T] NOCHECK CONSTRAINT [CK_a] "},
      {12, true, F::kInRow8Bit,
       "ALTER TABLE [dbo].[T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK NOT FOR REPLICATION (([a]>(0))) "},
      {13, true, F::kInRow8Bit,
       "ALTER TABLE [dbo].[T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK NOT FOR REPLICATION (([a]>(0))) "
       "ALTER TABLE  [dbo].[T] NOCHECK CONSTRAINT [CK_a] "},
      {0x20, true, F::kInRow8Bit, "ALTER TABLE [dbo].[T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK (([a]>(0))) "},
      // 7.0/2000: the same status values mean other things; either decoding, one form.
      {4, false, F::kInRow8Bit, "ALTER TABLE [T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK ( ([a]>(0)) )"},
      {5, false, F::kInRowUtf16, "ALTER TABLE [T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK ( ([a]>(0)) )"},
      {6, false, F::kInRow8Bit, "ALTER TABLE [T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK ( ([a]>(0)) )"},
      {7, false, F::kInRow8Bit,
       "ALTER TABLE [T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK NOT for replication ( ([a]>(0)) )"
       "ALTER TABLE [T] NOCHECK CONSTRAINT [CK_a] "},
      {8, false, F::kInRowUtf16, "ALTER TABLE [T] WITH NOCHECK ADD CONSTRAINT [CK_a] CHECK ( ([a]>(0)) )"},
      {9, false, F::kInRow8Bit,
       "ALTER TABLE [T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK ( ([a]>(0)) )ALTER TABLE [T] NOCHECK CONSTRAINT [CK_a] "},
      {12, false, F::kInRow8Bit,
       "ALTER TABLE [T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK NOT for replication ( ([a]>(0)) )"},
      {13, false, F::kInRowUtf16,
       "ALTER TABLE [T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK NOT for replication ( ([a]>(0)) )"
       "ALTER TABLE [T] NOCHECK CONSTRAINT [CK_a] "},
  };
  for (const Case& c : cases) {
    // The table is passed in directly and there is no catalog to search here, so the ids 5 and 1
    // play no part in the expected text.
    structCheckCons check{"CK_a", 5, 1, c.status};
    EXPECT_EQ(CheckConstraintStatement(check, c.sql2005 ? t2005 : t2000, d, c.form, c.sql2005), c.statement)
        << int(c.status) << " " << c.sql2005 << " " << int(c.form);
  }
}

TEST(CheckConstraintStatementTest, NamesAreBracketedWithTheirBracketsDoubled) {
  StructTable dotted;  // a 7.0/2000 table name is one name, dots included
  dotted.m_strTableName = "s.a]b";
  // Status 7 disables the constraint in both catalogs, so the name is checked in the adding and in
  // the disabling statement. The closing bracket is doubled, but the apostrophe stays single, as
  // these names do not stand inside a string literal.
  structCheckCons check{"CK']x", 5, 1, 7};
  EXPECT_EQ(CheckConstraintStatement(check, dotted, "(1=1)", DefinitionTextForm::kInRow8Bit, false),
            "ALTER TABLE [s.a]]b] WITH CHECK ADD CONSTRAINT [CK']]x] CHECK NOT for replication ( (1=1) )"
            "ALTER TABLE [s.a]]b] NOCHECK CONSTRAINT [CK']]x] ");
  StructTable schema;
  // The schema has a dot of its own, so the split has to follow the schema name and not the first
  // dot: "my.schema.T]" gives [my.schema].[T]]].
  schema.m_strTableName = "my.schema.T]";
  schema.m_strSchemaName = "my.schema";
  EXPECT_EQ(CheckConstraintStatement(check, schema, "(1=1)", DefinitionTextForm::kInRow8Bit, true),
            "ALTER TABLE [my.schema].[T]]] WITH NOCHECK ADD CONSTRAINT [CK']]x] CHECK NOT FOR REPLICATION ((1=1)) "
            "ALTER TABLE  [my.schema].[T]]] NOCHECK CONSTRAINT [CK']]x] ");
}

TEST(TriggerSettingsTest, StatusByteAsAWholeInEachColumn) {
  struct Case {
    // Looked up as a whole value. In either column 0 turns both settings OFF, and a value that
    // belongs to the other column, such as 0x04 with sql2000 or 0x20 without it, turns both ON.
    uint8_t status;
    // Selects the column. With it, 0x20 is ANSI_NULLS alone, 0x40 is Quoted_identifier alone and
    // 0x60 is both. Without it, 0x04, 0x08 and 0x0C take those three roles.
    bool sql2000;
    // Held as std::string so that EXPECT_EQ compares characters. The fields of TriggerSettings are
    // const char*, and two such pointers would be compared by address.
    std::string ansi, quoted;
  } cases[] = {
      {0, true, "Set ANSI_NULLS OFF", " Set Quoted_identifier OFF"},
      {0, false, "Set ANSI_NULLS OFF", " Set Quoted_identifier OFF"},
      {0x20, true, "Set ANSI_NULLS ON", " Set Quoted_identifier OFF"},
      {0x20, false, "Set ANSI_NULLS ON", " Set Quoted_identifier ON"},
      {0x40, true, "Set ANSI_NULLS OFF", " Set Quoted_identifier ON"},
      {0x40, false, "Set ANSI_NULLS ON", " Set Quoted_identifier ON"},
      {0x04, true, "Set ANSI_NULLS ON", " Set Quoted_identifier ON"},
      {0x04, false, "Set ANSI_NULLS ON", " Set Quoted_identifier OFF"},
      {0x08, true, "Set ANSI_NULLS ON", " Set Quoted_identifier ON"},
      {0x08, false, "Set ANSI_NULLS OFF", " Set Quoted_identifier ON"},
      {0x60, true, "Set ANSI_NULLS ON", " Set Quoted_identifier ON"},
      {0x0C, false, "Set ANSI_NULLS ON", " Set Quoted_identifier ON"},
  };
  for (const Case& c : cases) {
    TriggerSettings s = TriggerSettingsOf(c.status, c.sql2000);
    EXPECT_EQ(s.ansiNulls, c.ansi) << int(c.status) << c.sql2000;
    EXPECT_EQ(s.quotedIdentifier, c.quoted) << int(c.status) << c.sql2000;
  }
}

// A 2005-or-later database whose definition-text pages hold the rows added; the
// catalog lists are set by the test.
class Writers2005Test : public ::testing::Test {
 protected:
  // Goes through engine, so it can be called only after the test has opened the database. The full
  // name it stores, such as "dbo.T", is also how the columns of defaults and rules refer to their
  // table.
  void AddTable(int32_t id, const std::string& schema, const std::string& name) {
    StructTable& t = engine->opened().catalog.AddTable();
    t.m_nTableId = id;
    t.m_strSchemaName = schema;
    t.m_strTableName = schema + "." + name;
  }
  // Needed before a writer is called with the target. The failure files then land in the temporary
  // folder, where the tests read them back.
  RecordingConnection* StartSave() {
    RecordingConnection* raw = fixture::ConnectRecording(target);
    target.outputFolder = dir.path();
    return raw;
  }
  // A large-value page of 8-bit or UTF-16 data records; returns its page id.
  uint32_t LobPage(const std::vector<std::string>& records) {
    uint32_t page = f.AllocatePage();
    fixture::PageBuilder lob(page);
    lob.TypeWord(0x0301);
    for (const auto& r : records) lob.AddRecord(fixture::LobData(r));
    f.SetPage(page, lob.Build());
    return page;
  }

  std::vector<std::string> e_log() const { return f.rep.LogText(); }

  // Declared before target, which is built on its reporter. Rows have to be added to it before
  // Open.
  fixture::CatalogFixture2005 f;
  // Null until the test stores the result of f.Open() here.
  E* engine = nullptr;
  SaveTarget target{f.rep, "Recovered_test"};
  fixture::TempDir dir;
};

TEST_F(Writers2005Test, CheckStatementsJoinRowsAndKeepTheirForm) {
  // Slots 0 and 1 hold the two halves of CK_b, and slot 2 holds CK_c. The page has no slot 9, and
  // that is what breaks the chain of CK_e.
  uint32_t lob = LobPage({Utf16Le("([b] IN (1,"), Utf16Le(" 2))"), "([c]<>'x')"});
  // CK_a in two rows, stored out of order (8-bit); CK_b a UTF-16 large value of two
  // records, disabled; CK_c an 8-bit large value; CK_d has no table; CK_e's chain is broken.
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 500, 0, 1, 2, "(0))"));
  // No catalog list names object 999, so this text yields no statement, although its row still
  // counts among the seven.
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 999, 0, 0, 2, "not a constraint"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 501, 0, 0, 0, fixture::TextRoot({{lob, 1, 0}, {lob, 1, 1}}), true));
  // The fourth argument is the place within the object's text. This row has 0 and goes before the
  // earlier row with 1, so "([a]>" and "(0))" join to "([a]>(0))".
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 500, 0, 0, 2, "([a]>"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 502, 0, 0, 2, fixture::TextRoot({{lob, 1, 2}}), true));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 503, 0, 0, 2, "(1=1)"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 504, 0, 0, 0, fixture::TextRoot({{lob, 1, 9}}), true));
  engine = &f.Open();
  AddTable(100, "dbo", "T");
  // The values are name, object id, table id and status. Status 5 makes CK_b WITH NOCHECK and
  // disabled, while 8 leaves CK_c as plain as 0 leaves CK_a.
  engine->opened().catalog.m_arrCheckConstraints = {{"CK_a", 500, 100, 0}, {"CK_b", 501, 100, 5}, {"CK_c", 502, 100, 8},
                                   {"CK_d", 503, 77, 0}, {"CK_e", 504, 100, 0}};
  ScanStatements composed;
  WriteCheckConstraints(engine->opened(), composed);
  // The order is that of the first row of each object. CK_a leads, although its other row lies
  // behind that of CK_b.
  std::vector<std::string> want = {
      "ALTER TABLE [dbo].[T] WITH CHECK ADD CONSTRAINT [CK_a] CHECK (([a]>(0))) ",
      "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [CK_b] CHECK (([b] IN (1, 2))) "
      "ALTER TABLE [dbo].[T] NOCHECK CONSTRAINT [CK_b] ",
      "ALTER TABLE [dbo].[T] WITH CHECK ADD CONSTRAINT [CK_c] CHECK (([c]<>'x')) ",
  };
  EXPECT_EQ(composed.checks[100].statements, want);
  EXPECT_EQ(engine->files().damageReports(), 2);  // CK_d's table, CK_e's chain
  EXPECT_EQ(f.rep.lastRecordCount, 7);  // every live row, whoever owns it

  // A preview finds the joined statement by id or by name and appends nothing.
  PreviewResult byId = PreviewDefinition(engine->opened(), ObjectKind::kConstraints, {500, "CK_a"});
  EXPECT_EQ(byId.text, want[0]);
  // Id 0 falls back to the name, compared without regard to case, so "ck_B" finds CK_b.
  PreviewResult byName = PreviewDefinition(engine->opened(), ObjectKind::kConstraints, {0, "ck_B"});
  EXPECT_EQ(byName.text, want[1]);
  PreviewResult broken = PreviewDefinition(engine->opened(), ObjectKind::kConstraints, {504, "CK_e"});
  EXPECT_FALSE(broken.found);
  EXPECT_EQ(composed.checks[100].statements.size(), 3u);
}

// Defaults, rules, their bindings and triggers of one save, with the server refusing
// every statement that holds U+0416, the constraint DF_T_c2, a binding of column c'3
// and the type MoneyT: what is sent, and the three failure files byte for byte.
TEST_F(Writers2005Test, SaveSendsEachObjectOnceAndKeepsEveryRefusal) {
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 600, 0, 0, 2, "create default Zero as 0"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 601, 0, 0, 2, "((1))"));
  // The fifth argument is 0 for this UTF-16 text, where the 8-bit rows around it have 2. The
  // letter at the end makes the server refuse the statement.
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 602, 0, 0, 0, Utf16Le("create default Bad as ") +
                                                                    Bytes().U16(0x0416).str()));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 700, 0, 0, 2, "create rule Positive as @v > 0"));
  f.Add(&SystemTablePages::moduleTexts,
        ModuleTextRow(1, 701, 0, 0, 0, Utf16Le("create rule BadRule as @v <> '") + Bytes().U16(0x0416).str() +
                                           Utf16Le("'")));
  // The end of the trigger's text, stored ahead of its beginning. Joined in order, the text ends
  // in "--" and this letter, which gets it refused.
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 800, 0, 1, 0, Bytes().U16(0x0416).str()));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 800, 0, 0, 0, Utf16Le("create trigger trg on T for insert as --")));
  // Same object id, but the third argument is 1 instead of 0. This text must stay out of the
  // trigger, and the expected statement does not contain it.
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 800, 1, 0, 0, Utf16Le("not the trigger's text")));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 801, 0, 0, 2, "create trigger trg2 on T for delete as return"));
  engine = &f.Open();
  AddTable(100, "dbo", "T");
  // The name needs two escapes at once. Inside the quoted argument of sp_bindrule the bracket is
  // doubled for the identifier and the apostrophe for the literal, which gives [O]]''x].
  AddTable(101, "dbo", "O]'x");
  StructDefault zero{"Zero", 600, 1, 0, 0, 0, {{"dbo.T", "c1", 600}}};
  // Carries the id of table 100, and is written as a constraint with ALTER TABLE. Zero and Bad
  // have 0 in that place and are default objects, created from their own text and then bound to
  // columns.
  StructDefault column{"DF_T_c2", 601, 1, 100, 0, 2, {{"dbo.T", "c2", 601}}};
  StructDefault bad{"Bad", 602, 1, 0, 0, 0, {}};
  engine->opened().catalog.m_listDefaults = {zero, column, bad};
  engine->opened().catalog.m_listRules = {{"Positive", 700, {{"dbo.T", "c1"}, {"dbo.O]'x", "c'3"}}}, {"BadRule", 701, {{"dbo.T", "c1"}}}};
  // Status 0x20 turns both settings ON in this catalog and 0 turns both OFF, so the settings sent
  // show which trigger they belong to.
  engine->opened().catalog.m_listTriggers = {{"trg", 800, 100, 0x20}, {"trg2", 801, 100, 0}};
  // The last two numbers are the object ids of the type's default and rule: 600 is Zero and 700 is
  // Positive.
  engine->opened().catalog.m_listUserTypes = {{"MoneyT", 257, 1, 600, 700}};
  RecordingConnection* c = StartSave();
  // Matched against the statement as sent, which is why the column c'3 appears with its apostrophe
  // doubled.
  c->failWhenContains = {kZhe, "DF_T_c2", "c''3", "MoneyT"};

  WriterRequest save(&target);
  WriteRules(engine->opened(), save);
  WriteDefaults(engine->opened(), save);
  WriteTableDefaults(engine->opened(), save);
  // Has to follow the writers of rules and defaults, since a binding names an object that must
  // already exist on the server.
  BindDefaultsAndRules(engine->opened(), target);
  WriteTriggers(engine->opened(), save);

  const std::string badDefault = "create default Bad as " + kZhe;
  const std::string badRule = "create rule BadRule as @v <> '" + kZhe + "'";
  const std::string trigger = "create trigger trg on T for insert as --" + kZhe;
  // The refused default is still followed by SET QUOTED_IDENTIFIER ON, so the OFF does not carry
  // over to the statements after it. Likewise the refused binding of c'3 does not keep the next
  // rule from being sent.
  std::vector<std::string> want = {
      "create rule Positive as @v > 0",
      "EXEC sp_bindrule'[Positive]','[dbo].[T].[c1]'",
      "EXEC sp_bindrule'[Positive]','[dbo].[O]]''x].[c''3]'",
      badRule,  // refused: its column is not bound
      "SET QUOTED_IDENTIFIER OFF", "create default Zero as 0", "SET QUOTED_IDENTIFIER ON",
      "SET QUOTED_IDENTIFIER OFF", badDefault, "SET QUOTED_IDENTIFIER ON",
      "exec sp_bindefault '[Zero]','[dbo].[T].[c1]'",
      "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [DF_T_c2] default ((1)) For [c2]",
      "EXEC sp_bindefault'[Zero]','[MoneyT]'",
      "EXEC sp_bindrule'[Positive]','[MoneyT]'",
      "Set ANSI_NULLS ON", " Set Quoted_identifier ON", trigger,
      "Set ANSI_NULLS OFF", " Set Quoted_identifier OFF", "create trigger trg2 on T for delete as return",
      // The refused trigger once more, after the others, with its settings.
      "Set ANSI_NULLS ON", " Set Quoted_identifier ON", trigger,
  };
  EXPECT_EQ(fixture::SentTexts(*c), want);
  // Records lie in the order of the refusals. The binding of MoneyT comes last because
  // BindDefaultsAndRules runs after WriteRules and appends to the file that WriteRules created.
  EXPECT_EQ(ReadFile(dir.File(kRulesFailureFile)),
            Record("EXEC sp_bindrule'[Positive]','[dbo].[O]]''x].[c''3]'") + Record(badRule) +
                Record("EXEC sp_bindrule'[Positive]','[MoneyT]'"));
  EXPECT_EQ(ReadFile(dir.File(kDefaultsFailureFile)),
            Record(badDefault) + Record("ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [DF_T_c2] default ((1)) For [c2]") +
                Record("EXEC sp_bindefault'[Zero]','[MoneyT]'"));
  // The trigger was refused twice, at its first attempt and at the repeat, but it is recorded
  // once.
  EXPECT_EQ(ReadFile(dir.File(kTriggersFailureFile)), Record(trigger));
}

// Stored texts that would carry statements of their own: none is sent, each is logged
// and counted as refused by the recovery and kept, with the reason, in its kind's
// failure file; the objects around them are sent as before.
TEST_F(Writers2005Test, TextsWithStatementsOfTheirOwnAreNotSent) {
  // The semicolon ends the statement after the value 0, and a second statement begins at offset
  // 23, counted from 0.
  const std::string defaultText = "create default D as 0; DROP TABLE [dbo].[T]";
  // This text is placed after "default" in an ALTER TABLE statement. Its own For [c2] would end
  // the clause, the SELECT would run as a second statement, and the "--" would hide the ending
  // that the writer adds.
  const std::string constraintText = "(0) For [c2] SELECT 7 AS qq --";
  // "@v > 0" is already a complete condition, so after it only an operator could continue the
  // rule. EXEC at offset 24 is none.
  const std::string ruleText = "create rule R as @v > 0 EXEC sp_who";
  // Holds a complete CREATE TRIGGER, but not at its start. The test is on the beginning of the
  // text, so the SELECT in front is enough for a refusal.
  const std::string triggerText = "SELECT 7 AS qq create trigger trg on T for insert as return";
  // The parenthesis opened at offset 0 is closed at 4, and the one at 5 would close the
  // parenthesis that the CHECK clause puts around the text.
  const std::string checkText = "(1=1));SELECT 7 AS qq--";
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 600, 0, 0, 2, defaultText));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 601, 0, 0, 2, constraintText));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 602, 0, 0, 2, "((1))"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 700, 0, 0, 2, ruleText));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 800, 0, 0, 2, triggerText));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 801, 0, 0, 2, "create trigger trg2 on T for delete as return"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 900, 0, 0, 2, checkText));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 901, 0, 0, 2, "([a]>(0))"));
  engine = &f.Open();
  AddTable(100, "dbo", "T");
  // The two constraints differ in their stored text, not in kind: "((1))" for c3 is sent while the
  // text for c2 is refused, which shows that one refusal does not stop the next object.
  engine->opened().catalog.m_listDefaults = {{"D", 600, 1, 0, 0, 0, {{"dbo.T", "c1", 600}}},
                            {"DF_T_c2", 601, 1, 100, 0, 2, {{"dbo.T", "c2", 601}}},
                            {"DF_T_c3", 602, 1, 100, 0, 2, {{"dbo.T", "c3", 602}}}};
  engine->opened().catalog.m_listRules = {{"R", 700, {{"dbo.T", "c1"}}}};
  engine->opened().catalog.m_listTriggers = {{"trg", 800, 100, 0x20}, {"trg2", 801, 100, 0}};
  engine->opened().catalog.m_arrCheckConstraints = {{"CK_bad", 900, 100, 0}, {"CK_good", 901, 100, 0}};
  ScanStatements composed;
  WriteCheckConstraints(engine->opened(), composed);  // at scan time
  RecordingConnection* c = StartSave();
  // CHECK statements go only to tables created in this save. No CREATE TABLE is sent in this test,
  // so the table is marked by hand. Without this line CK_good would not be sent either.
  target.tally.TableCreated(100);

  WriterRequest save(&target);
  WriteRules(engine->opened(), save);
  WriteDefaults(engine->opened(), save);
  WriteTableDefaults(engine->opened(), save);
  ExecuteCheckConstraints(engine->opened(), composed, target);
  WriteTriggers(engine->opened(), save);

  // The refused rule leaves no binding behind, unlike the refused default. The refused trigger
  // sends no settings and is not tried again, as a trigger rejected by the server would be.
  std::vector<std::string> want = {
      "exec sp_bindefault '[D]','[dbo].[T].[c1]'",  // the binding names the default only
      "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [DF_T_c3] default ((1)) For [c3]",
      "ALTER TABLE [dbo].[T] WITH CHECK ADD CONSTRAINT [CK_good] CHECK (([a]>(0))) ",
      "Set ANSI_NULLS OFF", " Set Quoted_identifier OFF", "create trigger trg2 on T for delete as return",
  };
  EXPECT_EQ(fixture::SentTexts(*c), want);
  // One for each bad text: the rule, the default, the default constraint, the CHECK constraint and
  // the trigger.
  EXPECT_EQ(target.tally.statementsRefused, 5);
  // Builds the expected record of a text that was held back. A line that is itself an SQL comment
  // names the object and the reason, and the stored text follows unchanged after "\r\n", all in
  // the usual frame.
  auto entry = [](const std::string& what, const std::string& why, const std::string& text) {
    return Record("-- Not sent by the recovery: " + what + ": " + why + "\r\n" + text);
  };
  EXPECT_EQ(ReadFile(dir.File(kRulesFailureFile)),
            entry("Rule R", "\"EXEC\" where an operator belongs at offset 24", ruleText));
  EXPECT_EQ(ReadFile(dir.File(kDefaultsFailureFile)),
            entry("Default D", "\"DROP\" after the end of the statement at offset 23", defaultText) +
                entry("default constraint [DF_T_c2] of table [dbo].[T]",
                      "\"For\" where an operator belongs at offset 4", constraintText));
  EXPECT_EQ(ReadFile(dir.File(kTriggersFailureFile)),
            entry("Trigger trg", "its text does not begin with CREATE TRIGGER", triggerText));
  const auto log = e_log();
  // The log is searched for lines regardless of their order. The last two lines belong to CK_bad,
  // whose reason and text are looked for here because the three files read above do not hold them.
  for (const char* line : {"Not saved : Rule R", "Not saved : Default D",
                           "Not saved : default constraint [DF_T_c2] of table [dbo].[T]",
                           "Not saved : CHECK constraint [CK_bad] of table [dbo].[T]", "Not saved : Trigger trg",
                           "Refused by the recovery : a \")\" that closes more than was opened at offset 5",
                           "Stored text : (1=1));SELECT 7 AS qq--"})
    EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line;
}

TEST_F(Writers2005Test, PreviewsOfEachKind) {
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 600, 0, 0, 2, "create default Zero as 0"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 601, 0, 0, 2, "((1))"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 700, 0, 0, 2, "create rule Positive as @v > 0"));
  f.Add(&SystemTablePages::moduleTexts, ModuleTextRow(1, 800, 0, 0, 2, "create trigger trg on T for insert as return"));
  engine = &f.Open();
  AddTable(100, "dbo", "T");
  // Zero is bound to two columns, and its preview has to show both bindings as one script, joined
  // by "\r\n".
  engine->opened().catalog.m_listDefaults = {{"Zero", 600, 1, 0, 0, 0, {{"dbo.T", "c1", 600}, {"dbo.T", "c3", 600}}},
                            {"DF_T_c2", 601, 1, 100, 0, 2, {{"dbo.T", "c2", 601}}}};
  engine->opened().catalog.m_listRules = {{"Positive", 700, {{"dbo.T", "c1"}}}};
  engine->opened().catalog.m_listTriggers = {{"trg", 800, 100, 0x20}};
  // The kind takes part in the lookup: id 601 is not found as a default object but is found as a
  // table default. Where nothing is found, the text is the name that was asked for.
  struct Case {
    ObjectKind kind;
    DefinitionSelection sel;
    bool found;
    std::string text;
  } cases[] = {
      {ObjectKind::kDefaults, {600, "Zero"}, true, "create default Zero as 0"},
      {ObjectKind::kDefaults, {601, "DF_T_c2"}, false, "DF_T_c2"},  // a constraint is no default object
      {ObjectKind::kTableDefaults, {601, "DF_T_c2"}, true,
       "ALTER TABLE [dbo].[T] WITH NOCHECK ADD CONSTRAINT [DF_T_c2] default ((1)) For [c2]"},
      {ObjectKind::kTableDefaults, {0, "zero"}, true,
       "exec sp_bindefault '[Zero]','[dbo].[T].[c1]'\r\nexec sp_bindefault '[Zero]','[dbo].[T].[c3]'"},
      {ObjectKind::kRules, {0, "POSITIVE"}, true, "create rule Positive as @v > 0"},
      {ObjectKind::kTriggers, {800, "trg"}, true, "create trigger trg on T for insert as return"},
      {ObjectKind::kTriggers, {0, "nothing"}, false, "nothing"},
  };
  for (const Case& k : cases) {
    PreviewResult p = PreviewDefinition(engine->opened(), k.kind, k.sel);
    EXPECT_EQ(p.found, k.found) << k.sel.name;
    EXPECT_EQ(p.text, k.text) << k.sel.name;
  }
  // A selection that matches nothing is an ordinary answer and must not count as damage.
  EXPECT_EQ(engine->files().damageReports(), 0);
}

// A 7.0/2000 database whose one definition-text page holds the rows given.
class Writers2000Test : public ::testing::Test {
 protected:
  // Builds the whole database file in memory, with the rows in the given order on page 20, and
  // adds two tables. The constraints, defaults, rules and triggers are left to the test.
  DatabaseFiles& Open(const std::vector<std::string>& rows) {
    fixture::DataFileBuilder file(1, 24);
    file.Versions(539, 539);
    fixture::PageBuilder page(20);
    page.ObjectId(6);
    for (const auto& r : rows) page.AddRecord(r);
    file.SetPage(20, page.Build());
    // Shared with the lambda below, so that the bytes live as long as the lambda does and not only
    // until Open returns.
    auto bytes = std::make_shared<std::string>(file.Build());
    app.m_arrDataFiles = {{1, "db.mdf", "db.mdf", 1, bytes->size()}};
    app.m_strFilePath = "db.mdf";
    // Version, collation and page list are filled in by hand, because no scan runs here to find
    // them.
    app.m_version.detectedSql2000 = true;
    app.m_nDatabaseCollationId = 0x3400D008;
    engine = std::make_unique<DatabaseFiles>(app, rep, [bytes](const std::string&, Status*) {
      return std::unique_ptr<FileReader>(new MemoryFileReader(*bytes));
    });
    // The place is a byte offset: page 20 of 8192 bytes each begins at 163840. The 1 is the number
    // of the file.
    engine->catalog().m_arrModuleTextPages = {{20 * 8192, 1}};
    StructTable& t = engine->catalog().AddTable();
    t.m_nTableId = 100;
    t.m_strTableName = "T";
    StructTable& dotted = engine->catalog().AddTable();
    dotted.m_nTableId = 101;
    // In this catalog the dot is part of the name, so the table must come out as [a.b] and not as
    // [a].[b].
    dotted.m_strTableName = "a.b";
    return *engine;
  }
  // Sequences begin at 1 here, where the 2005 rows above begin at 0. The default status 2 is used
  // for 8-bit and UTF-16 texts alike, so the reader has to tell the two apart by their bytes.
  static std::string Text(int32_t id, uint16_t sequence, const std::string& bytes, uint16_t status = 2,
                          uint16_t number = 0) {
    fixture::CommentRow2000Fields s;
    s.objectId = id;
    s.number = number;
    s.sequence = sequence;
    s.status = status;
    s.text = bytes;
    return fixture::CommentRow2000(s);
  }

  AppState app;
  fixture::RecordingReporter rep;
  std::unique_ptr<DatabaseFiles> engine;
  SaveTarget target{rep, "Recovered_test"};
  fixture::TempDir dir;
};

TEST_F(Writers2000Test, ChecksRulesDefaultsAndTriggersOfTheOlderCatalog) {
  DatabaseFiles& e = Open({
      Text(500, 2, "0)"), Text(500, 1, "([a] > "),  // one CHECK in two rows, out of order
      Text(501, 1, Utf16Le("([b] <> 1)")),
      Text(601, 1, "(0)"),
      Text(700, 1, Utf16Le("create rule r1 as @v > 0")),
      Text(800, 1, Utf16Le("create trigger t1 on T for insert as return")),
      Text(801, 1, Utf16Le("\x01\x02"), 4),  // encrypted
  });
  // In this catalog status 8 means WITH NOCHECK, and 7 gives NOT for replication together with the
  // disabling statement.
  e.catalog().m_arrCheckConstraints = {{"CK_a", 500, 100, 8}, {"CK_b", 501, 101, 7}};
  e.catalog().m_listDefaults = {{"DF_T_c2", 601, 1, 100, 0, 0, {{"T", "c2", 601}}}};
  e.catalog().m_listRules = {{"r1", 700, {{"T", "c1"}, {"a.b", "c2"}}}};
  // The same 0x20 as in the 2005 tests, but read in the other column: ANSI_NULLS ON with
  // Quoted_identifier OFF.
  e.catalog().m_listTriggers = {{"t1", 800, 100, 0x20}, {"t2", 801, 100, 0x20}};
  ScanStatements composed;
  WriteCheckConstraints(OpenedDatabase(e), composed);
  EXPECT_EQ(composed.checks[100].statements,
            std::vector<std::string>{"ALTER TABLE [T] WITH NOCHECK ADD CONSTRAINT [CK_a] CHECK ( ([a] > 0) )"});
  EXPECT_EQ(composed.checks[101].statements,
            std::vector<std::string>{"ALTER TABLE [a.b] WITH CHECK ADD CONSTRAINT [CK_b] CHECK NOT for replication "
                                     "( ([b] <> 1) )ALTER TABLE [a.b] NOCHECK CONSTRAINT [CK_b] "});
  // The count covers the whole page, though only three of its rows belong to CHECK constraints.
  EXPECT_EQ(rep.lastRecordCount, 7);

  RecordingConnection* conn = fixture::ConnectRecording(target);
  target.outputFolder = dir.path();
  WriterRequest save(&target);
  WriteRules(OpenedDatabase(e), save);
  WriteDefaults(OpenedDatabase(e), save);  // a column default is no default object: nothing
  WriteTableDefaults(OpenedDatabase(e), save);
  WriteTriggers(OpenedDatabase(e), save);
  // The bindings have a blank before the first quote here, which those of the 2005 catalog do not
  // have.
  std::vector<std::string> want = {
      "create rule r1 as @v > 0",
      "EXEC sp_bindrule '[r1]','[T].[c1]'",
      "EXEC sp_bindrule '[r1]','[a.b].[c2]'",
      "ALTER TABLE [T] WITH NOCHECK ADD CONSTRAINT [DF_T_c2] default (0) For [c2]",
      "Set ANSI_NULLS ON", " Set Quoted_identifier OFF", "create trigger t1 on T for insert as return",
      "Set ANSI_NULLS ON", " Set Quoted_identifier OFF",  // the encrypted trigger: its settings only
  };
  EXPECT_EQ(fixture::SentTexts(*conn), want);
  EXPECT_TRUE(rep.LogContains("t2")) << "one log line for the encrypted trigger";
  // An encrypted trigger is logged but is not a refused statement, so the failure file has no
  // record of it.
  EXPECT_EQ(ReadFile(dir.File(kTriggersFailureFile)), "");
}

}  // namespace
}  // namespace mq
