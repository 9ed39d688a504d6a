#include "tasks/recover_tasks.h"

#include <array>

#include "definitions/output_folder.h"
#include "engine/catalog.h"
#include "engine/catalog_read/catalog_read.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/files/database_files.h"
#include "tasks/scan_task.h"
#include "values/sql_names.h"
#include "writer/statement_runner.h"

namespace mq::tasks {

const char* const kDashesLine = "--------------------------------------------------------------";
const char* const kConnectionLostLine = "The connection to the server was lost.";

namespace {

// The verdict's word on a data file that ends before the size its header gives it:
// tables stored past the cut may be named nowhere else. Empty when no file was cut.
std::string CutShortText(const DatabaseFiles::ReadTrouble& trouble) {
  if (trouble.cutShortAt.empty() || trouble.cutFileHeaderPages == 0) return std::string();
  return "the data file is cut short at " + trouble.cutShortAt + " (its header counts " +
         std::to_string(trouble.cutFileHeaderPages) + " pages)";
}

// The verdict's word on a database whose own collation was not read (its boot page is
// damaged): the new database and its character columns took a stand-in.
std::string CollationNotReadText(const AppState& app) {
  if (!app.m_bCollationNotRead) return std::string();
  return "the database's own collation could not be read (" + app.m_strCollationName + " was used)";
}

std::string FormatTime(std::time_t t, const char* pattern) {
  static const std::array<const char*, 7> kDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
  static const std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",
                                                      "May",     "June",     "July",      "August",
                                                      "September", "October", "November", "December"};
  std::tm tm{};
  localtime_r(&t, &tm);
  int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  char buf[128];
  std::snprintf(buf, sizeof buf, pattern, kDays[size_t(tm.tm_wday) % 7], kMonths[size_t(tm.tm_mon) % 12],
                tm.tm_mday, tm.tm_year + 1900, hour12, tm.tm_min, tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
  return buf;
}

// Passes every report on to another reporter; the reporter below changes one report.
class ForwardingReporter : public Reporter {
 public:
  explicit ForwardingReporter(Reporter& inner) : in_(inner) {}
  void AddLogLine(const std::string& t, bool c) override { in_.AddLogLine(t, c); }
  void StatusProgress(ProgressAction a, int64_t s) override { in_.StatusProgress(a, s); }
  void UpdateRecordCount(int64_t c) override { in_.UpdateRecordCount(c); }
  void UpdateMemoryUse() override { in_.UpdateMemoryUse(); }
  void AddRecordBatch(RowBatch batch) override { in_.AddRecordBatch(std::move(batch)); }
  bool AskVersion(DatabaseVersion& v) override { return in_.AskVersion(v); }
  void ShowMessage(const std::string& a, const std::string& b) override { in_.ShowMessage(a, b); }

 private:
  Reporter& in_;
};

// Keeps the last log line's text, so that a line left open for its end is continued
// only while it is still the last: a line logged in between (a damage line, a refusal)
// must never receive another line's end.
class LastLogLine : public ForwardingReporter {
 public:
  using ForwardingReporter::ForwardingReporter;
  void AddLogLine(const std::string& t, bool c) override {
    if (!c && !heading_.empty()) {
      const std::string heading = std::move(heading_);
      heading_.clear();
      AddLogLine(heading, false);
    }
    last_ = c ? last_ + t : t;
    ForwardingReporter::AddLogLine(t, c);
  }
  const std::string& last() const { return last_; }
  // The next new line, if one comes before DropHeading, is logged under heading.
  void HeadNextLine(std::string heading) { heading_ = std::move(heading); }
  // Whether the heading was logged.
  bool DropHeading() {
    const bool logged = heading_.empty();
    heading_.clear();
    return logged;
  }

 private:
  std::string last_;
  std::string heading_;
};

// The engine logs through `watch` while it lives.
class ReportThrough {
 public:
  ReportThrough(DatabaseFiles& files, Reporter& watch) : files_(files), was_(files.reporter()) {
    files_.SetReporter(watch);
  }
  ~ReportThrough() { files_.SetReporter(was_); }
  ReportThrough(const ReportThrough&) = delete;
  ReportThrough& operator=(const ReportThrough&) = delete;

 private:
  DatabaseFiles& files_;
  Reporter& was_;
};

class Tasks {
 public:
  Tasks(DatabaseFiles& files, TaskReporter& window, WorkerSession& session, const EngineHooks& hooks,
        const std::function<std::time_t()>& now)
      : files_(files),
        app_(files.app()),
        rep_(files.reporter()),
        lines_(files.reporter()),
        window_(window),
        session_(session),
        hooks_(hooks),
        now_(now) {}

