// The main window driven headless: scans of the sample files, clicks in the tree, the
// grid, the script pane, the log, the status bar and Stop.
#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <QLabel>
#include <QScrollBar>
#include <QStatusBar>
#include <QTextBlock>

#include "app/app_object.h"
#include "app/frame_command_handlers.h"
#include "app/frame_commands.h"
#include "app/message_log.h"
#include "app/object_tree.h"
#include "app/record_view.h"
#include "app/select_database_dialog.h"
#include "app/status_panes.h"
#include "app/user_dialogs.h"
#include "app/version_dialog.h"
#include "engine/catalog_read/catalog_read.h"
#include "engine/files/database_files.h"
#include "rows/table_row_reader.h"
#include "tasks/recover_tasks.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/catalog_objects.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/numbered_rows.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/tds_responder.h"
#include "writer/row_writer.h"
#include "writer/save_target.h"

namespace mq::app {
namespace {

// Answers every question at once and keeps what was shown.
class ScriptedDialogs : public UserDialogs {
 public:
  // Returns at once, so whoever waits for the box goes straight on. Stop's state is read here,
  // inside the call, because it may have changed by the time a test looks. An entry goes into
  // stopEnabled only while stop is set, so the two lists match by index only if the test sets stop
  // before the first message.
  void ShowMessage(QWidget*, const QString& a, const QString& b) override {
    messages.push_back({a, b});
    if (stop) stopEnabled.push_back(stop->isEnabled());
  }
  // Stores the second argument ahead of the first: the frame passes the explanation as line1 and
  // the question as line2, and the stored text reads question, " / ", explanation. The question
  // counts even when the answer is no.
  bool AskYesNo(QWidget*, const QString& line1, const QString& line2) override {
    ++questions;
    yesNoAsked.push_back(line2.toStdString() + " / " + line1.toStdString());
    return answerYes;
  }
  // Declines the question and leaves the version as it was. VersionDialogs overrides this with a
  // real dialog for the test that needs an answer.
  bool AskVersion(QWidget*, DatabaseVersion&) override { return false; }
  // The note's opening and closing are counted apart, so a test can see that a scan both puts the
  // note up and takes it down.
  void OpenRecordCountNote(QWidget*, AppState&) override { ++notesOpened; }
  void CloseRecordCountNote() override { ++notesClosed; }
  void ShowCaution(QWidget*) override {}
  // The question is noted before it is answered, so one that is declined still shows in asked.
  // Without a serverAnswer the result is false; the check comes first because calling an empty
  // std::function throws.
  bool AskServer(tasks::SaveRequest& request) override {
    asked.push_back(Where("server"));
    return serverAnswer && serverAnswer(request);
  }
  // Notes the question and leaves the state untouched, so the save goes on with the FILESTREAM
  // settings it already had.
  void AskFileStream(AppState&) override { asked.push_back(Where("filestream")); }
  // Plays the user in the server dialog: it fills in the request and returns whether OK was
  // pressed. It runs inside AskServer, on the thread that asks.
  std::function<bool(tasks::SaveRequest&)> serverAnswer;
  // The save's questions in the order asked, each with the thread it came on.
  std::vector<std::string> asked;
  // Turns the calling thread into text, so that one comparison of asked checks both the order of
  // the questions and the thread each came on.
  static std::string Where(const std::string& question) {
    // A QObject's thread() is the thread it lives in. The application object lives in the thread
    // that runs the widgets, so equality means the dialog was asked where widgets may be used.
    const bool windowThread = QThread::currentThread() == QApplication::instance()->thread();
    return question + (windowThread ? " on the window's thread" : " on another thread");
  }
  // First and second line of each box, in the order shown.
  std::vector<std::pair<QString, QString>> messages;
  int questions = 0, notesOpened = 0, notesClosed = 0;
  // Yes by default, so StopProcess goes through without any setup; a test sets it to false to
  // refuse.
  bool answerYes = true;
  // The Yes/No questions: the question, " / ", the explanation.
  std::vector<std::string> yesNoAsked;
  // When set: whether the toolbar's Stop was enabled while each message was shown.
  QAction* stop = nullptr;
  std::vector<bool> stopEnabled;
};

// The application object, the scripted dialogs and the window of one test. The order of the
// members matters: the frame keeps a reference to app and a pointer to dialogs, so it is declared
// last, which builds it after them and destroys it before them.
struct Window {
  AppObject app;
  ScriptedDialogs dialogs;
  // Passing the scripted dialogs keeps the frame from using the program's own, whose modal boxes
  // would wait for a user that a headless run does not have.
  std::unique_ptr<MainFrame> frame = std::make_unique<MainFrame>(app, &dialogs);

