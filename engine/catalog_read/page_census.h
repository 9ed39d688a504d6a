// The page census of one database: what the start of a scan learns before any catalog
// row is read (boot page, version choice, data files, pages sorted by owner). The bench
// tool prints it; tests compare it with the sample files' known facts.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/app_state.h"
#include "engine/reporter.h"
#include "platform/file_reader.h"

namespace mq {

struct PageCensus {
  std::string error;             // empty when the census ran
  uint16_t currentVersion = 0, creationVersion = 0;
  std::string label;             // the Select Database dialog's label
  int catalogKind = 0;           // 0: no row of the version table matched; nothing scanned
  std::vector<std::pair<std::string, int>> flags;          // version flags by name
  uint32_t collationId = 0;
  std::string collationName;
  int64_t pages = 0;             // whole pages of the scanned data files
  uint64_t bytes = 0;            // bytes of the scanned data files
  std::vector<std::pair<std::string, size_t>> pagesByList;  // the 18 page lists
  std::vector<std::string> dataFiles;                       // paths, in scan order
  double seconds = 0;
};

// Opens the primary file at path read-only and runs the scan's first steps on it. A
// version the boot page does not tell is asked through reporter (cancel: no scan).
PageCensus RunPageCensus(const std::string& path, Reporter& reporter, const FileOpener& opener = PosixFileOpener());

}  // namespace mq
