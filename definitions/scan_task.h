// The scan: open the primary file, read the catalog, then the readers and scan-time
// writers in their fixed order. Shared by the worker thread of the program and by the
// bench tool, so that both see the same catalog.
#pragma once

#include "engine/database_files.h"

namespace mq {

enum class ScanResult {
  kOk,              // catalog read; the tree can be built
  kOpenFailed,      // the primary file cannot be opened (a message was shown)
  kCatalogNotRead,  // the catalog driver returned 0 (it reported what it had to)
  kStopped,         // a stop request ended the scan
};

// Runs the scan up to (not including) the tree build.
ScanResult RunScan(DatabaseFiles& engine);

}  // namespace mq