  // The split keeps empty parts, so blank log lines keep their place and back() is the text after
  // the last line break.
  QStringList LogLines() const { return frame->Log()->GetLogText().split(QLatin1Char('\n')); }
  QTreeWidgetItem* Child(QTreeWidgetItem* parent, const QString& label) const {
    return ObjectTree::ChildLabelled(parent, label);
  }
  // A null parent gives an empty list, because the loop tests it before it asks for children. A
  // missing group thus fails a comparison and does not crash the test.
  QStringList Labels(QTreeWidgetItem* parent) const {
    QStringList out;
    for (int i = 0; parent && i < parent->childCount(); ++i) out << parent->child(i)->text(0);
    return out;
  }
  // Opens the file, detects its version, starts the scan and waits for the worker, in that order.
  // False means that the open or the start was refused; true says only that the worker ran to its
  // end, so the callers still check the tree or the log for what it found.
  bool Scan(const std::string& path) {
    if (!app.OpenDataFile(path)) return false;
    // Has to come before StartScan, whose log names the detected version.
    // StopDuringTheFirstScanEmptiesTheTree leaves this step out, and its line ends after "Detected
    // database version : ".
    DatabaseFiles::DetectDatabaseVersion(app.state(), path);
    if (!frame->StartScan()) return false;
    app.WaitForWorker();
    return true;
  }
  // Clicks an item as a user would. The item is scrolled into view first, since its rectangle is
  // given in viewport coordinates and an item out of view cannot be hit. The click is delivered
  // before mouseClick returns, so a task it starts is already running when this method ends.
  void ClickLabel(QTreeWidgetItem* item) {
    ObjectTree* tree = frame->GetLeftPane();
    tree->scrollToItem(item);
    QRect r = tree->visualItemRect(item);
    // Four pixels inside the right edge of the item lies on its label. The check box sits at the
    // left, and a click there would change the check and not open the object.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.right() - 4, r.center().y()));
  }
};

// Checks what the panes show in a fresh window. The zeros in the memory pane are a starting text
// that stays until UpdateMemoryUse first measures.
TEST(MainFrameTest, StatusBarBeforeAnyTask) {
  Window w;
  w.frame->show();
  StatusPanes* s = w.frame->Status();
  EXPECT_EQ(s->MessageText(), "Ready");
  EXPECT_EQ(s->MemoryText(), " Memory Use : 00000000 KB");
  EXPECT_EQ(s->RecordText(), " Records : 00000000 ");
  EXPECT_EQ(w.frame->GetRightPane()->DisplayMode(), RecordView::kSplash);
  EXPECT_EQ(w.frame->GetLeftPane()->RootItem()->text(0), "Marquon Tessaly SQL Recovery");
  EXPECT_TRUE(w.frame->SearchBar()->isHidden());
  EXPECT_FALSE(w.frame->Commands()->stop->isEnabled());

  s->UpdateMemoryUse();
  QString memory = s->MemoryText();
  // The prefix is 14 characters long, which is why the eight digits are cut out from index 14
  // below. The assertion stops the test if the prefix differs, since the cut would then take the
  // wrong characters.
  ASSERT_TRUE(memory.startsWith(" Memory Use : ")) << memory.toStdString();
  // toLongLong gives 0 for text that is not a number, so a garbled pane fails here too.
  EXPECT_GT(memory.mid(14, 8).toLongLong(), 1000) << "the program's own resident memory, in KB";
  EXPECT_TRUE(memory.endsWith(" KB"));
  // A progress step does not take the memory pane away.
  w.frame->OnStatusProgress(ProgressAction::kStart, 10);
  w.frame->OnStatusProgress(ProgressAction::kFinish, 0);
  QApplication::processEvents();
  // A temporary message of a QStatusBar hides the ordinary widgets in it, so the visibility of the
  // labels is checked after a full start and finish of the progress bar.
  for (QLabel* pane : w.frame->statusBar()->findChildren<QLabel*>()) {
    EXPECT_TRUE(pane->isVisible()) << pane->text().toStdString();
  }
}

TEST(MainFrameTest, ScanOfNorthwindBuildsTheTreeAndLogsTheCounts) {
  std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  Window w;
  ASSERT_TRUE(w.Scan(path));
  ASSERT_TRUE(w.app.IsIdle());

  QTreeWidgetItem* root = w.frame->GetLeftPane()->RootItem();
  // After a scan the root carries the path of the file in place of the program's name.
  EXPECT_EQ(root->text(0).toStdString(), path);
  EXPECT_EQ(w.Labels(root), QStringList({"Tables", "Views", "Synonyms", "Programmablity"}));
  EXPECT_EQ(w.Labels(w.Child(root, "Programmablity")),
            QStringList({"Stored Procedures", "Functions", "Rules", "Defaults", "DataTypes", "Triggers", "Sequences",
                         "Assemblies"}));
  QTreeWidgetItem* tables = w.Child(root, "Tables");
  // The order ignores case. "dbo.Employees" and "dbo.EmployeeTerritories" first differ at "s"
  // against "T": without case s comes before t, while by character code T (84) would come before s
  // (115) and swap the two.
  EXPECT_EQ(w.Labels(tables),
            QStringList({"dbo.Categories", "dbo.CustomerCustomerDemo", "dbo.CustomerDemographics", "dbo.Customers",
                         "dbo.Employees", "dbo.EmployeeTerritories", "dbo.Order Details", "dbo.Orders",
                         "dbo.Products", "dbo.Region", "dbo.Shippers", "dbo.Suppliers", "dbo.Territories"}));
  // CheckStateOf gives 2 for a checked item and 1 for an unchecked one, as the Start Repair test
  // shows. The Views group gives 0, neither of the two.
  EXPECT_EQ(ObjectTree::CheckStateOf(root), 2);
  EXPECT_EQ(ObjectTree::CheckStateOf(tables), 2);
  EXPECT_EQ(ObjectTree::CheckStateOf(w.Child(root, "Views")), 0);
  QTreeWidgetItem* orders = w.Child(tables, "dbo.Orders");
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(ObjectTree::CheckStateOf(orders), 2);
  EXPECT_EQ(w.Labels(orders), QStringList({"Columns", "Table Defaults", "Primary Keys", "Unique Keys",
                                           "Foreign Keys", "Constraints", "Indexes", "Statistics"}));
  QStringList columns = w.Labels(w.Child(orders, "Columns"));
  ASSERT_FALSE(columns.isEmpty());
  // The label is the column's name with its type in brackets directly behind it, so the prefix
  // takes in the bracket and the next check rules out a blank before it.
  EXPECT_TRUE(columns[0].startsWith("OrderID(")) << columns[0].toStdString();
  EXPECT_FALSE(columns[0].contains(" (")) << "no blank before the type";
  EXPECT_EQ(w.Labels(w.Child(orders, "Primary Keys")), QStringList({"PK_Orders"}));
  EXPECT_TRUE(w.Labels(w.Child(root, "Views")).contains("Invoices"));
  EXPECT_EQ(w.Labels(w.Child(w.Child(root, "Programmablity"), "Stored Procedures")).size(), 7);
  EXPECT_EQ(w.Labels(w.Child(root, "Views")).size(), 16);
  // isVisibleTo asks whether the bar would show if the frame did. The frame is not shown in this
  // test, so isVisible would be false whatever the scan had done.
  EXPECT_TRUE(w.frame->SearchBar()->isVisibleTo(w.frame.get()));
  EXPECT_TRUE(w.frame->SearchEdit()->isEnabled()) << "more than 5 items: the search inputs are enabled";

  QStringList log = w.LogLines();
  // For lines of which the test knows only the beginning. The contains calls on the list compare
  // whole lines, so those also catch stray text before or after.
  auto has = [&](const QString& start) {
    for (const QString& line : log) {
      if (line.startsWith(start)) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("Scanning process start on "));
  EXPECT_TRUE(log.contains("Detected database version : MSSQL Server 2008"));
  EXPECT_TRUE(has("Scanning Process Completed on "));
  EXPECT_TRUE(log.contains("Total table(s) present  :  13"));
  EXPECT_TRUE(log.contains("dbo.Orders  :  830 Record(s)"));
  EXPECT_TRUE(log.contains("dbo.Order Details  :  2155 Record(s)"));
  EXPECT_TRUE(log.contains("dbo.Shippers  :  3 Record(s)"));
  EXPECT_TRUE(log.contains("Total Views present                             :  16"));
  EXPECT_TRUE(log.contains("Total Stored Procedures present         :  7"));
  EXPECT_EQ(log.count(QString::fromLatin1(tasks::kDashesLine)), 3);
  // The counts follow the tree's alphabetical order.
  EXPECT_LT(log.indexOf("dbo.Categories  :  8 Record(s)"), log.indexOf("dbo.Territories  :  53 Record(s)"));
  // One scan puts the record count note up once and takes it down once; a second opening or a
  // forgotten close would show here.
  EXPECT_EQ(w.dialogs.notesOpened, 1);
  EXPECT_EQ(w.dialogs.notesClosed, 1);
}

// The window's log of a damaged copy's scan: the damage lines stand on their own, the
// catalog step is named again with its end, and each table's count line is whole.
TEST(MainFrameTest, TheScanLogOfADamagedCopyReadsLineByLine) {
  const std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  const std::string clean = fixture::ReadWholeFile(path);
  // Each case names the page to zero, the start of the damage line it must cause and the whole
  // line that must come after it. With page 231 gone, dbo.Order Details counts 1894 rows where the
  // undamaged file gives 2155, which is 261 fewer.
  struct Case {
    const char* edits;
    QString damage;  // the start of a damage line, before `line`
    QString line;
  } cases[] = {
      {"zero 231", "Damaged data skipped: data page 1:231 of dbo.Order Details:", "dbo.Order Details  :  1894 Record(s)"},
      {"zero 97", "Damaged data skipped: foreign key ", "Reading Database Structures...Completed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.edits);
    Window w;
    fixture::MemoryFiles files;
    // The damaged copy is kept in memory under the sample's own path, so the scan asks for the
    // usual path and receives the edited bytes, while the file on disk stays as it is.
    files.Put(path, fixture::ApplyEdits(clean, *fixture::ParseEdits(c.edits)));
    // Has to be set before Scan, which opens the path.
    w.app.SetFileOpener(files.Opener());
    ASSERT_TRUE(w.Scan(path));
    const QStringList log = w.LogLines();
    const qsizetype at = log.indexOf(c.line);
    // Stops the case when the line is missing: indexOf then gives -1, and the range built from it
    // below would end before it begins.
    ASSERT_GE(at, 0) << w.frame->Log()->GetLogText().toStdString();
    EXPECT_TRUE(std::any_of(log.begin(), log.begin() + at, [&](const QString& l) { return l.startsWith(c.damage); }));
    // A whole line "Completed" would mean that damage lines came between the step's name and its
    // end without the name being written again.
    EXPECT_FALSE(log.contains("Completed")) << "a bare end";
    // A count line is built from "name  :  " and the number. A line that still ends in the colon
    // and two blanks lost its number to another line.
    for (const QString& l : log) EXPECT_FALSE(l.endsWith(":  ")) << "a name without its count: " << l.toStdString();
    EXPECT_EQ(log.count("dbo.Orders  :  830 Record(s)"), 1);
  }
}

TEST(MainFrameTest, EverySampleScansIntoTheTreeWithItsCounts) {
  // The labels differ by the kind of file: the tables of the 2000 file stand without an owner
  // ("Orders"), those of the file converted from it carry one ("dbo.Orders"). A null countLine
  // leaves the row count of that case unchecked.
  struct Case {
    const char* file;
    int tables;
    const char* table;
    const char* countLine;
  } cases[] = {
      {"northwnd-2000.mdf", 13, "Orders", "Orders  :  830 Record(s)"},
      {"northwnd-2008r2-from2000.mdf", 13, "dbo.Orders", "dbo.Orders  :  830 Record(s)"},
      {"pubs.mdf", 11, "dbo.authors", "dbo.authors  :  23 Record(s)"},
      {"halloween-2012.mdf", 7, "dbo.States", nullptr},
  };
  for (const Case& c : cases) {
    std::string path = fixture::SamplePath(c.file);
    // A sample that is not there is passed over, so the test runs with whichever files are
    // present.
    if (path.empty()) continue;
    Window w;
    ASSERT_TRUE(w.Scan(path)) << c.file;
    QTreeWidgetItem* tables = w.Child(w.frame->GetLeftPane()->RootItem(), "Tables");
    ASSERT_NE(tables, nullptr) << c.file;
    EXPECT_EQ(tables->childCount(), c.tables) << c.file;
    EXPECT_NE(w.Child(tables, c.table), nullptr) << c.file;
    if (c.countLine) {
      EXPECT_TRUE(w.LogLines().contains(c.countLine)) << c.file;
    }
    EXPECT_TRUE(w.LogLines().contains(QString("Total table(s) present  :  %1").arg(c.tables))) << c.file;
  }
}

// Reads the same table twice, once through the window and its worker and once directly through the
// engine, and compares the texts cell by cell.
TEST(MainFrameTest, ClickOnOrdersListsItsRowsAsTheListModeTexts) {
  std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  Window w;
  w.frame->resize(1000, 700);
  w.frame->show();
  ASSERT_TRUE(w.Scan(path));
  QTreeWidgetItem* orders = w.Child(w.Child(w.frame->GetLeftPane()->RootItem(), "Tables"), "dbo.Orders");
  ASSERT_NE(orders, nullptr);
  w.ClickLabel(orders);
  // The click has started the worker before it returns. Were the window idle here, the wait below
  // would have nothing to wait for.
  EXPECT_FALSE(w.app.IsIdle());
  w.app.WaitForWorker();
  ASSERT_TRUE(w.app.IsIdle());
  RecordTableModel* model = w.frame->GetRightPane()->GridModel();
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->RowCount(), 830);
  EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "OrderID");

  // The same table read in list mode without the window.
  AppState state;
  fixture::RecordingReporter rep;
  DatabaseFiles files(state, rep);
  // This second read has an AppState of its own, so it shares nothing with the window's engine.
  // The path goes in first because ReopenPrimaryFile gets no path as an argument; the catalog must
  // be read before FindTable can find the table.
  state.m_strFilePath = path;
  ASSERT_EQ(files.ReopenPrimaryFile(), 1);
  ASSERT_EQ(ReadSystemCatalogInto(files), 1);
  StructTable* table = fixture::FindTable(OpenedDatabase(files), "dbo.Orders");
  ASSERT_NE(table, nullptr);
  fixture::ReadRows(files, *table, mq::RowReadMode::kList);
  ASSERT_EQ(rep.rows.size(), 830u);
  for (size_t r = 0; r < rep.rows.size(); ++r) {
    for (size_t c = 0; c < rep.rows[r].size(); ++c) {
      // An assertion and not an expectation: a reader that is off by one row would otherwise
      // report thousands of cells. The message names the first one that differs.
      ASSERT_EQ(model->CellText(int64_t(r), int(c)), rep.rows[r][c]) << "row " << r << " column " << c;
    }
  }
  EXPECT_EQ(model->CellText(0, 0), "10248");
}

TEST(MainFrameTest, ClickOnAViewShowsItsDefinitionUnderTheHeading) {
  std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  Window w;
  w.frame->show();
  ASSERT_TRUE(w.Scan(path));
  QTreeWidgetItem* view = w.Child(w.Child(w.frame->GetLeftPane()->RootItem(), "Views"), "Invoices");
  ASSERT_NE(view, nullptr);
  w.ClickLabel(view);
  w.app.WaitForWorker();
  CMyRichEditCtl* box = w.frame->GetRightPane()->ScriptBox();
  ASSERT_NE(box, nullptr);
  QStringList lines = box->toPlainText().split('\n');
  // Four lines are needed at least: the indexes 0, 1 and size - 2 are used below.
  ASSERT_GE(lines.size(), 4);
  EXPECT_EQ(lines[0], "-- DDL script for selected item ");
  EXPECT_EQ(lines[1], "");
  EXPECT_TRUE(box->toPlainText().contains("Invoices", Qt::CaseInsensitive));
  EXPECT_TRUE(box->toPlainText().contains("create view", Qt::CaseInsensitive)) << box->toPlainText().toStdString();
  // The split leaves one more entry after the final line break, so the closing "/" is the last but
  // one.
  EXPECT_EQ(lines[lines.size() - 2], "/");
  EXPECT_TRUE(box->isReadOnly());
}

// A fixture engine: tables put straight into the engine's lists, rows from a hook.
struct FixtureWindow : Window {
  // The path need not exist, since OpenDataFile succeeds without the file being there. The call is
  // made for the engine it sets up, whose catalog AddTable then fills, and the version flag is set
  // by hand because no file is there to detect it from.
  FixtureWindow() {
    app.OpenDataFile("/nonexistent/fixture.mdf");
    app.state().m_version.sql2005Plus = true;
  }
  // Adds a table whose columns get the ids 1, 2, 3 and so on in the order given. Call it before
  // BuildObjectTree, which shows what the catalog holds at that moment. The index test keeps the
  // returned reference across a second call, so the catalog must not move its tables when it
  // grows.
  StructTable& AddTable(const std::string& name, int32_t id, std::vector<std::string> columns) {
    StructTable& t = app.files()->catalog().AddTable();
    t.m_strTableName = name;
    t.m_nTableId = id;
    uint16_t cid = 1;
    for (auto& c : columns) {
      StructColumn& col = t.InsertColumnById(cid++);
      col.m_strColumnName = c;
      // 56 is SQL Server's type id for int, so a column "a" appears in the tree as "a(int)".
      col.m_nSystemTypeId = 56;
    }
    return t;
  }
  // Looks the item up anew at each call, so a test need not keep an item pointer across a change
  // of the tree.
  QTreeWidgetItem* Table(const QString& label) {
    return Child(Child(frame->GetLeftPane()->RootItem(), "Tables"), label);
  }
  // Start Repair to the loopback server, then waits until it has received a request
  // that `reached` says the save has come to; false when none came within a minute.
  bool StartRepairUntil(fixture::TdsResponder& server, const std::function<bool(const fixture::TdsRequest&)>& reached) {
    // The answer keeps a reference to the server, which therefore has to outlive the save. The
    // tests declare the server before the window, so the window goes first.
    dialogs.serverAnswer = [&server](tasks::SaveRequest& request) {
      request.login = fixture::LoopbackLogin(server.port());
      request.defaultFileLocation = true;
      return true;
    };
    auto seen = [&] {
      // A copy of the list, so the search runs over a fixed set while the server goes on taking
      // requests.
      const std::vector<fixture::TdsRequest> requests = server.requests();
      return std::any_of(requests.begin(), requests.end(), reached);
    };
    QElapsedTimer clock;
    clock.start();
    // Returns with the save still running. The wait after it handles events, and it must: the save
    // asks for its server on the window's thread, and a plain sleep there would leave the question
    // unanswered.
    frame->Commands()->handlers->StartRepair();
    while (!seen() && clock.elapsed() < 60000) QTest::qWait(10);
    // Looks once more, so a request that arrived just as the minute ran out still counts.
    return seen();
  }
};

// A lookup that cut the label at its bracket would take "dbo.x(y)" for "dbo.x" and hand over table
// 100. With dbo.x unchecked, the save must receive 200 and nothing else, and the report of the
// saved table must uncheck that same item.
TEST(MainFrameTest, StartRepairAndTheSavedReportFindATableNamedWithAParenthesisByItsId) {
  FixtureWindow w;
  w.AddTable("dbo.x", 100, {"a"});
  w.AddTable("dbo.x(y)", 200, {"b"});
  w.frame->BuildObjectTree();
  w.frame->GetLeftPane()->ClickCheckBox(w.Table("dbo.x"));  // only dbo.x(y) stays checked
  // The save runs on stand-in steps; the table step notes the tables it is handed.
  w.dialogs.serverAnswer = [](tasks::SaveRequest& request) {
    request.login.server = "srv";
    return true;
  };
  std::vector<int32_t> handed;
  tasks::EngineHooks& hooks = w.app.hooks();
  hooks.localDataFolder = ::testing::TempDir() + "main_frame_test";
  // created = true is what lets the save go on to its steps;
  // TheSaveQuestionsAreAskedOnTheWindowsThread leaves it unset and the save ends there.
  hooks.connectTarget = [](DatabaseFiles&, SaveTarget&, const tasks::SaveRequest&) {
    tasks::TargetConnectResult connected;
    connected.created = true;
    return connected;
  };
  hooks.runSaveStep = [&handed](tasks::SaveStep step, const tasks::SaveStepInputs& in) {
    if (step == tasks::SaveStep::kTables) {
      handed = in.tableIds;
      for (int32_t id : in.tableIds) in.target.tally.TableCreated(id);
    }
    return true;
  };
  hooks.countRows = [](DatabaseFiles&, const StructTable&) { return RowsRead(); };
  hooks.saveRows = [](DatabaseFiles&, SaveTarget&, const StructTable&) { return RowsRead(); };
  w.frame->Commands()->handlers->StartRepair();
  w.app.WaitForWorker();
  // Lets reports that the worker posted to the window reach the tree before the check states are
  // read.
  QApplication::processEvents();
  EXPECT_EQ(handed, std::vector<int32_t>({200}));
  // Both items end at 1, for different reasons: dbo.x was unchecked by the click above, dbo.x(y)
  // by the save.
  EXPECT_EQ(ObjectTree::CheckStateOf(w.Table("dbo.x(y)")), 1) << "the saved table is unchecked";
  EXPECT_EQ(ObjectTree::CheckStateOf(w.Table("dbo.x")), 1);
}

TEST(MainFrameTest, StopDuringASaveCancelsTheStatementOnTheServerAndEndsTheSave) {
  // The real driver against the loopback responder, which holds the table's creation.
  fixture::TdsResponder server;
  ASSERT_TRUE(server.Start());
  // The rule applies to requests that contain "Slow", the table's name. Its 30000 is longer than
  // the 20000 ms that Stop may take below, so a save that sat out the hold would fail that check.
  server.AddRule({"Slow", 30000, {}, {}, false, {}});
  FixtureWindow w;
  w.AddTable("dbo.Slow", 100, {"a"});
  w.frame->BuildObjectTree();
  ASSERT_TRUE(w.StartRepairUntil(server, [](const fixture::TdsRequest& q) {
    return q.text.find("Slow") != std::string::npos;
  })) << "the save reached the table's creation";
  QElapsedTimer clock;
  clock.start();
  // StopProcess asks its question, gets yes from the dialogs and returns once the worker has
  // ended, which is why the idle checks below need no wait.
  w.frame->Commands()->handlers->StopProcess();
  EXPECT_LT(clock.elapsed(), 20000) << "the statement was cancelled, not waited for";
  // An attention is the TDS message with which a client cancels a running statement, so one at the
  // server shows that the cancel really went over the connection.
  EXPECT_GE(server.attentions(), 1);
  EXPECT_TRUE(w.app.IsIdle());
  EXPECT_FALSE(w.app.WorkerRunning());
  ASSERT_FALSE(w.dialogs.messages.empty());
  EXPECT_EQ(w.dialogs.messages.back().second, "Current  process stopped by user.");
  EXPECT_TRUE(w.LogLines().back().startsWith("Process stopped by user on "));
  // The lines are joined so that the text is found inside any line; contains on the list would
  // match whole lines only.
  EXPECT_FALSE(w.LogLines().join("\n").contains("Repair process completed"));
  // The save's target ended with the save: a later cancel reaches no statement.
  const int attentions = server.attentions();
  w.app.session().CancelSaveStatement();
  EXPECT_EQ(server.attentions(), attentions);
}

// Stop while the server holds its reply to a group of rows and answers no attention: the
// save ends within the cancel's grace all the same, the group's rows are counted as ones
// that may or may not be on the server, and the log ends as a stopped save's does.
TEST(MainFrameTest, StopEndsASaveWhoseServerNoLongerAnswers) {
  fixture::TdsResponder server;
  ASSERT_TRUE(server.Start());
  server.AnswerEachStatement(true);
  fixture::TdsRule hold;
  // Row 60 belongs to the second group of 50. The group 0 to 49 is answered and counts as
  // recovered, and the reply to 50 to 99 is held back.
  hold.contains = "values (60)";
  hold.holdsReply = true;
  server.AddRule(hold);
  FixtureWindow w;
  w.AddTable("dbo.T", 100, {"n"});
  w.frame->BuildObjectTree();
  // The table's rows, 0 to 119, through the save's own writer.
  w.app.hooks().saveRows = [](DatabaseFiles& files, SaveTarget& target, const StructTable& table) {
    RowWriter writer(OpenedDatabase(files), target, table);
    writer.Begin(nullptr);
    fixture::TakeNumberedRows(writer, 0, 120, ";");
    // 120 rows in groups of 50 leave 20 over, and the flush is for such a last, short group. In
    // this test the stop comes earlier, while the second group waits for its reply.
    writer.Flush();
    RowsRead read;
    // The writer's own count of rows written, not the 120 handed to it. The log's 50 recovered and
    // 50 uncertain make 100, so the rows 100 to 119 appear in neither number.
    read.rows = writer.written();
    return read;
  };
  // "values (50);" is the first row of the second group. The test for an empty list comes first
  // because front() needs an element.
  ASSERT_TRUE(w.StartRepairUntil(server, [](const fixture::TdsRequest& q) {
    return !q.calls.empty() && q.calls.front().text.find("values (50);") != std::string::npos;
  })) << "the save reached the group of rows 50 to 99";
  QElapsedTimer clock;
  clock.start();
  w.frame->Commands()->handlers->StopProcess();
  // The driver's grace for a cancel plus 8 seconds for the rest of the stop, turned into the
  // milliseconds that the clock gives.
  EXPECT_LT(clock.elapsed(), (OdbcConnection::kCancelGraceSeconds + 8) * 1000) << "the save ended soon after Stop";
  EXPECT_TRUE(w.app.IsIdle());
  EXPECT_FALSE(w.app.WorkerRunning());
  ASSERT_FALSE(w.dialogs.messages.empty());
  EXPECT_EQ(w.dialogs.messages.back().second, "Current  process stopped by user.");
  // The table's counts, then the window's lines of a stop after the tables were made.
  std::vector<std::string> log;
  for (const QString& line : w.LogLines()) log.push_back(line.toStdString());
  // The five last lines are the table's three counts, the stop line and the verdict. The assertion
  // guards the iterators that step back from the end.
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end() - 2),
            (std::vector<std::string>{"Total record(s) recovered  :  50", "Total record(s) rejected  :  0",
                                      "Record(s) that may or may not be on the server  :  50"}));
  EXPECT_TRUE(log[log.size() - 2].starts_with("Process stopped by user on ")) << log[log.size() - 2];
  EXPECT_EQ(log.back(), "File partialy repaired. ");
  EXPECT_FALSE(w.LogLines().join("\n").contains("lost"));
  // The flag stays down, so the window has no cause to show the message of success.
  EXPECT_EQ(w.app.session().m_bSaveSucceeded.load(), 0);
}

