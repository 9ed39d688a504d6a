/*
 * Checks how the stored pieces of views, functions and procedures become one text, and what the
 * writers do with it in a preview, a save and a scan. The fixture fills the catalog lists by hand
 * and shares one target, reporter and temporary folder, so a test can follow an object from its
 * pieces to the statement sent, the failure file, the log and the progress calls. What makes a run
 * a preview or a save is the request: a selection asks for a preview, a target without one for a
 * save. Failures are set up by telling the recording connection which texts to refuse.
 */
#include "definitions/module_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "definitions/output_folder.h"
#include "definitions/writer_frame.h"
#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_engine.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

using fixture::RecordingReporter;

// A missing file also reads as an empty string, so a comparison with "" shows that nothing was
// kept, not that a file exists.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Follows every refused text in a failure file, which separates the entries as batches.
const std::string kTrailer("\r\n\r\ngo\r\n\r\n\r\n");

// Pins the exact order of the exchange sort, including equal numbers. For {2 A, 2 B, 1 C} the
// first round swaps A with C and nothing moves after that, which gives CBA; a stable sort would
// give CAB. Replacing the sort by a library one would change such texts.
TEST(BuildModuleTextTest, JoinsChunksInExchangeSortOrder) {
  struct Chunk {
    uint16_t seq;
    const char* text;
  };
  struct Case {
    std::vector<Chunk> chunks;
    std::string joined;
  } cases[] = {
      {{{3, "3"}, {1, "1"}, {2, "2"}}, "123"},
      {{{2, "A"}, {1, "B"}, {1, "C"}}, "BCA"},  // not stable: equal numbers keep the swap's order
      {{{2, "A"}, {2, "B"}, {1, "C"}}, "CBA"},
      {{{0x8000, "hi"}, {0x7FFF, "lo"}}, "lohi"},  // unsigned numbers
      {{{5, "CREATE VIEW v AS SELE"}, {6, "CT 1"}}, "CREATE VIEW v AS SELECT 1"},
      {{{0, "only"}}, "only"},
      {{}, ""},
  };
  for (const Case& c : cases) {
    std::vector<StructModuleText> list;
    // Pieces of modules 99 and 8 lie before and between those of module 7, so the join must pick
    // by object id. In the empty case module 7 has no piece at all.
    list.push_back({99, 0, "other module"});
    for (const Chunk& ch : c.chunks) {
      list.push_back({7, ch.seq, ch.text});
      list.push_back({8, 0, "x"});
    }
    EXPECT_EQ(BuildModuleText(list, 7), c.joined);
  }
}

// An engine with two views, two functions and three procedures and their chunks.
class ModuleWriterTest : public ::testing::Test {
 protected:
  ModuleWriterTest() : files(app, rep) {
    files.catalog().m_listViews = {{"Invoices", 101, 1}, {"Order Subtotals", 102, 1}};
    files.catalog().m_listFunctions = {{"fnA", "dbo", 201}, {"fnB", "dbo", 202}};
    // Two names that differ only in case, for the tests that choose between a search by name and
    // one by id.
    files.catalog().m_listProcedures = {{"CustOrderHist", "dbo", 301}, {"custorderhist", "dbo", 302}, {"Proc3", "dbo", 303}};
    // The pieces of Invoices are listed in reverse, 2 before 1, so its text is right only after
    // sorting. Other tests reach into this list by position (0, 3 and 4), so new pieces belong at
    // the end.
    files.catalog().m_listModuleTexts = {
        {101, 2, "SELECT * FROM Orders"}, {101, 1, "CREATE VIEW Invoices AS "},
        {102, 1, "CREATE VIEW [Order Subtotals] AS SELECT 1"},
        {201, 1, "CREATE FUNCTION fnA() RETURNS int AS BEGIN RETURN 1 END"},
        {202, 1, "CREATE FUNCTION fnB() RETURNS int AS BEGIN RETURN 2 END"},
        {301, 1, "CREATE PROCEDURE CustOrderHist AS SELECT 1"},
        {302, 1, "CREATE PROCEDURE custorderhist AS SELECT 2"},
        {303, 1, "CREATE PROCEDURE Proc3 AS SELECT \xD0\x96"},
    };
  }

