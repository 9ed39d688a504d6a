#include "tasks/scan_task.h"

#include <functional>

#include "definitions/foreign_key_writer.h"
#include "definitions/module_writer.h"
#include "definitions/stored_text_writers.h"
#include "engine/catalog.h"
#include "engine/catalog_read/catalog_read.h"
#include "engine/files/database_files.h"

namespace mq::tasks {

const char* const kFileInUseLine1 = "The file is being used by MS SQL Server.";
const char* const kFileInUseLine2 =
    "Please stop MS SQL Server, copy file to different location and start MS SQL Server again .";

namespace {

// A file that cannot be opened is logged and told to the user, unless a stop ended the
// attempts.
bool OpenPrimaryFile(DatabaseFiles& files) {
  if (files.ReopenPrimaryFile()) return true;
  const AppState& app = files.app();
  if (app.StopRequested()) return false;
  Reporter& rep = files.reporter();
  if (app.m_strOpenFileName.empty()) {
    rep.ShowMessage("", "Please select an appropriate MS SQL Database.");
    return false;
  }
  const std::string line1 = kFileInUseLine1;
  const std::string line2 = kFileInUseLine2;
  rep.AddLogLine(line1, false);
  rep.AddLogLine(line2, false);
  rep.ShowMessage(line1, line2);
  return false;
}

// The catalog read, then its readers and the scan-time writers in their fixed order.
ScanResult ReadCatalogAndWrite(CatalogRead& read, ScanStatements& composed) {
  const AppState& app = read.app();
  if (!read.ReadSystemCatalog()) return app.StopRequested() ? ScanResult::kStopped : ScanResult::kCatalogNotRead;

  bool is2005 = app.m_version.Later();
  std::vector<std::function<void()>> steps = {
      [&] { read.ReadUserTypes(); },
      [&] {
        read.ReadExtendedProperties();
        read.ReadExtendedProperties2();
      },
      [&] {
        if (read.catalog().FunctionCount() != 0) WriteFunctions(read.opened());
      },
  };
  if (is2005) {
    steps.push_back([&] { read.ReadKeyIndexes2005(); });
    steps.push_back([&] { read.ReadIndexStats2005(); });
    steps.push_back([&] { WriteForeignKeys2005(read.opened(), composed); });
  } else {
    steps.push_back([&] { WriteForeignKeys2000(read.opened(), composed); });
    steps.push_back([&] { read.ReadIndexDefinitions2000(); });
  }
  steps.push_back([&] { read.AssembleModuleTexts(); });
  steps.push_back([&] { WriteCheckConstraints(read.opened(), composed); });
  for (auto& step : steps) {
    step();
    if (app.StopRequested()) return ScanResult::kStopped;
  }
  return ScanResult::kOk;
}

}  // namespace

ScanResult RunScan(DatabaseFiles& files, ScanStatements& composed) {
  composed = ScanStatements();
  AppState& app = files.app();
  if (!OpenPrimaryFile(files)) return app.StopRequested() ? ScanResult::kStopped : ScanResult::kOpenFailed;
  // One read: its page lists and what its readers hand each other end with it. The
  // files hold what it read afterwards, whether it ran to its end or was stopped.
  CatalogRead read(files);
  // What the scan names of the catalog and the definitions, a save counts: it names it again.
  files.KeepScanLines(true);
  const ScanResult result = read.ReadIntoFiles([&] { return ReadCatalogAndWrite(read, composed); });
  files.KeepScanLines(false);
  return result;
}

}  // namespace mq::tasks