  // The scan and the save log through lines_, which knows whether a line left open is
  // still the last one.
  void operator()(const ScanTask&) {
    ReportThrough through(files_, lines_);
    Scan();
  }
  void operator()(const ListRecordsTask& task) { ListRecords(task); }
  void operator()(const PreviewTask& task) { Preview(task); }
  void operator()(const SaveTask& task) {
    ReportThrough through(files_, lines_);
    Save(task);
  }

 private:
  void Scan();
  void ListRecords(const ListRecordsTask& task);
  void Preview(const PreviewTask& task);
  void Save(const SaveTask& task);

  bool RunStep(SaveTarget& target, SaveStep step, const SaveTask& task) {
    return !hooks_.runSaveStep ||
           hooks_.runSaveStep(step, SaveStepInputs{OpenedDatabase(files_), session_.m_scanStatements, target, task.tableIds});
  }
  void SaveTo(SaveTarget& target, const SaveTask& task);
  // A connection the server dropped (told once, when first seen): what follows is
  // counted as not sent.
  bool ConnectionLost(SaveTarget& target);
  std::string SavedTableName(const StructTable& table) const;
  void SaveTable(SaveTarget& target, StructTable& table);
  // The rows of a table the save never reached, the connection lost before it.
  void CountTableNotSent(SaveTarget& target, const StructTable& table);
  // The save's last lines, whatever its outcome: the dated end, the verdict the message
  // box shows, and where the database's files are.
  void EndSave(SaveTarget& target, const std::string& endLine);
  // The save's record totals, as the session keeps them for its caller.
  void KeepTotals(const SaveTally& tally);

  void Log(const std::string& text) { lines_.AddLogLine(text, false); }
  void Continue(const std::string& text) { lines_.AddLogLine(text, true); }
  // Ends the line opened as `opened` with `end`, on that line while it is the last one,
  // else on a line of its own that starts with `opened` again: lines logged in between
  // (damage, refusals, users not created) never leave a bare end.
  void EndLine(const std::string& opened, const std::string& end) {
    if (lines_.last() == opened)
      Continue(end);
    else
      Log(opened + end);
  }
  void LogCount(const std::string& label, int count) { Log(label + "  " + std::to_string(count)); }
  bool Stopped() const { return app_.StopRequested(); }
  RowsRead CountRows(const StructTable& table) {
    return hooks_.countRows ? hooks_.countRows(files_, table) : RowsRead();
  }