TEST(MainFrameTest, ATableNamedWithAParenthesisListsItsOwnRows) {
  FixtureWindow w;
  w.AddTable("dbo.x", 100, {"a"});
  w.AddTable("dbo.x(y)", 200, {"b", "c"});
  w.frame->BuildObjectTree();
  EXPECT_EQ(w.frame->Status()->RecordText(), " Records : 00000002") << "the tree build counts the tables";
  std::vector<int32_t> listed;
  // Takes the place of the row reader: it notes which table the click led to and sends two rows.
  // The final true marks them as the first rows of a listing; the endless listing below passes i
  // == 0 there.
  w.app.hooks().listRows = [&](DatabaseFiles& files, const StructTable& table) {
    listed.push_back(table.m_nTableId);
    files.reporter().AddRecordRows({{"1", "2"}, {"3"}}, true);
  };
  w.frame->show();
  w.ClickLabel(w.Table("dbo.x(y)"));
  w.app.WaitForWorker();
  ASSERT_EQ(listed, std::vector<int32_t>({200}));
  RecordTableModel* model = w.frame->GetRightPane()->GridModel();
  ASSERT_NE(model, nullptr);
  // The grid has the two columns of the catalog's table, b and c, although the second row brings
  // one value.
  EXPECT_EQ(model->columnCount(), 2);
  EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "c");
  ASSERT_EQ(model->RowCount(), 2);
  EXPECT_EQ(model->CellText(1, 0), "3");
  EXPECT_EQ(model->CellText(1, 1), "") << "a short row leaves its last cell empty";
}

