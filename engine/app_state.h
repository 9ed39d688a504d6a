// AppState: the state that the user interface, the worker and the engine share (the
// application object's fields that the engine reads and writes). Flags polled across
// threads are atomic; texts travel through Reporter calls instead of fields.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace mq {

// One data file of the opened database.
struct StructNDFFile {
  uint16_t m_wScanFlag = 0;        // the scanners read a file only when this is 1
  std::string m_strDataFileName;   // name without folder
  std::string m_strDataFilePath;   // full path
  uint16_t m_wFileId = 0;          // 1 for the primary file
  uint64_t m_nDataFileSize = 0;    // bytes
};

enum CatalogKind : uint8_t { kCatalogNone = 0, CATALOG_2000 = 1, CATALOG_2005 = 2 };

struct AppState {
  // The chosen primary data file.
  std::string m_strFilePath, m_strFileName, m_strFileFolder;  // folder ends with '/'
  std::string m_strOpenFileName;
  std::vector<StructNDFFile> m_arrDataFiles;

  // Boot page.
  uint16_t m_nDatabaseVersion = 0;
  uint16_t m_nCreateVersion = 0;
  uint32_t m_nDatabaseCollationId = 0;
  std::string m_strCollationName;
  uint8_t m_nCatalogKind = kCatalogNone;
  uint8_t m_bHasFileStream = 0;

  // Version flags.
  int m_bSql2005Plus = 0, m_bSql2008Plus = 0, m_bSql2012 = 0, m_bUpgradedFrom2000 = 0;
  int m_bSql2000OrOlder = 0, m_bSql70 = 0;
  // Version-question state.
  int m_bVersionAsked = 0, m_bVersionChosenByUser = 0, m_bUserChose2005Plus = 0;
  std::atomic<int> m_bCatalogReadFailed{0};
  // Set by DetectDatabaseVersion for the Select Database dialog.
  std::string m_strDetectedVersion;
  int m_bDetectedSql2000 = 0;

  // Task control.
  std::atomic<int> m_bStopRequested{0};
  std::atomic<int> m_bIdle{1};
  int m_bSaveMode = 0;
  std::string m_strFileStreamFolder;
  // Folder of the target database's files, chosen with the server.
  std::string m_strTargetFolder;
  // 1: the target database's files go to the server's default folder (which is then
  // read into m_strTargetFolder); 0: into m_strTargetFolder.
  int m_bDefaultFileLocation = 1;
  // The target database of the save: the name of the last creation attempt, and after
  // success the database that exists.
  std::string m_strTargetDatabaseName;

  // Object counts of the catalog.
  int m_nTableCount = 0, m_nProcedureCount = 0, m_nFunctionCount = 0, m_nDefaultCount = 0,
      m_nViewCount = 0, m_nRuleCount = 0, m_nTriggerCount = 0, m_nExtPropertyCount = 0,
      m_nSequenceCount = 0, m_nSynonymCount = 0;

  // Clears the version flags and question state, as every newly opened file needs.
  void ResetVersionState() {
    m_bSql2005Plus = m_bSql2008Plus = m_bSql2012 = m_bUpgradedFrom2000 = 0;
    m_bSql2000OrOlder = m_bSql70 = 0;
    m_bVersionAsked = m_bVersionChosenByUser = m_bUserChose2005Plus = 0;
    m_nCatalogKind = kCatalogNone;
  }
  bool StopRequested() const { return m_bStopRequested.load(std::memory_order_relaxed) != 0; }
};

}  // namespace mq