  // Gives the target a recording connection. Tests that leave this out run a save with no
  // connection at all.
  RecordingConnection* Connect() {
    return fixture::ConnectRecording(target);
  }
  // Sets the output folder and nothing else; neither a connection nor the failure files are
  // prepared here.
  void StartSave() { target.outputFolder = dir.path(); }
  std::vector<std::string> Sent(const RecordingConnection* c) const { return fixture::SentTexts(*c); }

  // The order of these members matters: files and target are constructed from app and rep, which
  // must therefore be declared before them.
  AppState app;
  RecordingReporter rep;
  DatabaseFiles files;
  SaveTarget target{rep, "Recovered_test"};
  fixture::TempDir dir;
};

TEST_F(ModuleWriterTest, PreviewFindsTheNamedModuleIgnoringAsciiCase) {
  RecordingConnection* conn = Connect();
  StartSave();  // even inside a save, a preview runs nothing and creates no file
  WriterRequest r(&target);
  // The selection turns the request into a preview although it also carries a save's target.
  r.selection.name = "INVOICES";
  WriteViews(OpenedDatabase(files), r);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.script, "CREATE VIEW Invoices AS SELECT * FROM Orders");
  EXPECT_TRUE(conn->statements.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File(kViewsFailureFile)));
  // Found at once: progress finished, no step counted, no memory report.
  using P = ProgressAction;
  std::vector<std::pair<P, int64_t>> expected = {{P::kStart, 2}, {P::kFinish, 0}};
  EXPECT_EQ(rep.progress, expected);
  EXPECT_EQ(rep.memoryUpdates, 0);
  EXPECT_EQ(rep.lastRecordCount, 0);
}

TEST_F(ModuleWriterTest, PreviewByNameTakesTheFirstOfNamesDifferingInCase) {
  WriterRequest r;
  // The name fits 301 and 302 once case is ignored. The first in the list wins, although 302
  // spells it exactly as asked.
  r.selection.name = "custorderhist";
  WriteStoredProcedures(OpenedDatabase(files), r);
  EXPECT_EQ(r.script, "CREATE PROCEDURE CustOrderHist AS SELECT 1");
}

TEST_F(ModuleWriterTest, PreviewByObjectIdTakesThatObject) {
  WriterRequest r;
  // The name alone would have ended at 301; the object id takes precedence.
  r.selection = {302, "custorderhist"};
  WriteStoredProcedures(OpenedDatabase(files), r);
  EXPECT_EQ(r.script, "CREATE PROCEDURE custorderhist AS SELECT 2");
}

TEST_F(ModuleWriterTest, PreviewOfAnUnknownNameFindsNothing) {
  WriterRequest r;
  // The two names are the same word with an upper-case and a lower-case accented letter (bytes C3
  // 89 and C3 A9). Only ASCII letters are folded, so they do not match.
  r.selection.name = "\xC3\x89TAT";
  files.catalog().m_listViews.push_back({"\xC3\xA9tat", 103, 1});
  WriteViews(OpenedDatabase(files), r);
  EXPECT_FALSE(r.found);
  EXPECT_EQ(rep.memoryUpdates, 1);  // the whole list was walked
  EXPECT_EQ(rep.lastRecordCount, 3);

  PreviewResult p = PreviewDefinition(OpenedDatabase(files), ObjectKind::kViews, {0, "no such view"});
  EXPECT_FALSE(p.found);
  // When nothing is found the preview's text is the name that was asked for.
  EXPECT_EQ(p.text, "no such view");
}

// The kind selects which list is searched, and an id is looked up in that list only. Kinds that do
// not hold the object, kNone among them, answer with the name from the selection.
TEST_F(ModuleWriterTest, PreviewDefinitionChoosesTheWriterOfTheKind) {
  struct Case {
    ObjectKind kind;
    DefinitionSelection sel;
    bool found;
    std::string text;
  } cases[] = {
      {ObjectKind::kViews, {102, "Order Subtotals"}, true, "CREATE VIEW [Order Subtotals] AS SELECT 1"},
      {ObjectKind::kFunctions, {0, "FNB"}, true, "CREATE FUNCTION fnB() RETURNS int AS BEGIN RETURN 2 END"},
      {ObjectKind::kStoredProcedures, {303, "Proc3"}, true, "CREATE PROCEDURE Proc3 AS SELECT \xD0\x96"},
      {ObjectKind::kViews, {201, "fnA"}, false, "fnA"},  // a function id is no view
      {ObjectKind::kRules, {0, "Invoices"}, false, "Invoices"},
      {ObjectKind::kNone, {101, "Invoices"}, false, "Invoices"},
  };
  for (const Case& c : cases) {
    PreviewResult p = PreviewDefinition(OpenedDatabase(files), c.kind, c.sel);
    EXPECT_EQ(p.found, c.found) << c.sel.name;
    EXPECT_EQ(p.text, c.text);
  }
}

