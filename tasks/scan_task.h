// The scan: open the primary file once, read the catalog, then the readers and
// scan-time writers in their fixed order. Shared by the worker's Scan task and by the
// bench tool, so that both see the same catalog.
#pragma once

#include "definitions/scan_statements.h"

namespace mq {
class DatabaseFiles;
}  // namespace mq

namespace mq::tasks {

enum class ScanResult {
  kOk,              // catalog read; the tree can be built
  kOpenFailed,      // the primary file cannot be opened (the user was told)
  kCatalogNotRead,  // the catalog driver returned 0 (it reported what it had to)
  kStopped,         // a stop request ended the scan
};

// What the user is told when the primary file cannot be opened: it is taken to be held
// by the server.
extern const char* const kFileInUseLine1;
extern const char* const kFileInUseLine2;

// Runs the scan up to (not including) the tree build; composed is emptied, then holds
// what the scan-time writers composed for a save.
ScanResult RunScan(DatabaseFiles& files, ScanStatements& composed);

}  // namespace mq::tasks