// Two indexes share the name IX_k, so the name alone cannot tell which was clicked. The request
// has to carry the id of the owning table: 11 for dbo.A and 22 for dbo.B.
TEST(MainFrameTest, SameNamedIndexesOfTwoTablesPreviewTheirOwn) {
  FixtureWindow w;
  StructTable& a = w.AddTable("dbo.A", 11, {"k"});
  StructTable& b = w.AddTable("dbo.B", 22, {"k"});
  a.m_listIndexes.push_back({});
  a.m_listIndexes.back().m_strIndexName = "IX_k";
  b.m_listIndexes.push_back({});
  b.m_listIndexes.back().m_strIndexName = "IX_k";
  w.frame->BuildObjectTree();
  std::vector<std::pair<int, int32_t>> asked;
  // Notes the kind and the id it is asked for. Setting found reports that there is a script, and
  // the id in the returned text lets the last check see that the pane shows the second table's
  // index and not the first one's.
  w.app.hooks().previewScript = [&](DatabaseFiles&, int kind, int32_t id, const std::string& name, bool* found) {
    asked.push_back({kind, id});
    *found = true;
    return "script of " + name + " on " + std::to_string(id);
  };
  w.frame->show();
  for (const char* table : {"dbo.A", "dbo.B"}) {
    QTreeWidgetItem* index = w.Child(w.Child(w.Table(table), "Indexes"), "IX_k");
    ASSERT_NE(index, nullptr);
    w.ClickLabel(index);
    w.app.WaitForWorker();
  }
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], std::make_pair(12, 11));
  EXPECT_EQ(asked[1], std::make_pair(12, 22));
  EXPECT_TRUE(w.frame->GetRightPane()->ScriptBox()->toPlainText().contains("script of IX_k on 22"));
}

TEST(MainFrameTest, GroupsColumnsAndTheRootShowTheSplashAndStartNothing) {
  FixtureWindow w;
  w.AddTable("dbo.T", 5, {"a"});
  w.frame->BuildObjectTree();
  w.frame->show();
  int listings = 0;
  w.app.hooks().listRows = [&](DatabaseFiles&, const StructTable&) { ++listings; };
  QTreeWidgetItem* root = w.frame->GetLeftPane()->RootItem();
  for (QTreeWidgetItem* item : {w.Child(root, "Views"), w.Child(w.Table("dbo.T"), "Columns"),
                                w.Child(w.Child(w.Table("dbo.T"), "Columns"), "a(int)"), root}) {
    ASSERT_NE(item, nullptr);
    // Put back before every click: the splash must come from this click and not be left over from
    // the one before.
    w.frame->GetRightPane()->SetDisplayMode(RecordView::kScript);
    w.ClickLabel(item);
    // Checked with no wait in between, since a click that starts a task leaves the window busy as
    // soon as it returns.
    EXPECT_TRUE(w.app.IsIdle()) << item->text(0).toStdString();
    EXPECT_EQ(w.frame->GetRightPane()->DisplayMode(), RecordView::kSplash);
  }
  EXPECT_EQ(listings, 0);
}

