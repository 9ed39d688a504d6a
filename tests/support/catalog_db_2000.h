// A 7.0/2000 database of one fixture data file, opened in an engine and its catalog read
// as a scan reads it: for the tests of the catalog readers and of what reads through them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/catalog_read.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/system_rows_2000.h"
#include "tests/support/recording_reporter.h"

namespace mq {
class CatalogRead;
class DatabaseFiles;
}  // namespace mq

namespace mq::fixture {

struct Db2000 : CatalogFile2000 {
  ~Db2000();
  TempDir dir;
  AppState app;
  RecordingReporter rep;
  std::unique_ptr<DatabaseFiles> engine;
  // The catalog read over the engine Open starts; Scan runs it and gives its catalog to
  // the engine.
  std::unique_ptr<CatalogRead> read;
  int result = -1;  // what ReadSystemCatalog answered

  uint32_t firstExtraPage() const { return kFirstExtraPage; }

  void Write();
  // Opens the written file in a new engine.
  void Open();
  // Writes and opens the file, then reads the catalog as a scan does.
  void Scan();

  StructTable* Table(int32_t id);
};

// The table's column names in its column order.
std::vector<std::string> ColumnNames(const StructTable& t);

}  // namespace mq::fixture