  DatabaseFiles& files_;
  AppState& app_;
  Reporter& rep_;
  LastLogLine lines_;
  TaskReporter& window_;
  WorkerSession& session_;
  const EngineHooks& hooks_;
  const std::function<std::time_t()>& now_;
  bool lostConnectionTold_ = false;
};

void Tasks::Scan() {
  if (!app_.m_strOpenFileName.empty()) Log("");  // separates successive scans
  session_.m_bCatalogRead = 0;
  Log("Scanning process start on " + FormatLogDate(now_()));
  Log("Detected database version : " + app_.m_version.detectedLabel);
  Log("");

  // The file, the catalog and the readers after it, in their fixed order.
  const ScanResult result = RunScan(files_, session_.m_scanStatements);
  if (result != ScanResult::kOk || Stopped()) return;

  EndLine(app_.m_version.catalogKind == CATALOG_2005 ? CatalogRead::kCatalogReadLine2005
                                                     : CatalogRead::kCatalogReadLine2000,
          "Completed");
  Log("Scanning Process Completed on " + FormatLogDate(now_()));
  Log("");
  window_.RecordCountDialog(1);
  LogCount("Total table(s) present  :", files_.catalog().TableCount());
  Log(kDashesLine);

  // The window builds the tree and leaves the tables' names in tree order.
  window_.ScanComplete();
  session_.m_bScanCompleted = 1;
  session_.m_bCatalogRead = 1;

  for (size_t i = 0; i < session_.m_arrCountTableNames.size(); ++i) {
    StructTable* table = nullptr;
    if (i < session_.m_arrCountTableIds.size()) table = files_.catalog().FindTableById(session_.m_arrCountTableIds[i]);
    if (!table) continue;
    // The count may log damage lines (which name the table): the name and its count
    // are written together once it is known, after them.
    const RowsRead read = CountRows(*table);
    Log(session_.m_arrCountTableNames[i] + "  :  " +
        (read.rowsKnown ? std::to_string(static_cast<uint64_t>(read.rows)) + " Record(s)" : "could not be counted"));
    if (Stopped()) {
      Log(kDashesLine);
      return;
    }
  }

  Log(kDashesLine);
  LogCount("Total Defaults present                         :", files_.catalog().DefaultCount());
  LogCount("Total Rules present                             :", files_.catalog().RuleCount());
  LogCount("Total Trigger present                           :", files_.catalog().TriggerCount());
  LogCount("Total Synonyms present                      :", files_.catalog().SynonymCount());
  if (app_.m_version.sql2012) LogCount("Total Sequence present                      :", files_.catalog().SequenceCount());
  // The catalog counts the system's own procedures with the user's.
  int procedures = files_.catalog().ProcedureCount() >= 30 ? files_.catalog().ProcedureCount() - 30 : files_.catalog().ProcedureCount();
  LogCount("Total Stored Procedures present         :", procedures);
  LogCount("Total User Defined Function present   :", files_.catalog().FunctionCount());
  LogCount("Total Views present                             :", files_.catalog().ViewCount());
  LogCount("Total addextended Property Present   :", files_.catalog().ExtPropertyCount());
  Log(kDashesLine);
  window_.RecordCountDialog(2);
}

void Tasks::ListRecords(const ListRecordsTask& task) {
  const int index = task.tableIndex;
  if (index < 0 || static_cast<size_t>(index) >= files_.catalog().m_listTables.size()) return;
  if (Stopped()) return;
  if (hooks_.listRows) hooks_.listRows(files_, *files_.catalog().m_listTables[size_t(index)]);
}

void Tasks::Preview(const PreviewTask& task) {
  const int kind = task.objectKind;
  std::string text = task.label;
  if (kind >= 1 && kind <= 15 && hooks_.previewScript) {
    bool found = false;
    std::string script = hooks_.previewScript(files_, kind, task.objectId, text, &found);
    if (found) text = script;
  }
  window_.ShowScript(text);
}

std::string Tasks::SavedTableName(const StructTable& table) const {
  return app_.m_version.sql2005Plus ? TableText(table, true) : table.m_strTableName;
}

bool Tasks::ConnectionLost(SaveTarget& target) {
  if (!target.tally.connectionLost) return false;
  if (!lostConnectionTold_) {
    lostConnectionTold_ = true;
    Log(kConnectionLostLine);
    target.CloseConnection();
  }
  return true;
}

void Tasks::SaveTable(SaveTarget& target, StructTable& table) {
  rep_.UpdateRecordCount(0);
  if (Stopped()) return;
  const std::string name = SavedTableName(table);
  Log("Repairing Table.....  " + name);
  LogCount("Total field(s) present  :", table.m_nColumnCount);
  SaveTally& tally = target.tally;
  RowsRead read;
  int64_t recovered = 0;
  if (tally.IsTableCreated(table.m_nTableId)) {
    if (hooks_.saveRows) read = hooks_.saveRows(files_, target, table);
    recovered = read.rows;
  } else {
    // Its INSERTs would all be refused: one line says why there are none, and the rows
    // are counted so that the end of the save says how many did not reach the server.
    Log("Not saved : the records of " + name + ", its table was not created");
    read = CountRows(table);
    const int64_t rows = read.rows;
    rep_.UpdateRecordCount(0);
    tally.lost.recordsNotSent += rows;
    Log("Records not saved in " + name + " : " + std::to_string(rows));
  }
  tally.lost += read.lost;
  tally.recordsSaved += recovered;
  Log("Total record(s) recovered  :  " + std::to_string(recovered));
  Log("Total record(s) rejected  :  " + std::to_string(tally.RecordsRefused(table.m_nTableId)));
  if (const int64_t unknown = tally.RecordsUnknown(table.m_nTableId))
    Log("Record(s) that may or may not be on the server  :  " + std::to_string(unknown));
  if (Stopped() || ConnectionLost(target)) return;
  Log(kDashesLine);
  window_.TableSaved(table.m_nTableId);
}

void Tasks::CountTableNotSent(SaveTarget& target, const StructTable& table) {
  const RowsRead read = CountRows(table);
  rep_.UpdateRecordCount(0);
  SaveTally& tally = target.tally;
  // A table the server refused before the connection was lost keeps its own words.
  if (tally.IsTableRefused(table.m_nTableId))
    tally.lost.recordsNotSent += read.rows;
  else
    tally.CountRecordsNotReached(table.m_nTableId, read.rows);
}

void Tasks::Save(const SaveTask& task) {
  SaveRequest& request = session_.m_saveRequest;
  if (!window_.AskServer(request)) return;
  if (app_.m_bHasFileStream == 1) window_.AskFileStream(app_);
  if (request.login.server.empty()) return;

  SaveTarget target(lines_, task.databaseName, request.defaultFileLocation, request.targetFolder);
  // Stop reaches the target only while it exists; the connection ends with the save,
  // however the save ends (stopped, refused, lost or done).
  struct Running {
    WorkerSession& session;
    SaveTarget& target;
    ~Running() {
      session.SetRunningSave(nullptr);
      target.CloseConnection();
    }
  } running{session_, target};
  session_.SetRunningSave(&target);
  SaveTo(target, task);
  // A stopped save has no verdict; its totals still say how far it got, and the Records
  // counter shows the rows it saved, not the last table's.
  if (Stopped()) {
    KeepTotals(target.tally);
    rep_.UpdateRecordCount(target.tally.recordsSaved);
  }
}

void Tasks::KeepTotals(const SaveTally& tally) {
  session_.m_saveTotals = {tally.recordsSaved, tally.recordsRefused, tally.lost.recordsUnknown,
                           tally.RecordsNotReached() + tally.lost.recordsNotSent};
}

void Tasks::SaveTo(SaveTarget& target, const SaveTask& task) {
  lostConnectionTold_ = false;
  TargetConnectResult connected;
  if (hooks_.connectTarget) connected = hooks_.connectTarget(files_, target, session_.m_saveRequest);
  if (!connected.created) {
    if (!connected.messageLine1.empty() || !connected.messageLine2.empty())
      rep_.ShowMessage(connected.messageLine1, connected.messageLine2);
    return;
  }
  Log("Repair process started on " + FormatLogDate(now_()));
  // The save's part of the log names every failing page the save reads or depends on
  // (the catalog's), whichever read (the scan's, an earlier save) named it before.
  files_.StartLogPart();
  std::string folderError;
  Log("Failure files folder : " + BeginDefinitionSave(target, target.databaseName, hooks_.localDataFolder, &folderError));
  if (!folderError.empty()) Log(folderError);

  // After a lost connection the steps still run, without sending: what they would have
  // written is counted for the end of the save.
  RunStep(target, SaveStep::kUserTypes, task);
  if (files_.catalog().FunctionCount() != 0) RunStep(target, SaveStep::kFunctions, task);
  if (Stopped()) return;
  ConnectionLost(target);

  // A catalog without a table still has its types, views, procedures and functions.
  if (files_.catalog().m_listTables.empty()) Log("The file holds no user table: the save creates its other objects.");
  const std::string tablesLine = "Repairing Tables....";
  if (!lostConnectionTold_) Log(tablesLine);
  const bool tablesCreated = RunStep(target, SaveStep::kTables, task);
  if (!tablesCreated) {
    rep_.ShowMessage("Unable to save repaired database file.",
                     Stopped() ? "The save was stopped before its tables were all created."
                               : "Its tables could not be created; see the log.");
    return;
  }
  if (Stopped()) return;
  if (!ConnectionLost(target)) {
    // The writers may have logged lines of their own (users not created, refusals).
    EndLine(tablesLine, "Completed");
    session_.m_bTablesSaved = 1;
    LogCount("Total table(s)  selected :", int(task.tableIds.size()));
    Log(kDashesLine);
  }

  // Tables by object id: T and t are two tables.
  for (int32_t id : task.tableIds) {
    StructTable* table = files_.catalog().FindTableById(id);
    if (!table) continue;
    if (lostConnectionTold_)
      CountTableNotSent(target, *table);
    else
      SaveTable(target, *table);
    if (Stopped()) return;
  }

  bool headed = false;
  auto headedStep = [&](int count, const char* heading, SaveStep step) {
    if (count == 0) return;
    if (!ConnectionLost(target)) {
      Log(heading);
      headed = true;
    }
    RunStep(target, step, task);
  };
  // Views and defaults may use sequences and synonyms (NEXT VALUE FOR): these go first.
  headedStep(files_.catalog().SequenceCount(), "Repairing Sequence", SaveStep::kSequences);
  headedStep(files_.catalog().SynonymCount(), "Repairing Synonyms", SaveStep::kSynonyms);
  if (Stopped()) return;
  headedStep(files_.catalog().ViewCount(), "Repairing Views", SaveStep::kViews);
  if (Stopped()) return;
  headedStep(files_.catalog().ProcedureCount(), "Repairing Stored Procedures", SaveStep::kProcedures);
  if (Stopped()) return;
  headedStep(files_.catalog().RuleCount(), "Repairing Rules", SaveStep::kRules);
  if (Stopped()) return;
  headedStep(files_.catalog().FunctionCount(), "Repairing User Defined Functions", SaveStep::kFunctions);
  if (Stopped()) return;
  headedStep(files_.catalog().DefaultCount(), "Repairing Defaults", SaveStep::kDefaults);
  if (Stopped()) return;
  for (SaveStep step : {SaveStep::kTableDefaults, SaveStep::kBindDefaultsAndRules, SaveStep::kCheckConstraints,
                        SaveStep::kForeignKeys}) {
    // The table defaults have no heading of their own when no default object was
    // counted: what they log (a default whose text is lost) goes under the defaults'.
    const bool unheaded =
        step == SaveStep::kTableDefaults && files_.catalog().DefaultCount() == 0 && !ConnectionLost(target);
    if (unheaded) lines_.HeadNextLine("Repairing Defaults");
    RunStep(target, step, task);
    if (unheaded && lines_.DropHeading()) headed = true;
    if (Stopped()) return;
  }
  headedStep(files_.catalog().TriggerCount(), "Repairing Trigger", SaveStep::kTriggers);
  if (files_.catalog().ExtPropertyCount() != 0) {
    headedStep(files_.catalog().ExtPropertyCount(), "Repairing Sp_addextended property",
               SaveStep::kExtendedProperties);
    if (!ConnectionLost(target)) Log(kDashesLine);
  } else if (headed && !ConnectionLost(target)) {
    Log(kDashesLine);
  }
  if (Stopped()) return;

  target.CloseConnection();
  EndSave(target, ConnectionLost(target) ? "Repair process ended on " + FormatLogDate(now_())
                                         : "Repair process completed on " + FormatLogDate(now_()));
}

void Tasks::EndSave(SaveTarget& target, const std::string& endLine) {
  Log(endLine);
  SaveTally& tally = target.tally;
  // The Records counter ends at the rows the save saved, not at its last step's objects.
  rep_.UpdateRecordCount(tally.recordsSaved);
  // Tables the catalog could not list are lost to the save as much as unreadable ones.
  tally.lost.tablesNotRead += files_.catalog().m_nTablesLost;
  // Every page that failed its check since the scan began: the catalog's, and those of
  // the tables' reads.
  tally.lost.pagesFailingCheck += files_.pagesFailingCheck();
  // The system tables' pages that held none of their rows: what stood on them is lost.
  tally.lost.pagesLost += files_.catalogPagesLost();
  // The keys and indexes whose column rows were lost, and the foreign keys and CHECK
  // constraints the scan could compose no statement for.
  tally.lost.definitionsLost += session_.m_scanStatements.definitionsLost + files_.catalog().m_nDefinitionsLost;
  KeepTotals(tally);
  const std::string folderLine = "Recovered file saved at location : " + target.folder;
  // A name that was taken sent the save to the next one: the verdict says which.
  const std::string nameLine = target.databaseName.empty() || target.databaseName == target.requestedName
                                   ? std::string()
                                   : "Database used : " + target.databaseName + " (" + target.requestedName +
                                         " was taken)";
  std::string unread = CutShortText(files_.readTrouble());
  if (const std::string collation = CollationNotReadText(files_.app()); !collation.empty())
    unread += (unread.empty() ? "" : "; ") + collation;
  if (!tally.AnythingLost() && !tally.connectionLost && unread.empty()) {
    // The window shows the box of a success.
    Log("Recovery process is successfully completed.");
    if (!nameLine.empty()) Log(nameLine);
    Log(folderLine);
    session_.m_strSavedFolder = target.folder;
    session_.m_bSaveSucceeded = 1;
    return;
  }
  const std::string line1 = tally.connectionLost ? kConnectionLostLine : "Recovery process completed with errors.";
  const std::string line2 = "The database " + target.databaseName + " is incomplete: " + (unread.empty() ? "" : unread + "; ") +
                            SaveSummaryText(tally);
  // The log told the lost connection where it was seen; the box still leads with it.
  if (!lostConnectionTold_) Log(line1);
  Log(line2);
  if (!nameLine.empty()) Log(nameLine);
  Log(folderLine);
  rep_.ShowMessage(line1, line2 + "\n" + folderLine);
}

}  // namespace

std::string FormatLogDate(std::time_t t) { return FormatTime(t, "%s, %s %02d, %d, %02d:%02d:%02d %s"); }
std::string FormatStopDate(std::time_t t) { return FormatTime(t, "%s, %s %02d, %d  %02d:%02d:%02d  %s"); }

void RunRecoverTask(DatabaseFiles& files, TaskReporter& window, WorkerSession& session, const EngineHooks& hooks,
                    const RecoverRequest& request, const std::function<std::time_t()>& now) {
  if (!files.app().StopRequested()) std::visit(Tasks(files, window, session, hooks, now), request);
  window.ThreadFinished();
}

}  // namespace mq::tasks
