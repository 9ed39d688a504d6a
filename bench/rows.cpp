// mdfbench rows FILE --mode count|list|sql [--table NAME] [--out DIR] [--version-answer NAME]
//   count: prints {"schema.table": rows, ...}
//   list:  DIR/<schema.table>.tsv, the grid texts, one line per row, tab-separated
//          (\t, \n and \\ escaped)
//   sql:   DIR/<schema.table>.sql, the statements the server would receive, in order,
//          each bound parameter written inline as a literal
// DIR is --out or the current folder, said on stderr. --table reads the tables the
// name names as the tree's look-up does (the label, or the name without its schema);
// a name that names none is an error.
// A 7.0/2000 file names its tables without their owner: a name met again (another
// owner's table) is followed by "#" and the table's object id.
// Seconds and MB/s (bytes of the data files over the time of the row reads) on stderr;
// with --read-bytes also the bytes the row reads read, and as a multiple of the files' size.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_command.h"
#include "bench/file_connection.h"
#include "engine/catalog.h"
#include "engine/catalog_read/catalog_read.h"
#include "engine/files/database_files.h"
#include "engine/catalog_read/opened_database.h"
#include "platform/connection.h"
#include "platform/output_file.h"
#include "rows/table_row_reader.h"
#include "tests/support/decoded_rows.h"
#include "values/sql_names.h"
#include "writer/engine_page_source.h"
#include "writer/row_writer.h"
#include "writer/save_target.h"

namespace mq::bench {
namespace {

// True when one of the 8 bytes of w equals b.
inline bool HasByte(uint64_t w, uint8_t b) {
  uint64_t x = w ^ (0x0101010101010101ull * b);
  return ((x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull) != 0;
}

// Appends s with \t, \n and \\ escaped (runs without them are copied whole; the
// scan goes 8 bytes at a time, the writer thread being the listing's narrowest point).
void AppendEscaped(std::string& out, const std::string& s) {
  const char* p = s.data();
  const char* end = p + s.size();
  const char* run = p;
  while (p != end) {
    if (end - p >= 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      if (!HasByte(w, '\t') && !HasByte(w, '\n') && !HasByte(w, '\\')) {
        p += 8;
        continue;
      }
    }
    char c = *p++;
    if (c != '\t' && c != '\n' && c != '\\') continue;
    out.append(run, size_t(p - 1 - run));
    out += c == '\t' ? "\\t" : c == '\n' ? "\\n" : "\\\\";
    run = p;
  }
  out.append(run, size_t(end - run));
}

// Rows of the grid go to the open .tsv file; log lines to stderr. As the program's
// grid takes rows on another thread, the bench writes them on a thread of its own:
// the reader hands each batch over and goes on (at most kQueuedBatches wait). A write
// that fails asks the read to stop (StopReadOnFailure): nothing more can go to the file.
class BenchReporter : public NullReporter {
 public:
  BenchReporter() : writer_([this] { Write(); }) {}
  ~BenchReporter() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      closing_ = true;
    }
    ready_.notify_all();
    writer_.join();
  }
  void AddLogLine(const std::string& text, bool) override { std::fprintf(stderr, "%s\n", text.c_str()); }
  bool AskVersion(DatabaseVersion& v) override { return version.Ask(v); }
  BenchVersionAnswer version;
  void AddRecordBatch(RowBatch batch) override {
    std::unique_lock<std::mutex> lock(mu_);
    if (!tsv_ || failed_) return;
    drained_.wait(lock, [&] { return queue_.size() < kQueuedBatches; });
    queue_.push_back(std::move(batch.rows));
    ready_.notify_one();
  }
  // The read whose stop request a failed write sets.
  void StopReadOnFailure(AppState& app) { app_ = &app; }
  // The file the rows of the next table go to (nullptr: none); waits until the rows
  // of the previous one are written.
  void SetFile(OutputFile* tsv) {
    std::unique_lock<std::mutex> lock(mu_);
    drained_.wait(lock, [&] { return queue_.empty() && !writing_; });
    tsv_ = tsv;
    failed_ = false;
  }

