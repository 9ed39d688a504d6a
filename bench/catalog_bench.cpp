// mdfbench catalog-bench [--tables N] [--runs R]: a synthetic 2008 database of N
// tables (three columns, a clustered primary key, a rowset and an allocation unit
// each). Prints, as JSON, the fastest and median time of R runs of
// - the 2005-or-later catalog read from the database held in memory (objects,
//   columns, storage, keys, indexes, definition texts, extended properties, user
//   types), and
// - the whole scan of the database written to a data file on disk, as the worker runs
//   it (boot page, page sort, catalog, then the later scan steps).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_command.h"
#include "engine/catalog_read/catalog_2005.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/files/database_files.h"
#include "tasks/scan_task.h"
#include "tests/fixture/catalog_pages_2005.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq::bench {
namespace {

using E = CatalogRead;

int CatalogBench(const std::vector<std::string>& args) {
  int tables = 10000, runs = 5;
  for (size_t i = 0; i < args.size(); i += 2) {
    int* value = args[i] == "--tables" ? &tables : args[i] == "--runs" ? &runs : nullptr;
    if (!value || i + 1 == args.size()) return UsageError("catalog-bench");
    uint64_t number = 0;
    if (!NumberArg(args[i + 1], 1, 1000000, &number)) return UsageError("catalog-bench");
    *value = int(number);
  }
  // The data file of the scan goes into the temporary folder: one that cannot be used
  // is said before anything runs.
  fixture::TempDir dir;
  if (!dir.ok()) {
    std::fprintf(stderr, "catalog-bench: %s\n", dir.error().c_str());
    return 1;
  }
  fixture::CatalogFixture2005 f;
  for (int i = 0; i < tables; ++i) {
    int32_t id = 1000 + i;
    f.AddTable(id, "Table_" + std::to_string(i), {"Id", "Name", "Amount"});
    f.Add(&SystemTablePages::indexes2005, fixture::IndexRow2005(id, 1, 0x2B, 0, 1, "PK_Table_" + std::to_string(i)));
    f.Add(&SystemTablePages::indexes, fixture::IndexColumnRow2005(id, 1, 1, 1));
  }
  // Every table with its three columns and its one-column primary key.
  auto complete = [&](const OpenedDatabase& db, const char* what) {
    size_t withKey = 0;
    for (const auto& t : db.catalog.m_listTables) withKey += t->m_arrPrimaryKey2005.size() == 1 && t->m_listColumns.size() == 3;
    if (withKey == size_t(tables)) return true;
    std::fprintf(stderr, "catalog-bench: %s read %zu of %d tables completely\n", what, withKey, tables);
    return false;
  };
  std::vector<double> seconds;
  size_t read = 0, pages = 0;
  for (int r = 0; r < runs; ++r) {
    E& e = f.Open();
    const SystemTablePages& laidOut = f.pages;
    pages = laidOut.objects.size() + laidOut.columns.size() + laidOut.rowsets.size() + laidOut.allocUnits.size() +
            laidOut.rowsetColumns.size() + laidOut.indexes.size() + laidOut.indexes2005.size();
    auto t0 = std::chrono::steady_clock::now();
    fixture::ReadCatalog2005WithoutWriters(e);
    auto t1 = std::chrono::steady_clock::now();
    seconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    read = e.catalog().m_listTables.size();
    if (!complete(e.opened(), "the catalog read")) return 1;
  }
  std::sort(seconds.begin(), seconds.end());

  // The same database as a data file, scanned from disk.
  std::string path = dir.File("catalog.mdf");
  if (!f.Write(path)) {
    std::fprintf(stderr, "catalog-bench: cannot write %s\n", path.c_str());
    return 1;
  }
  std::vector<double> scanSeconds;
  for (int r = 0; r < runs; ++r) {
    AppState app;
    NullReporter rep;
    app.m_strFilePath = path;
    app.m_strFileName = "catalog.mdf";
    app.m_strFileFolder = dir.path() + "/";
    DatabaseFiles e(app, rep);
    e.store().SetRetryPause([] {});
    auto t0 = std::chrono::steady_clock::now();
    ScanStatements composed;
    tasks::ScanResult result = tasks::RunScan(e, composed);
    auto t1 = std::chrono::steady_clock::now();
    scanSeconds.push_back(std::chrono::duration<double>(t1 - t0).count());
    if (result != tasks::ScanResult::kOk || !complete(OpenedDatabase(e), "the scan of the file")) return 1;
  }
  std::sort(scanSeconds.begin(), scanSeconds.end());
  std::printf("{\"tables\": %d, \"tables_read\": %zu, \"catalog_pages\": %zu, \"runs\": %d, "
              "\"fastest_seconds\": %.4f, \"median_seconds\": %.4f, "
              "\"file_scan_fastest_seconds\": %.4f, \"file_scan_median_seconds\": %.4f}\n",
              tables, read, pages, runs, seconds.front(), seconds[seconds.size() / 2], scanSeconds.front(),
              scanSeconds[scanSeconds.size() / 2]);
  return 0;
}

MQ_BENCH_COMMAND("catalog-bench", "[--tables N] [--runs R]",
                 "the catalog read of a synthetic 2008 database of N tables (default 10000), in memory and\n"
                 "from a data file written to the temporary folder; the fastest and median of R runs (default 5)",
                 CatalogBench);

}  // namespace
}  // namespace mq::bench