TEST_F(ModuleWriterTest, GroupLabelsGiveTheirKinds) {
  const char* labels[] = {"Views", "Functions", "Stored Procedures", "Rules", "DataTypes",
                          "Defaults", "Triggers", "Primary Keys", "Unique Keys", "Foreign Keys",
                          "Constraints", "Indexes", "Table Defaults", "Sequences", "Synonyms"};
  // The labels stand in the order of the enum, whose values start at 1: "Views" at index 0 is kind
  // 1 and "Synonyms" at index 14 is kind 15. A kind inserted in the middle shifts all after it and
  // needs its label at the same place.
  for (int i = 0; i < 15; ++i) {
    EXPECT_EQ(static_cast<int>(ObjectKindFromGroupLabel(labels[i])), i + 1);
    EXPECT_EQ(GroupLabelOf(static_cast<ObjectKind>(i + 1)), labels[i]);
  }
  // Labels are matched exactly, unlike object names in a preview.
  EXPECT_EQ(ObjectKindFromGroupLabel("views"), ObjectKind::kNone);
  EXPECT_EQ(ObjectKindFromGroupLabel("Tables"), ObjectKind::kNone);
}

TEST_F(ModuleWriterTest, SaveSendsEachJoinedTextAndKeepsTheRejectedOnes) {
  RecordingConnection* conn = Connect();
  // The recording connection compares with case, so "custorderhist" refuses 302 and lets
  // CustOrderHist through.
  conn->failWhenContains = {"custorderhist", "Proc3"};
  StartSave();
  WriterRequest r(&target);
  WriteStoredProcedures(OpenedDatabase(files), r);
  std::vector<std::string> sent = {"CREATE PROCEDURE CustOrderHist AS SELECT 1",
                                   "CREATE PROCEDURE custorderhist AS SELECT 2",
                                   "CREATE PROCEDURE Proc3 AS SELECT \xD0\x96"};
  EXPECT_EQ(Sent(conn), sent);
  // Two entries back to back, in object order; U+0416 kept whole (UTF-8).
  EXPECT_EQ(ReadFile(dir.File(kProceduresFailureFile)),
            sent[1] + kTrailer + "CREATE PROCEDURE Proc3 AS SELECT \xD0\x96" + kTrailer);
  using P = ProgressAction;
  std::vector<std::pair<P, int64_t>> expected = {{P::kStart, 3}, {P::kStep, 0}, {P::kStep, 0}, {P::kStep, 0},
                                                 {P::kFinish, 0}};
  EXPECT_EQ(rep.progress, expected);
  EXPECT_EQ(rep.lastRecordCount, 3);
  EXPECT_EQ(rep.recordCountUpdates, 4);  // the reset, then one per object
  // Memory use is reported once, at the end of the whole list, and not per object.
  EXPECT_EQ(rep.memoryUpdates, 1);
}

