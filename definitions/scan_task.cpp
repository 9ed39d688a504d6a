/*
 * Runs one scan as a gated sequence. The primary file is opened, the system catalog is read, and a
 * list of steps chosen for the catalog's generation then runs in order. Failure at either gate
 * ends the scan with its own result. The steps return nothing, so once they begin the stop
 * request, tested after each one, is what can end the scan early.
 */
#include "definitions/scan_task.h"

#include <functional>

#include "definitions/foreign_key_writer.h"
#include "definitions/module_writer.h"
#include "definitions/stored_text_writers.h"

namespace mq {

ScanResult RunScan(DatabaseFiles& engine) {
  AppState& app = engine.app();
  Reporter& rep = engine.reporter();
  // A version the user did not choose is found anew from the boot page.
  if (!app.m_bVersionChosenByUser) {
    app.m_bVersionAsked = 0;
    app.m_bSql2005Plus = app.m_bSql2000OrOlder = app.m_bSql2008Plus = app.m_bSql2012 = 0;
    app.m_bUpgradedFrom2000 = app.m_bUserChose2005Plus = 0;
  }
  if (!engine.ReopenPrimaryFile()) {
    // Tested before the message, so that a stop asked for during the open does not show an error.
    if (app.StopRequested()) return ScanResult::kStopped;
    rep.ShowMessage("Unable to open the file " + app.m_strFilePath,
                    "The file may be in use by another program. Close it and try again.");
    return ScanResult::kOpenFailed;
  }
  if (!engine.ReadSystemCatalog()) return app.StopRequested() ? ScanResult::kStopped : ScanResult::kCatalogNotRead;

  // Not to be read earlier: the flags may have been cleared above and are settled by the reads
  // before this line.
  bool is2005 = app.m_bSql2005Plus || app.m_bSql2008Plus;
  std::vector<std::function<void()>> steps = {
      [&] { engine.ReadUserTypes(); },
      [&] {
        engine.ReadExtendedProperties();
        engine.ReadExtendedProperties2();
      },
      [&] {
        if (app.m_nFunctionCount != 0) WriteFunctions(engine);
      },
  };
  if (is2005) {
    steps.push_back([&] { engine.ReadKeyIndexes2005(); });
    steps.push_back([&] { engine.ReadIndexStats2005(); });
    steps.push_back([&] { WriteForeignKeys2005(engine); });
  } else {
    steps.push_back([&] { WriteForeignKeys2000(engine); });
    steps.push_back([&] { engine.ReadIndexDefinitions2000(); });
  }
  steps.push_back([&] { engine.AssembleModuleTexts(); });
  steps.push_back([&] { WriteCheckConstraints(engine); });
  // A stop request raised during the last step still gives kStopped, although the whole list has
  // run.
  for (auto& step : steps) {
    step();
    if (app.StopRequested()) return ScanResult::kStopped;
  }
  return ScanResult::kOk;
}

}  // namespace mq