// Every way the rows of a listing leave the grid gives their memory back to the system,
// not only to the allocator, and the memory pane shows it: another listing, Open of
// another file, a click on the root or on an object with a script, and Start Repair.
TEST(MainFrameTest, RowsThatLeaveTheGridGiveTheirMemoryBack) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
#endif
  QTemporaryDir dir;
  const QString otherFile = dir.filePath("other.mdf");
  {
    QFile file(otherFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One page of zeros. The case needs a file that can be chosen, and what a scan would find in
    // it does not matter here.
    file.write(QByteArray(8192, '\0'));
  }
  struct Case {
    const char* name;
    // Gets a window whose grid holds 100,000 rows and must make them leave it.
    std::function<void(FixtureWindow&)> drop;
  };
  const Case cases[] = {
      {"another listing", [](FixtureWindow& w) { w.ClickLabel(w.Table("dbo.U")); }},
      {"open another file",
       [&](FixtureWindow& w) {
         // Stands in for running the modal dialog: the file is chosen and OK pressed in code, and
         // the result goes back as if a user had done it.
         w.frame->Commands()->handlers->SetDialogRunner([&](SelectDatabaseDialog& dialog) {
           dialog.ChooseFile(otherFile);
           dialog.OnOK();
           return dialog.result();
         });
         EXPECT_TRUE(w.frame->Commands()->handlers->OpenDatabaseFile());
       }},
      {"click on the root", [](FixtureWindow& w) { w.ClickLabel(w.frame->GetLeftPane()->RootItem()); }},
      {"click on a sequence",
       [](FixtureWindow& w) {
         w.ClickLabel(w.Child(w.Child(w.Child(w.frame->GetLeftPane()->RootItem(), "Programmablity"), "Sequences"),
                              "Seq1"));
       }},
      {"start repair", [](FixtureWindow& w) { w.frame->Commands()->handlers->StartRepair(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixtureWindow w;
    w.AddTable("dbo.T", 5, {"n", "text"});
    w.AddTable("dbo.U", 6, {"n"});
    // Goes in before the tree is built, or the tree would have no "Seq1" for the sequence case to
    // click.
    fixture::AddSequenceAndSynonym(OpenedDatabase(*w.app.files()), 56, 9);
    w.frame->BuildObjectTree();
    w.frame->show();
    // The worker's listings bring no rows, so the grid holds just what the test feeds it. That is
    // also why the other listing, of dbo.U, leaves a row count of 0.
    w.app.hooks().listRows = [](DatabaseFiles&, const StructTable&) {};
    // A listing of 1,000 rows a batch (about 600 KB), as the worker's batches bring it.
    auto list = [&w](int batches) {
      w.ClickLabel(w.Table("dbo.T"));
      w.app.WaitForWorker();
      for (int b = 0; b < batches; ++b) {
        RowBatch batch;
        // Marks the start of a listing, so it is set on batch 0 alone and the others add to what
        // is there.
        batch.first = b == 0;
        for (uint32_t k = 0; k < 1000; ++k) {
          batch.rows.push_back({std::to_string(k), std::string(600, 'v')});
          // A new page entry every 20 rows gives 50 to a batch. The page number b * 100 + k / 20
          // differs from batch to batch: batch 0 has 0 to 49, batch 1 has 100 to 149. Row 0 opens
          // an entry, so back() below has one to count in.
          if (k % 20 == 0) batch.pages.push_back({1, uint32_t(b * 100 + k / 20), 0});
          ++batch.pages.back().rows;
        }
        w.frame->OnAddRecordRows(batch);
      }
    };
    // The second listing is the one measured: once the allocator has given back large
    // blocks, it serves the next ones from its heap, which only a trim returns.
    list(10);
    // Listing the other table drops the first 10,000 rows, so the baseline is taken with an empty
    // grid but with an allocator that has already served large blocks.
    w.ClickLabel(w.Table("dbo.U"));
    w.app.WaitForWorker();
    malloc_trim(0);
    // Bytes in use by glibc's heap, taken after the trim as the starting point for the check after
    // the large listing.
    const size_t inUse0 = mallinfo2().uordblks;
    list(100);
    ASSERT_NE(w.frame->GetRightPane()->GridModel(), nullptr);
    ASSERT_EQ(w.frame->GetRightPane()->GridModel()->RowCount(), 100000);
    const int64_t residentFull = ResidentMemoryKiB();
    // 100,000 rows of 600 characters are 60,000,000 bytes, more than the 52,428,800 of 50 << 20.
    // This makes sure the rows really take that memory, without which the drop measured below
    // would mean nothing.
    ASSERT_GT(mallinfo2().uordblks, inUse0 + (size_t(50) << 20));
    // The memory pane as the listing's reports left it, and after the rows have gone.
    auto shown = [&w] { return w.frame->Status()->MemoryText().mid(14, 8).toLongLong(); };
    w.frame->OnUpdateMemoryUse();
    // The pane and residentFull are measured one after the other, so they may differ a little;
    // 1024 KiB is allowed.
    ASSERT_GT(shown(), residentFull - 1024);
    c.drop(w);
    w.app.WaitForWorker();
    QApplication::processEvents();
    const RecordTableModel* model = w.frame->GetRightPane()->GridModel();
    // A grid that is gone altogether counts as empty.
    EXPECT_EQ(model ? model->RowCount() : 0, 0);
    // At least 40 MiB must go back out of the roughly 57 MiB of cell text, which leaves room for
    // what the process keeps for other uses.
    EXPECT_LT(ResidentMemoryKiB(), residentFull - 40 * 1024) << "the freed rows leave the process";
    EXPECT_LT(shown(), residentFull - 40 * 1024) << "the memory pane shows what is left";
  }
}

TEST(MainFrameTest, AnEarlyFinishedReportDoesNotMakeTheWindowIdle) {
  FixtureWindow w;
  w.AddTable("dbo.T", 5, {"a"});
  w.frame->BuildObjectTree();
  // Both flags cross threads, hence atomic: reported tells the test that the hook is inside the
  // task, release lets the hook return.
  std::atomic<bool> release{false};
  std::atomic<bool> reported{false};
  w.app.hooks().listRows = [&](DatabaseFiles& files, const StructTable&) {
    // The report is posted; the thread has not ended when the window takes it.
    dynamic_cast<tasks::TaskReporter&>(files.reporter()).ThreadFinished();
    reported = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  w.frame->show();
  w.ClickLabel(w.Table("dbo.T"));
  while (!reported) QTest::qWait(5);
  QTest::qWait(50);  // the early report is handled
  EXPECT_FALSE(w.app.IsIdle());
  EXPECT_TRUE(w.app.WorkerRunning());
  EXPECT_TRUE(w.frame->Commands()->stop->isEnabled());
  // No second worker while the first runs.
  w.ClickLabel(w.Table("dbo.T"));
  EXPECT_FALSE(w.frame->GetLeftPane()->RootItem() == nullptr);
  // Has to be set before the wait, since the hook loops until it sees it and the worker could not
  // end.
  release = true;
  w.app.WaitForWorker();
  EXPECT_TRUE(w.app.IsIdle());
  EXPECT_FALSE(w.app.WorkerRunning());
  EXPECT_FALSE(w.frame->Commands()->stop->isEnabled());
}

// A listing plays the part of the save here: its hook raises the flag that a finished save leaves,
// and the window acts on it when the worker ends.
TEST(MainFrameTest, ASavedDatabaseIsReportedOnceWhenTheWorkerEnds) {
  FixtureWindow w;
  w.AddTable("dbo.T", 5, {"a"});
  w.frame->BuildObjectTree();
  w.app.session().m_strSavedFolder = "/srv/recovered/";
  w.app.hooks().listRows = [&](DatabaseFiles& files, const StructTable&) {
    w.app.session().m_bSaveSucceeded = 1;  // as the save's last step leaves it
    // One report more than the task's own: the window still tells of the save once.
    dynamic_cast<tasks::TaskReporter&>(files.reporter()).ThreadFinished();
  };
  w.frame->show();
  // Set before the click, so the one message is recorded together with the state of Stop.
  w.dialogs.stop = w.frame->Commands()->stop;
  w.ClickLabel(w.Table("dbo.T"));
  w.app.WaitForWorker();
  QApplication::processEvents();
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  EXPECT_EQ(w.dialogs.stopEnabled, std::vector<bool>{false}) << "the task has ended: nothing to stop";
  EXPECT_EQ(w.dialogs.messages[0].first, "Recovery process is successfully completed.");
  EXPECT_EQ(w.dialogs.messages[0].second, "\nRecovered file saved at the desired location.");
  // The save's own last lines name the folder (they are the task's): the window adds none.
  EXPECT_EQ(w.LogLines().count("Recovered file saved at location : /srv/recovered/"), 0);
  // Telling of the save also clears the flag, so the end of the next task does not announce the
  // same save again.
  EXPECT_EQ(w.app.session().m_bSaveSucceeded, 0);
}

// A save whose rows could not all be read ends in the message that says the database
// is incomplete, never in the message of success.
TEST(MainFrameTest, ASaveThatLostATableEndsAsIncomplete) {
  FixtureWindow w;
  w.AddTable("dbo.T", 5, {"a"});
  w.frame->BuildObjectTree();
  w.dialogs.serverAnswer = [](tasks::SaveRequest& request) {
    request.login.server = "srv";
    request.defaultFileLocation = true;
    return true;
  };
  tasks::EngineHooks& hooks = w.app.hooks();
  hooks.localDataFolder = ::testing::TempDir() + "main_frame_test";
  hooks.connectTarget = [](DatabaseFiles&, SaveTarget& target, const tasks::SaveRequest&) {
    tasks::TargetConnectResult connected;
    connected.created = true;
    // This name comes back in the verdict, "The database Recovered_fixture is incomplete".
    target.databaseName = "Recovered_fixture";
    return connected;
  };
  hooks.runSaveStep = [](tasks::SaveStep step, const tasks::SaveStepInputs& in) {
    if (step == tasks::SaveStep::kTables)
      for (int32_t id : in.tableIds) in.target.tally.TableCreated(id);
    return true;
  };
  // A result without rows that reports one table as not read. Both the count and the save hook
  // return it, yet the verdict below must speak of 1 table: the two reports are not added up.
  auto tableNotRead = [] {
    RowsRead read;
    read.lost.tablesNotRead = 1;
    return read;
  };
  hooks.countRows = [tableNotRead](DatabaseFiles&, const StructTable&) { return tableNotRead(); };
  hooks.saveRows = [tableNotRead](DatabaseFiles&, SaveTarget&, const StructTable&) { return tableNotRead(); };
  w.dialogs.stop = w.frame->Commands()->stop;
  w.frame->Commands()->handlers->StartRepair();
  EXPECT_TRUE(w.dialogs.stop->isEnabled()) << "the save runs";
  w.app.WaitForWorker();
  QApplication::processEvents();
  ASSERT_EQ(w.dialogs.messages.size(), 1u);
  // The save waits for its last box and ends: Stop is off while the box is up.
  EXPECT_EQ(w.dialogs.stopEnabled, std::vector<bool>{false});
  EXPECT_EQ(w.dialogs.messages[0].first, "Recovery process completed with errors.");
  EXPECT_EQ(w.dialogs.messages[0].second,
            "The database Recovered_fixture is incomplete: 1 table(s) could not be read; see the log.\n"
            "Recovered file saved at location : ");
  // The log ends with the box's verdict and where the database's files went.
  const QStringList log = w.LogLines();
  // The box's second text holds a line break, so in the log it becomes two lines; with the first
  // text that makes the three checked here.
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(log[log.size() - 3], "Recovery process completed with errors.");
  EXPECT_EQ(log[log.size() - 2], "The database Recovered_fixture is incomplete: 1 table(s) could not be read; see the log.");
  EXPECT_EQ(log[log.size() - 1], "Recovered file saved at location : ");
}

// The worker's save asks its questions of the window's dialogs on the window's thread
// and waits for each answer: the server, then the FILESTREAM folder.
TEST(MainFrameTest, TheSaveQuestionsAreAskedOnTheWindowsThread) {
  FixtureWindow w;
  w.AddTable("dbo.T", 1, {"a"});
  w.frame->BuildObjectTree();
  // Without this flag the save would have no reason to ask for the FILESTREAM folder.
  w.app.state().m_bHasFileStream = 1;
  std::string answered;
  w.dialogs.serverAnswer = [&](tasks::SaveRequest& request) {
    request.login.server = "srv";
    return true;
  };
  // Reads the login inside the save, which shows that the answer given on the window's thread
  // arrived in the worker's request.
  w.app.hooks().connectTarget = [&](DatabaseFiles&, SaveTarget&, const tasks::SaveRequest& request) {
    answered = request.login.server;
    return tasks::TargetConnectResult();  // stopped before a database was created
  };
  w.frame->Commands()->handlers->StartRepair();
  w.app.WaitForWorker();
  EXPECT_EQ(w.dialogs.asked,
            std::vector<std::string>({"server on the window's thread", "filestream on the window's thread"}));
  EXPECT_EQ(answered, "srv");
}

TEST(MainFrameTest, StopDuringAListingEndsTheWorkerAndLeavesTheWindowIdle) {
  FixtureWindow w;
  w.AddTable("dbo.Big", 7, {"n", "text"});
  w.frame->BuildObjectTree();
  std::atomic<int64_t> produced{0};
  // The stop request is looked at before a row is made, so a row is either reported whole or not
  // at all. The short sleep every 64 rows gives the window time to handle what has been posted.
  w.app.hooks().listRows = [&](DatabaseFiles& files, const StructTable&) {
    // Rows without end, until the stop request is seen after a row.
    for (int64_t i = 0;; ++i) {
      if (files.app().StopRequested()) return;
      files.reporter().AddRecordRows({{std::to_string(i), "row"}}, i == 0);
      // Set after the report, so it counts rows already handed over. The grid may hold fewer, as
      // rows on their way when Stop came need not be shown, but not more.
      produced = i + 1;
      if (i % 64 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  };
  w.frame->show();
  w.ClickLabel(w.Table("dbo.Big"));
  while (produced < 5000) QTest::qWait(5);
  EXPECT_FALSE(w.app.IsIdle());
  w.frame->Commands()->handlers->StopProcess();
  EXPECT_EQ(w.dialogs.questions, 1);
  EXPECT_TRUE(w.app.IsIdle());
  EXPECT_FALSE(w.app.WorkerRunning());
  ASSERT_FALSE(w.dialogs.messages.empty());
  EXPECT_EQ(w.dialogs.messages.back().second, "Current  process stopped by user.");
  EXPECT_TRUE(w.LogLines().back().startsWith("Process stopped by user on "));
  // A click in the tree kept the session: the tree stays.
  EXPECT_NE(w.Table("dbo.Big"), nullptr);
  QApplication::processEvents();
  RecordTableModel* model = w.frame->GetRightPane()->GridModel();
  ASSERT_NE(model, nullptr);
  EXPECT_GT(model->RowCount(), 0);
  EXPECT_LE(model->RowCount(), produced.load());
  // Rows are numbered from 0, so with 5000 rows in the grid the last must read "4999". A batch
  // lost or added twice on the way would shift that number.
  EXPECT_EQ(model->CellText(model->RowCount() - 1, 0), std::to_string(model->RowCount() - 1));
}

TEST(MainFrameTest, StopEndsTheRowReaderOfASampleTable) {
  std::string path = fixture::SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  Window w;
  w.frame->show();
  ASSERT_TRUE(w.Scan(path));
  // The program's own reader, entered only once the stop request is on its way.
  tasks::EngineHooks real = tasks::DefaultEngineHooks(::testing::TempDir());
  std::atomic<bool> entered{false};
  // Holds the reader back until the request stands, so the outcome does not depend on how fast
  // 2155 rows are read.
  w.app.hooks().listRows = [&](DatabaseFiles& files, const StructTable& table) {
    entered = true;
    while (!files.app().StopRequested()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    real.listRows(files, table);
  };
  w.ClickLabel(w.Child(w.Child(w.frame->GetLeftPane()->RootItem(), "Tables"), "dbo.Order Details"));
  while (!entered) QTest::qWait(1);
  w.frame->Commands()->handlers->StopProcess();
  EXPECT_TRUE(w.app.IsIdle());
  EXPECT_FALSE(w.app.WorkerRunning());
  EXPECT_TRUE(w.LogLines().back().startsWith("Process stopped by user on "));
  RecordTableModel* model = w.frame->GetRightPane()->GridModel();
  ASSERT_NE(model, nullptr);
  EXPECT_LT(model->RowCount(), 2155) << "the reader ended at the stop, before the table's end";
  // The next listing runs to its end.
  w.app.hooks() = real;
  w.ClickLabel(w.Child(w.Child(w.frame->GetLeftPane()->RootItem(), "Tables"), "dbo.Order Details"));
  w.app.WaitForWorker();
  EXPECT_EQ(w.frame->GetRightPane()->GridModel()->RowCount(), 2155);
}

// No worker runs at either call. The question is asked both times, and neither a no nor a yes with
// nothing to stop may show a message or touch the tree.
TEST(MainFrameTest, StopAnsweredNoOrWhenIdleChangesNothing) {
  FixtureWindow w;
  w.AddTable("dbo.T", 5, {"a"});
  w.frame->BuildObjectTree();
  w.dialogs.answerYes = false;
  w.frame->Commands()->handlers->StopProcess();
  w.dialogs.answerYes = true;
  w.frame->Commands()->handlers->StopProcess();  // idle: nothing to stop
  EXPECT_TRUE(w.dialogs.messages.empty());
  // Each line of the question reads as it is, without a blank before it.
  const std::string question =
      "Do you want to stop the current process ? / This process can not be resumed from current\nstate and has to be "
      "restarted.";
  EXPECT_EQ(w.dialogs.yesNoAsked, (std::vector<std::string>{question, question}));
  EXPECT_NE(w.Table("dbo.T"), nullptr);
}

TEST(MainFrameTest, StopDuringTheFirstScanEmptiesTheTree) {
  FixtureWindow w;  // no tables: the worker runs the Scan
  std::atomic<bool> release{false};
  std::atomic<bool> entered{false};
  // Blocks the worker at the opening of the file, then fails as a missing file would. With entered
  // the test knows that the scan has got this far.
  w.app.SetFileOpener([&](const std::string&, Status* st) -> std::unique_ptr<FileReader> {
    entered = true;
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (st) *st = Status::IoError("no such file");
    return nullptr;
  });
  w.app.OpenDataFile("/nonexistent/slow.mdf");
  // Takes out the pause between tries to open the file, so the failing open does not slow the
  // test.
  w.app.files()->store().SetRetryPause([] {});
  ASSERT_TRUE(w.frame->StartScan());
  while (!entered) QTest::qWait(1);
  // The timer fires on the window's thread while StopProcess waits there. It can do so only if
  // that wait goes on handling events; a wait that blocked the thread would leave the worker held
  // for good.
  QTimer::singleShot(30, [&] { release = true; });
  w.frame->Commands()->handlers->StopProcess();
  EXPECT_TRUE(w.app.IsIdle());
  // A stopped first scan leaves no session to return to, so the root has its starting name and no
  // children. A stopped listing, in contrast, keeps the tree.
  EXPECT_EQ(w.frame->GetLeftPane()->RootItem()->text(0), "Marquon Tessaly SQL Recovery");
  EXPECT_EQ(w.frame->GetLeftPane()->RootItem()->childCount(), 0);
  EXPECT_TRUE(w.app.state().m_strOpenFileName.empty());
  EXPECT_TRUE(release.load());
  EXPECT_TRUE(w.LogLines().contains("Detected database version : ")) << w.frame->Log()->GetLogText().toStdString();
}

// Only a scan reads the catalog: on an engine without tables, whatever task was asked
// runs the scan (here of a file that cannot be opened, which ends with its message).
TEST(MainFrameTest, AnyTaskOnAnEngineWithoutTablesScans) {
  struct Case {
    const char* what;
    tasks::RecoverRequest request;
  } cases[] = {
      {"preview", tasks::PreviewTask{4, 7, "v"}},
      {"save", tasks::SaveTask{{1}}},
      {"list", tasks::ListRecordsTask{0}},
  };
  for (const Case& c : cases) {
    Window w;
    ASSERT_TRUE(w.app.OpenDataFile("/nonexistent/none.mdf")) << c.what;
    w.app.files()->store().SetRetryPause([] {});
    // Starts the task on the frame directly, since an empty tree has no items that could be
    // clicked for it.
    ASSERT_TRUE(w.frame->StartTask(c.request)) << c.what;
    w.app.WaitForWorker();
    // The same text has to arrive twice, as a line in the log and as the one box.
    EXPECT_TRUE(w.LogLines().contains("The file is being used by MS SQL Server.")) << c.what;
    ASSERT_EQ(w.dialogs.messages.size(), 1u) << c.what;
    EXPECT_EQ(w.dialogs.messages[0].first, "The file is being used by MS SQL Server.") << c.what;
  }
}

// A file whose catalog was read and holds no table (reviewsdb-2000from70 with the page of
// its object rows zeroed: two procedures stay) is saved for its other objects: Start
// Repair runs the save, not the scan again, and the log says why there are no tables.
TEST(MainFrameTest, StartRepairOfAFileWithoutTablesSavesItsOtherObjects) {
  const std::string path = fixture::SamplePath("../more-samples/reviewsdb-2000from70.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  Window w;
  fixture::MemoryFiles files;
  // Zeroing the page takes the rows of the tables out of the catalog, which the count of 0 after
  // the scan confirms.
  files.Put(path, fixture::ApplyEdits(fixture::ReadWholeFile(path), *fixture::ParseEdits("zero 8")));
  w.app.SetFileOpener(files.Opener());
  ASSERT_TRUE(w.Scan(path));
  ASSERT_TRUE(w.LogLines().contains("Total table(s) present  :  0"));
  w.dialogs.serverAnswer = [](tasks::SaveRequest& request) {
    request.login.server = "srv";
    return true;
  };
  tasks::EngineHooks& hooks = w.app.hooks();
  hooks.localDataFolder = ::testing::TempDir() + "main_frame_test";
  hooks.connectTarget = [](DatabaseFiles&, SaveTarget&, const tasks::SaveRequest&) {
    tasks::TargetConnectResult connected;
    connected.created = true;
    return connected;
  };
  std::vector<tasks::SaveStep> steps;
  // Notes the steps in the order they run. Returning true lets the save go on to the next one.
  hooks.runSaveStep = [&steps](tasks::SaveStep step, const tasks::SaveStepInputs&) {
    steps.push_back(step);
    return true;
  };
  // Counted before the repair: a second scan would write the line again, so an equal count
  // afterwards shows that none ran.
  const int scans = int(w.LogLines().count("Total table(s) present  :  0"));
  w.frame->Commands()->handlers->StartRepair();
  w.app.WaitForWorker();
  QApplication::processEvents();
  const QStringList log = w.LogLines();
  EXPECT_EQ(log.count("Total table(s) present  :  0"), scans) << "the scan ran again";
  EXPECT_TRUE(log.contains("The file holds no user table: the save creates its other objects."));
  EXPECT_TRUE(log.contains("Repairing Stored Procedures"));
  EXPECT_NE(std::find(steps.begin(), steps.end(), tasks::SaveStep::kProcedures), steps.end());
}

// The worker's version question is asked with the version dialog on the window's
// thread; OK answers with the button shown selected and the worker reads the catalog
// the answer names.
class VersionDialogs : public ScriptedDialogs {
 public:
  // Runs the real dialog and answers it from inside its own event loop, so the button it has
  // selected by itself can be read before OK is pressed.
  bool AskVersion(QWidget* parent, DatabaseVersion& version) override {
    onGuiThread = QThread::currentThread() == QApplication::instance()->thread();
    VersionDialog dialog(version, parent);
    // Queued before exec, the timer fires once the dialog's loop runs. Naming the dialog as
    // context drops the call if the dialog is gone by then.
    QTimer::singleShot(0, &dialog, [&] {
      shownSelected = dialog.CheckedButton();
      dialog.accept();
    });
    return dialog.exec() == VersionDialog::kIdOk;
  }
  bool onGuiThread = false;
  int shownSelected = 0;
};

TEST(MainFrameTest, TheVersionQuestionIsAskedOnTheWindowsThread) {
  fixture::TempDir dir;
  std::string path = dir.File("v782.mdf");
  // A later version than the program knows: the dialog offers the newest known.
  ASSERT_TRUE(fixture::DataFileBuilder().Versions(782, 782).Write(path));
  // Built by hand because Window has ScriptedDialogs as a fixed member. The frame comes last here
  // too, so it is destroyed before the two objects it uses.
  AppObject app;
  VersionDialogs dialogs;
  MainFrame frame(app, &dialogs);
  ASSERT_TRUE(app.OpenDataFile(path));
  ASSERT_TRUE(frame.StartScan());
  app.WaitForWorker();
  EXPECT_TRUE(dialogs.onGuiThread);
  EXPECT_EQ(dialogs.shownSelected, VersionDialog::kVersion2012);
  const AppState& s = app.state();
  EXPECT_TRUE(s.m_version.asked);
  // The catalog kind must follow from the answer whichever it was, so the check is written against
  // the recorded choice and not against one fixed kind.
  EXPECT_EQ(s.m_version.catalogKind, s.m_version.userChose2005Plus ? CATALOG_2005 : CATALOG_2000);
  // The empty fixture holds no catalog: the engine's message came through the window.
  ASSERT_FALSE(dialogs.messages.empty());
  EXPECT_TRUE(app.IsIdle());
}

TEST(MainFrameTest, ALogLineShowsTheHiddenLogBarAndIsKeptWhole) {
  Window w;
  w.frame->show();
  w.frame->LogBar()->hide();
  std::string longPiece(1500, 'x');
  w.frame->OnAddLogLine("first", false);
  // True continues the last line, so the 1500 characters join "first" in one line. With the title
  // line and "second" that makes three.
  w.frame->OnAddLogLine(longPiece, true);
  w.frame->OnAddLogLine("second", false);
  EXPECT_TRUE(w.frame->LogBar()->isVisible());
  EXPECT_TRUE(w.frame->LogHasText());
  QStringList lines = w.LogLines();
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[0].toStdString(), MessageLog::kTitleLine);
  EXPECT_EQ(lines[1].toStdString(), "first" + longPiece);
  EXPECT_EQ(lines[2], "second");
}

// A line longer than the log is wide scrolls the view to its end; the lines after it are
// shown from their start, whether they are new lines or continue the last one.
TEST(MainFrameTest, TheLogShowsEachNewLineFromItsStart) {
  Window w;
  w.frame->resize(640, 480);
  w.frame->show();
  CReadOnlyEdit* edit = w.frame->Log()->Edit();
  // 21 characters and 129 more give a line of 150. The assertion below makes sure that this is
  // wider than the log in a window of 640 pixels.
  const std::string refusal = "The row was refused: " + std::string(129, 'r');
  w.frame->OnAddLogLine(refusal, false);
  QApplication::processEvents();
  ASSERT_GT(edit->horizontalScrollBar()->maximum(), 0) << "the refusal is wider than the log";
  for (const bool continued : {false, true}) {
    SCOPED_TRACE(continued ? "a continued line" : "a new line");
    // Scrolled to the far right before each addition, so the 0 checked below comes from the new
    // text and not from a view that was already at the start.
    edit->horizontalScrollBar()->setValue(edit->horizontalScrollBar()->maximum());
    w.frame->OnAddLogLine("The connection to the server was lost.", continued);
    QApplication::processEvents();
    EXPECT_EQ(edit->horizontalScrollBar()->value(), 0);
    QTextCursor start(edit->document()->lastBlock());
    const QRect where = edit->cursorRect(start);
    // A scroll value of 0 covers the horizontal side alone; this also requires that the last line
    // has been scrolled into view vertically.
    EXPECT_TRUE(edit->viewport()->rect().contains(where.center())) << "the last line's start is in view";
  }
}

// Follows the bar's value with an end of 10: it starts at 2, a step of 0 counts as one and gives
// 3, four gathered steps give 7, and 100 more are cut off at 10.
TEST(MainFrameTest, ProgressBarLivesFromStartToFinish) {
  Window w;
  w.frame->show();
  StatusPanes* s = w.frame->Status();
  w.frame->OnStatusProgress(ProgressAction::kStep, 0);  // no bar: nothing
  EXPECT_FALSE(s->ProgressShown());
  w.frame->OnStatusProgress(ProgressAction::kStart, 10);
  ASSERT_TRUE(s->ProgressShown());
  EXPECT_EQ(s->MessageText(), "Processing");
  EXPECT_EQ(s->Progress()->value(), 2);
  w.frame->OnStatusProgress(ProgressAction::kStep, 0);
  EXPECT_EQ(s->Progress()->value(), 3);
  w.frame->OnStatusProgress(ProgressAction::kStep, 4);  // steps gathered on the way
  EXPECT_EQ(s->Progress()->value(), 7);
  w.frame->OnStatusProgress(ProgressAction::kStep, 100);
  EXPECT_EQ(s->Progress()->value(), 10) << "the bar stops at its end";
  w.frame->OnStatusProgress(ProgressAction::kFinish, 0);
  EXPECT_FALSE(s->ProgressShown());
  EXPECT_EQ(s->MessageText(), "Ready");
  w.frame->OnUpdateRecordCount(42);
  EXPECT_EQ(s->RecordText(), " Records : 00000042");
  w.frame->OnUpdateMemoryUse();
  EXPECT_TRUE(w.frame->Status()->MemoryText().endsWith(" KB"));
}

TEST(MainFrameTest, SequenceAndSynonymShowTheirStatements) {
  FixtureWindow w;
  w.AddTable("dbo.T", 5, {"a"});
  // The 56 and the 9 come back in the sequence's statement as "As int" and "Maxvalue 9".
  fixture::AddSequenceAndSynonym(OpenedDatabase(*w.app.files()), 56, 9);
  w.frame->BuildObjectTree();
  w.frame->show();
  QTreeWidgetItem* root = w.frame->GetLeftPane()->RootItem();
  struct Case {
    QTreeWidgetItem* item;
    QString text;
  };
  // The items are looked up once, ahead of the clicks. Showing a script does not rebuild the tree,
  // so the pointers stay good for the whole loop.
  const Case cases[] = {
      {w.Child(w.Child(w.Child(root, "Programmablity"), "Sequences"), "Seq1"),
       "Create Sequence [dbo].[Seq1] As int Start With 1 Increment By 1 Minvalue 1 Maxvalue 9 No Cycle No Cache"},
      {w.Child(w.Child(root, "Synonyms"), "Cust"), "Create Synonym [dbo].[Cust] For [Sales].[dbo].[Customer]"},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.item, nullptr) << c.text.toStdString();
    w.ClickLabel(c.item);
    w.app.WaitForWorker();
    EXPECT_TRUE(w.frame->GetRightPane()->ScriptBox()->toPlainText().contains(c.text))
        << w.frame->GetRightPane()->ScriptBox()->toPlainText().toStdString();
  }
}

// Clicks on objects kept only as stored definition text show their scripts: a CHECK
// constraint, a column default and a trigger of pubs, and a rule and a default object
// of a small written database.
TEST(MainFrameTest, ClicksOnStoredTextObjectsShowTheirScripts) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "pubs.mdf");
  // Clicks an item, waits and returns the text of the script pane. A missing item is reported and
  // gives an empty string, in which the caller's search fails; a fatal assertion cannot be used in
  // a lambda that returns a value.
  auto scriptOf = [](Window& w, QTreeWidgetItem* item) {
    EXPECT_NE(item, nullptr);
    if (item == nullptr) return std::string();
    w.ClickLabel(item);
    w.app.WaitForWorker();
    QApplication::processEvents();
    return w.frame->GetRightPane()->ScriptBox()->toPlainText().toStdString();
  };
  {
    std::string path = fixture::SamplePath("pubs.mdf");
    ASSERT_FALSE(path.empty()) << "sample missing";
    Window w;
    w.frame->show();
    ASSERT_TRUE(w.Scan(path));
    QTreeWidgetItem* authors = w.Child(w.Child(w.frame->GetLeftPane()->RootItem(), "Tables"), "dbo.authors");
    ASSERT_NE(authors, nullptr);
    EXPECT_NE(scriptOf(w, w.Child(w.Child(authors, "Constraints"), "CK__authors__zip__014935CB"))
                  .find("ALTER TABLE [dbo].[authors] WITH CHECK ADD CONSTRAINT [CK__authors__zip__014935CB] CHECK "
                        "(([zip] like '[0-9][0-9][0-9][0-9][0-9]')) "),
              std::string::npos);
    EXPECT_NE(scriptOf(w, w.Child(w.Child(authors, "Table Defaults"), "DF__authors__phone__00551192"))
                  .find("ALTER TABLE [dbo].[authors] WITH NOCHECK ADD CONSTRAINT [DF__authors__phone__00551192] "
                        "default ('UNKNOWN') For [phone]"),
              std::string::npos);
    QTreeWidgetItem* prog = w.Child(w.frame->GetLeftPane()->RootItem(), "Programmablity");
    std::string trigger = scriptOf(w, w.Child(w.Child(prog, "Triggers"), "employee_insupd"));
    EXPECT_NE(trigger.find("CREATE TRIGGER employee_insupd"), std::string::npos) << trigger;
  }
  fixture::TempDir dir;
  fixture::CatalogFixture2005 f;
  f.AddTable(1, "T", {"a", "b"});
  // The ids 600 and 700 tie these object rows to their text rows below. The two-character type
  // code decides the group in the tree: "D " puts Zero under Defaults, "R " puts Positive under
  // Rules.
  f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(600, 1, "D ", "Zero"));
  f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(700, 1, "R ", "Positive"));
  f.Add(&SystemTablePages::moduleTexts, fixture::ModuleTextRow(1, 600, 0, 0, 2, "create default Zero as 0"));
  f.Add(&SystemTablePages::moduleTexts, fixture::ModuleTextRow(1, 700, 0, 0, 2, "create rule Positive as @v > 0"));
  ASSERT_TRUE(f.Write(dir.File("rules.mdf")));
  Window w;
  w.frame->show();
  ASSERT_TRUE(w.Scan(dir.File("rules.mdf")));
  QTreeWidgetItem* prog = w.Child(w.frame->GetLeftPane()->RootItem(), "Programmablity");
  // The whole stored statement is looked for as part of the pane's text, since a heading stands
  // above it.
  EXPECT_NE(scriptOf(w, w.Child(w.Child(prog, "Rules"), "Positive")).find("create rule Positive as @v > 0"),
            std::string::npos);
  EXPECT_NE(scriptOf(w, w.Child(w.Child(prog, "Defaults"), "Zero")).find("create default Zero as 0"),
            std::string::npos);
}


}  // namespace
}  // namespace mq::app