TEST_F(ModuleWriterTest, TheSecondFunctionPassSendsOnlyWhatTheFirstDidNotCreate) {
  RecordingConnection* conn = Connect();
  StartSave();
  // These refer to the strings in the catalog itself, which stay valid because the list is not
  // changed during the test.
  const std::string& fnA = files.catalog().m_listModuleTexts[3].m_strText;
  const std::string& fnB = files.catalog().m_listModuleTexts[4].m_strText;
  conn->failWhenContains = {"fnA"};
  // Both passes use requests of their own but one target. The set of created functions lives in
  // the target, which is how the second pass learns that fnB was accepted.
  WriterRequest first(&target);
  WriteUserDefinedFunctions(OpenedDatabase(files), first);
  EXPECT_EQ(ReadFile(dir.File(kFunctionsFailureFile)), fnA + kTrailer);
  // Everything fails now, but fnB is on the server: only fnA is sent, and the file
  // (made anew) holds what this pass could not create.
  conn->failWhenContains = {"CREATE"};
  WriterRequest second(&target);
  WriteUserDefinedFunctions(OpenedDatabase(files), second);
  // The connection records across both passes: fnA refused and fnB accepted in the first, then fnA
  // alone in the second.
  EXPECT_EQ(Sent(conn), (std::vector<std::string>{fnA, fnB, fnA}));
  EXPECT_EQ(ReadFile(dir.File(kFunctionsFailureFile)), fnA + kTrailer);
  // fnB goes through the second pass with an empty text, so it is counted without being sent.
  EXPECT_EQ(rep.lastRecordCount, 2);  // both functions are still counted

  // A new save (a target of its own) starts from nothing: both are sent again.
  SaveTarget next(rep, "Recovered_test");
  RecordingConnection* nextConn = fixture::ConnectRecording(next);
  BeginDefinitionSave(next, "db", dir.path());
  WriterRequest again(&next);
  WriteUserDefinedFunctions(OpenedDatabase(files), again);
  EXPECT_EQ(Sent(nextConn), (std::vector<std::string>{fnA, fnB}));
  EXPECT_EQ(conn->statements.size(), 3u);
}

// A save with nowhere to send treats each text as refused, so the failure file ends up holding all
// definitions in list order.
TEST_F(ModuleWriterTest, WithoutAConnectionEveryTextOfASaveIsKept) {
  StartSave();
  WriterRequest r(&target);
  WriteViews(OpenedDatabase(files), r);
  EXPECT_EQ(ReadFile(dir.File(kViewsFailureFile)),
            "CREATE VIEW Invoices AS SELECT * FROM Orders" + kTrailer + "CREATE VIEW [Order Subtotals] AS SELECT 1" +
                kTrailer);
}

TEST_F(ModuleWriterTest, AModuleWithoutTextSendsAndKeepsNothing) {
  RecordingConnection* conn = Connect();
  conn->failWhenContains = {"CREATE"};
  StartSave();
  // With no pieces, both views join to an empty text. Nothing is sent, so the refusal set up above
  // never applies, yet both objects are still counted.
  files.catalog().m_listModuleTexts.clear();
  WriterRequest r(&target);
  WriteViews(OpenedDatabase(files), r);
  EXPECT_TRUE(conn->statements.empty());
  EXPECT_EQ(ReadFile(dir.File(kViewsFailureFile)), "");
  EXPECT_EQ(rep.lastRecordCount, 2);
}

// A view whose second piece of text was damaged is not created from the first: it is
// named with the damage and counted once in a save, and shown as read in a preview.
TEST_F(ModuleWriterTest, AModuleWithADamagedPieceIsNamedCountedAndNotSent) {
  RecordingConnection* conn = Connect();
  StartSave();
  // Piece 0 is the second half of Invoices; the first half stays readable. One damaged piece is
  // enough to hold back the whole view.
  files.catalog().m_listModuleTexts[0].m_strDamage = "definition-text row in page 89 slot 3: the row holds no text";
  WriterRequest r(&target);
  WriteViews(OpenedDatabase(files), r);
  EXPECT_EQ(Sent(conn), std::vector<std::string>{"CREATE VIEW [Order Subtotals] AS SELECT 1"});
  std::vector<std::string> log = rep.LogText();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "Damaged data skipped: View Invoices: definition-text row in page 89 slot 3: the row holds no "
                       "text; it is not created"),
            1);
  EXPECT_EQ(target.tally.lost.definitionsLost, 1);
  // The damaged view was never sent, so it was not refused either and does not appear among the
  // failures. The log line and the tally are its only traces.
  EXPECT_EQ(ReadFile(dir.File(kViewsFailureFile)), "");

  // Without a target the request is no save, and the damage does not suppress the text.
  WriterRequest preview;
  preview.selection.name = "Invoices";
  WriteViews(OpenedDatabase(files), preview);
  EXPECT_EQ(preview.script, "CREATE VIEW Invoices AS SELECT * FROM Orders");
}

