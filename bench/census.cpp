// mdfbench census FILE...: one JSON object per data file with its boot-page versions,
// version label, catalog kind and flags, collation, page count, the pages the scanner
// filed under each system table, and the time taken. --version-answer answers the
// version question of a file whose boot page does not tell (see BenchVersionAnswer).
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_command.h"
#include "engine/catalog_read/page_census.h"
#include "engine/reporter.h"
#include "platform/file_reader.h"

namespace mq::bench {
namespace {

// Log lines go to stderr with -v; the version question is answered as the option says.
class TerminalReporter : public NullReporter {
 public:
  TerminalReporter(bool verbose, const BenchVersionAnswer& version) : verbose_(verbose), version_(version) {}
  bool AskVersion(DatabaseVersion& version) override { return version_.Ask(version); }
  void AddLogLine(const std::string& text, bool continueLine) override {
    if (!verbose_) return;
    std::fprintf(stderr, continueLine ? "%s" : "\n%s", text.c_str());
  }

 private:
  bool verbose_;
  const BenchVersionAnswer& version_;
};

int Census(std::vector<std::string> args) {
  BenchVersionAnswer version;
  if (!version.Take(args)) return 2;
  bool verbose = false;
  std::vector<std::string> files;
  for (const auto& a : args) {
    if (a == "-v") verbose = true;
    else if (IsOption(a)) return UsageError("census");
    else files.push_back(a);
  }
  if (files.empty()) return UsageError("census");
  if (!OutputsApart(DatabaseFilePaths(files), {})) return UsageError("census");
  int rc = 0;
  for (const auto& file : files) {
    TerminalReporter rep(verbose, version);
    // A path that is not there, is a folder or may not be read is said as it is.
    PageCensus c;
    c.error = PathProblem(file);
    if (c.error.empty()) c = RunPageCensus(file, rep);
    if (verbose) std::fprintf(stderr, "\n");
    std::string j = "{\"file\": " + JsonString(file);
    if (!c.error.empty()) {
      j += ", \"error\": " + JsonString(c.error) + "}";
      std::printf("%s\n", j.c_str());
      rc = 1;
      continue;
    }
    j += ", \"version\": [" + std::to_string(c.currentVersion) + ", " + std::to_string(c.creationVersion) + "]";
    j += ", \"label\": " + JsonString(c.label);
    j += ", \"catalog_kind\": " + std::to_string(c.catalogKind);
    j += ", \"flags\": {";
    for (size_t i = 0; i < c.flags.size(); ++i)
      j += (i ? ", " : "") + JsonString(c.flags[i].first) + ": " + std::to_string(c.flags[i].second);
    j += "}, \"collation\": " + JsonString(c.collationName);
    j += ", \"collation_id\": " + std::to_string(c.collationId);
    j += ", \"pages\": " + std::to_string(c.pages);
    j += ", \"pages_by_list\": {";
    for (size_t i = 0; i < c.pagesByList.size(); ++i)
      j += (i ? ", " : "") + JsonString(c.pagesByList[i].first) + ": " + std::to_string(c.pagesByList[i].second);
    j += "}";
    char tail[96];
    double mbps = c.seconds > 0 ? double(c.bytes) / 1e6 / c.seconds : 0;
    std::snprintf(tail, sizeof tail, ", \"seconds\": %.6f, \"mb_per_s\": %.1f}", c.seconds, mbps);
    j += tail;
    std::printf("%s\n", j.c_str());
  }
  return rc;
}

}  // namespace

MQ_BENCH_COMMAND("census", "[-v] " + BenchVersionAnswer::Usage() + " FILE...",
                 "versions, collation and pages by system table, one JSON line a file;\n"
                 "-v: the scan's log lines on stderr",
                 Census);

}  // namespace mq::bench