 private:
  static constexpr size_t kQueuedBatches = 2;
  void Write() {
    std::string buf;
    while (true) {
      std::vector<RowTexts> rows;
      OutputFile* tsv;
      {
        std::unique_lock<std::mutex> lock(mu_);
        ready_.wait(lock, [&] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return;
        rows = std::move(queue_.front());
        queue_.pop_front();
        tsv = tsv_;
        writing_ = true;
      }
      drained_.notify_all();
      buf.clear();
      for (const auto& r : rows) {
        for (size_t i = 0; i < r.size(); ++i) {
          if (i) buf += '\t';
          AppendEscaped(buf, r[i]);
        }
        buf += '\n';
      }
      const bool written = tsv->Write(buf);
      rows.clear();
      {
        std::lock_guard<std::mutex> lock(mu_);
        writing_ = false;
        if (!written) {
          failed_ = true;
          if (app_) app_->m_bStopRequested = 1;
        }
      }
      drained_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable ready_, drained_;
  std::deque<std::vector<RowTexts>> queue_;
  OutputFile* tsv_ = nullptr;
  AppState* app_ = nullptr;
  bool writing_ = false, closing_ = false;
  bool failed_ = false;  // a write to the file in hand failed: its rows are dropped
  std::thread writer_;
};

int Rows(std::vector<std::string> args) {
  BenchReporter rep;
  if (!rep.version.Take(args)) return 2;
  std::string file, mode = "count", table, out;
  bool readBytes = false;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--mode" && i + 1 < args.size()) mode = args[++i];
    else if (args[i] == "--table" && i + 1 < args.size()) table = args[++i];
    else if (args[i] == "--out" && i + 1 < args.size()) out = args[++i];
    else if (args[i] == "--read-bytes") readBytes = true;
    else if (IsOption(args[i]) || !file.empty()) return UsageError("rows");
    else file = args[i];
  }
  if (file.empty() || (mode != "count" && mode != "list" && mode != "sql")) return UsageError("rows");
  if (!DataFileOpens(file)) return 1;
  AppState app;
  rep.StopReadOnFailure(app);
  std::filesystem::path p(file);
  app.m_strFilePath = file;
  app.m_strFileName = p.filename().string();
  app.m_strFileFolder = (p.has_parent_path() ? p.parent_path().string() : std::string(".")) + "/";
  // Every read of the files is counted: the row reads' share is told beside their time.
  auto counter = std::make_shared<ReadCounter>();
  DatabaseFiles files(app, rep, CountingFileOpener(PosixFileOpener(), counter));
  auto t0 = std::chrono::steady_clock::now();
  // The rows need the catalog only (tables, columns, allocation units, IAM pages).
  if (!files.ReopenPrimaryFile() || !ReadSystemCatalogInto(files)) {
    if (const std::string asked = rep.version.Unanswered(file, app); !asked.empty())
      std::fprintf(stderr, "%s\n", asked.c_str());
    std::fprintf(stderr, "the catalog of %s could not be read\n", file.c_str());
    return 1;
  }
  auto t1 = std::chrono::steady_clock::now();
  const uint64_t catalogBytes = counter->bytes;
  std::vector<StructTable*> tables;
  for (auto& t : files.catalog().m_listTables)
    if (table.empty() || TableLabelNames(t->m_strTableName, table)) tables.push_back(t.get());
  if (tables.empty() && !table.empty()) {
    std::fprintf(stderr, "%s holds no table named \"%s\"\n", file.c_str(), table.c_str());
    return 2;
  }
  const RowReadMode readMode = mode == "count" ? RowReadMode::kCount
                               : mode == "list" ? RowReadMode::kList
                                                : RowReadMode::kSave;
  // Each table's file: its name, or its name and id after a table of the same name.
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (StructTable* t : tables)
    names.push_back(taken.insert(t->m_strTableName).second ? t->m_strTableName
                                                           : t->m_strTableName + "#" + std::to_string(t->m_nTableId));
  if (out.empty()) out = ".";
  const std::string suffix = readMode == RowReadMode::kList ? ".tsv" : ".sql";
  std::vector<std::string> inputs;
  for (const StructNDFFile& d : app.m_arrDataFiles) inputs.push_back(d.m_strDataFilePath);
  std::vector<PlannedOutput> outputs;
  if (readMode != RowReadMode::kCount) {
    outputs.push_back({out});
    for (const std::string& name : names) outputs.push_back({out + "/" + name + suffix, true});
  }
  if (!OutputsApart(inputs, outputs)) return UsageError("rows");
  if (readMode != RowReadMode::kCount) {
    if (!MakeOutputFolder(out)) return 1;
    std::fprintf(stderr, "writing each table's rows to a %s file of its own in %s\n", suffix.c_str(),
                 out == "." ? "the current folder" : out.c_str());
  }
  EnginePageSource pages(files);
  std::string json = "{";
  bool first = true;
  for (size_t i = 0; i < tables.size(); ++i) {
    StructTable* t = tables[i];
    const std::string& name = names[i];
    // Each file appears whole, or the command fails.
    OutputFile f;
    if (readMode != RowReadMode::kCount && !f.Open(out + "/" + name + suffix, OutputFile::Mode::kWhole)) {
      std::fprintf(stderr, "%s\n", f.error().c_str());
      return 1;
    }
    if (readMode == RowReadMode::kList) rep.SetFile(&f);
    int64_t rows = 0;
    if (readMode == RowReadMode::kSave) {
      SaveTarget target(rep, "Recovered_" + t->m_strTableName);
      target.connection = std::make_unique<FileConnection>(f);
      RowWriter writer(OpenedDatabase(files), target, *t);
      rows = SaveRows(pages, *t, writer).rows;
    } else {
      rows = ReadTableRows(pages, *t, readMode).rows;
    }
    rep.SetFile(nullptr);
    if (readMode == RowReadMode::kList && f.failed()) {
      // The read stopped at the write that failed.
      std::fprintf(stderr, "%s; the read of %s stopped after %lld row(s)\n", f.error().c_str(), name.c_str(),
                   (long long)rows);
      return 1;
    }
    if (readMode != RowReadMode::kCount && !f.Close()) {
      std::fprintf(stderr, "%s\n", f.error().c_str());
      return 1;
    }
    json += std::string(first ? "" : ", ") + JsonString(name) + ": " + std::to_string(rows);
    first = false;
  }
  json += "}";
  auto t2 = std::chrono::steady_clock::now();
  if (readMode == RowReadMode::kCount) std::printf("%s\n", json.c_str());
  uint64_t bytes = 0;
  for (const auto& d : app.m_arrDataFiles) bytes += d.m_nDataFileSize;
  double scan = std::chrono::duration<double>(t1 - t0).count();
  double rows = std::chrono::duration<double>(t2 - t1).count();
  const uint64_t rowBytes = counter->bytes - catalogBytes;
  std::fprintf(stderr, "scan %.3f s, rows %.3f s, %.1f MB/s\n", scan, rows, rows > 0 ? bytes / 1e6 / rows : 0.0);
  if (readBytes)
    std::fprintf(stderr, "rows read %llu bytes (%.2fx the files)\n", (unsigned long long)rowBytes,
                 bytes ? double(rowBytes) / double(bytes) : 0.0);
  return 0;
}

}  // namespace

MQ_BENCH_COMMAND("rows",
                 "FILE --mode count|list|sql [--table NAME] [--out DIR] [--read-bytes] " + BenchVersionAnswer::Usage(),
                 "the rows of every table, or of the table NAME (as the tree shows it, with or without its schema):\n"
                 "count: {\"schema.table\": rows, ...} on stdout; list: DIR/schema.table.tsv, the grid's texts;\n"
                 "sql: DIR/schema.table.sql, the statements a save sends, parameters inline. DIR: --out, or the\n"
                 "current folder. Seconds and MB/s on stderr (--read-bytes: also the bytes the rows' reads read)",
                 Rows);

}  // namespace mq::bench