TEST_F(ModuleWriterTest, AFailureFileThatCannotBeCreatedCostsOneLogLine) {
  RecordingConnection* conn = Connect();
  conn->failWhenContains = {"CREATE"};
  StartSave();
  // The folder does not exist, so the file cannot be opened for either of the two refused views;
  // the complaint must not be repeated for the second.
  target.outputFolder = dir.File("missing");
  WriterRequest r(&target);
  WriteViews(OpenedDatabase(files), r);
  EXPECT_EQ(conn->statements.size(), 2u);  // the save goes on
  // One line for the file; the refused statements are logged as refusals, each once.
  std::vector<std::string> log = rep.LogText();
  EXPECT_EQ(std::count(log.begin(), log.end(),
                       "Unable to create the file " + dir.File("missing") + "/Views.txt: No such file or directory"),
            1);
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.starts_with("Unable"); }), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "Not saved : View Invoices"), 1);
}

// Nothing refused, no file: an earlier save's file of the name goes, as it would read as
// this save's failures.
TEST_F(ModuleWriterTest, AnEmptyListStillReportsAndLeavesNoFile) {
  StartSave();
  files.catalog().m_listViews.clear();
  {
    // The block closes the stream, so the old file is complete on disk before the writer runs.
    std::ofstream earlier(dir.File(kViewsFailureFile));
    earlier << "an earlier save's refusal";
  }
  WriterRequest r(&target);
  WriteViews(OpenedDatabase(files), r);
  using P = ProgressAction;
  std::vector<std::pair<P, int64_t>> expected = {{P::kStart, 0}, {P::kFinish, 0}};
  EXPECT_EQ(rep.progress, expected);
  EXPECT_EQ(rep.lastRecordCount, 0);
  EXPECT_EQ(rep.memoryUpdates, 1);
  EXPECT_FALSE(std::filesystem::exists(dir.File(kViewsFailureFile)));
}

TEST_F(ModuleWriterTest, AStopEndsTheWriterAfterTheCurrentObject) {
  RecordingConnection* conn = Connect();
  conn->failWhenContains = {"CREATE"};
  StartSave();
  app.m_bStopRequested = 1;  // seen after the first object
  WriterRequest r(&target);
  WriteStoredProcedures(OpenedDatabase(files), r);
  EXPECT_EQ(conn->statements.size(), 1u);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(rep.memoryUpdates, 0);
  // The writer returns without closing its frame when told to stop, so a step is the last progress
  // call and neither a finish nor a memory report follows.
  EXPECT_EQ(rep.progress.back().first, ProgressAction::kStep);
  EXPECT_EQ(rep.lastRecordCount, 1);
  // The object's statement ran and its failure entry is in the (closed) file.
  EXPECT_EQ(ReadFile(dir.File(kProceduresFailureFile)), "CREATE PROCEDURE CustOrderHist AS SELECT 1" + kTrailer);
}

TEST_F(ModuleWriterTest, AStopDuringTheLastObjectStillEndsTheTask) {
  Connect();
  StartSave();
  // With a single view the stop is seen when nothing is left to do. It still counts as a stop: the
  // frame is not ended, and the caller can tell this run from a finished one.
  files.catalog().m_listViews.resize(1);
  app.m_bStopRequested = 1;
  WriterRequest r(&target);
  WriteViews(OpenedDatabase(files), r);
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(rep.memoryUpdates, 0);
  EXPECT_NE(rep.progress.back().first, ProgressAction::kFinish);
}

TEST_F(ModuleWriterTest, TheScanTimeCallSendsNothing) {
  RecordingConnection* conn = Connect();
  StartSave();  // a save's target exists, but the scan's call is given none
  WriteFunctions(OpenedDatabase(files));
  EXPECT_TRUE(conn->statements.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File(kFunctionsFailureFile)));
  // Both functions are walked, counted and stepped through as in a save, although no text goes
  // out.
  EXPECT_EQ(rep.lastRecordCount, 2);
  using P = ProgressAction;
  std::vector<std::pair<P, int64_t>> expected = {{P::kStart, 2}, {P::kStep, 0}, {P::kStep, 0}, {P::kFinish, 0}};
  EXPECT_EQ(rep.progress, expected);
}

}  // namespace
}  // namespace mq