namespace mq::app {
namespace {

TEST(MainFrameTest, KeysIndexesForeignKeysAndTypesShowTheirScripts) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "pubs.mdf");
  struct Case {
    const char* file;
    QStringList path;  // labels from the root
    QString text;
  };
  const Case cases[] = {
      {"northwnd.mdf", {"Tables", "dbo.Orders", "Primary Keys", "PK_Orders"},
       "CONSTRAINT [PK_Orders] PRIMARY KEY CLUSTERED ( [OrderID] ));"},
      {"northwnd.mdf", {"Tables", "dbo.Orders", "Indexes", "ShippedDate"},
       "Create index [ShippedDate] on [dbo].[Orders]([ShippedDate]) "},
      {"northwnd.mdf", {"Tables", "dbo.Employees", "Indexes", "PostalCode"},
       "Create index [PostalCode] on [dbo].[Employees]([PostalCode]) "},
      {"northwnd.mdf", {"Tables", "dbo.Orders", "Foreign Keys", "FK_Orders_Shippers"},
       "ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [FK_Orders_Shippers] FOREIGN KEY ([ShipVia]) "
       "REFERENCES [dbo].[Shippers]([ShipperID])"},
      {"pubs.mdf", {"Programmablity", "DataTypes", "empid"}, "EXEC sp_addtype 'empid','char(9)','NOT NULL'"},
  };
  // A new window and a new scan for each case, so a script left in the pane by an earlier case
  // cannot pass for this one.
  for (const Case& c : cases) {
    std::string path = fixture::SamplePath(c.file);
    ASSERT_FALSE(path.empty()) << c.file << " missing";
    Window w;
    w.frame->resize(1000, 700);
    w.frame->show();
    ASSERT_TRUE(w.Scan(path));
    // Follows the labels down from the root, one to a level, for example Tables, dbo.Orders,
    // Primary Keys, PK_Orders.
    QTreeWidgetItem* item = w.frame->GetLeftPane()->ItemAtPath(c.path);
    ASSERT_NE(item, nullptr) << c.path.join('/').toStdString();
    w.ClickLabel(item);
    w.app.WaitForWorker();
    QString shown = w.frame->GetRightPane()->ScriptBox()->toPlainText();
    EXPECT_TRUE(shown.contains(c.text)) << shown.toStdString();
  }
}

}  // namespace
}  // namespace mq::app
