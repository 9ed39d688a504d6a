// AppState: the state that the user interface, the worker and the engine share (the
// application object's fields that the engine reads and writes). Flags polled across
// threads are atomic; texts travel through Reporter calls instead of fields.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/database_version.h"

namespace mq {

// One data file of the opened database.
struct StructNDFFile {
  uint16_t m_wScanFlag = 0;        // the scanners read a file only when this is 1
  std::string m_strDataFileName;   // name without folder
  std::string m_strDataFilePath;   // full path
  uint16_t m_wFileId = 0;          // 1 for the primary file
  uint64_t m_nDataFileSize = 0;    // bytes
};

struct AppState {
  // The chosen primary data file.
  std::string m_strFilePath, m_strFileName, m_strFileFolder;  // folder ends with '/'
  std::string m_strOpenFileName;
  std::vector<StructNDFFile> m_arrDataFiles;

  // The version that wrote the database (the boot page or the user's answer).
  DatabaseVersion m_version;
  // Boot page.
  uint32_t m_nDatabaseCollationId = 0;
  std::string m_strCollationName;
  // The page read as the boot page is none (a damaged one whose version the user gave):
  // its collation id is not the database's, and the name above stands in for it.
  bool m_bCollationNotRead = false;
  uint8_t m_bHasFileStream = 0;

  std::atomic<int> m_bCatalogReadFailed{0};

  // Task control.
  std::atomic<int> m_bStopRequested{0};
  std::atomic<int> m_bIdle{1};
  // The folder that holds the database's FILESTREAM files, as the user chose it (empty:
  // none); the row reader reads FILESTREAM values from it.
  std::string m_strFileStreamFolder;

  bool StopRequested() const { return m_bStopRequested.load(std::memory_order_relaxed) != 0; }
  // Whether one of the data files found has this file id.
  bool HasDataFile(uint16_t fileId) const {
    for (const auto& f : m_arrDataFiles)
      if (f.m_wFileId == fileId) return true;
    return false;
  }
};

}  // namespace mq
