// tds-responder: the loopback stand-in server of the tests, run by hand.
//   tds-responder [--port N] [--idle-seconds S] [--shape SHAPE] [--each-statement]
//                 [--error TEXT NUMBER MESSAGE]... [--delay TEXT MS]... [--value TEXT VALUE]...
//                 [--close TEXT]...
//   tds-responder --count [--port N] [--idle-seconds S] [--shape SHAPE]
// Prints the port it listens on, stops after S seconds (default 60) without a client or
// on SIGTERM or SIGINT, then prints the rows it stored, every login and request it received;
// with --count (benchmarks) it keeps nothing and prints one JSON line of counts: requests
// by kind, the rows they carried, and the statement texts a server would compile (dynamic:
// those run by EXEC(...)). --shape is how it ends statements and procedures: count-error
// (the default), count-no-error, no-count-error, no-count-no-error or nocount-on.
// --each-statement runs each line of a text as a statement of its own, as the tests do,
// so that the rows stored are those a server would keep. --close TEXT closes the
// connection at the request (with --each-statement, the statement) whose text holds TEXT,
// as a server that goes away.
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "platform/output_file.h"
#include "tests/support/tds_responder.h"

namespace {
volatile std::sig_atomic_t stopSignal = 0;
void OnStopSignal(int) { stopSignal = 1; }

void PrintUsage(std::FILE* out, const char* path) {
  const char* slash = std::strrchr(path, '/');
  const char* program = slash ? slash + 1 : path;
  std::fprintf(out,
               "usage: %s [--port N] [--idle-seconds S] [--shape SHAPE] [--each-statement] [--error TEXT NUMBER MESSAGE] "
               "[--delay TEXT MS] [--value TEXT VALUE] [--close TEXT]\n"
               "       %s --count [--port N] [--idle-seconds S] [--shape SHAPE]\n",
               program, program);
}

// A whole decimal number from 0 to max; false for anything else ("abc", "12x", "").
bool NumberOf(const char* text, long max, int* out) {
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0 || v < 0 || v > max || !std::isdigit(static_cast<unsigned char>(*text)))
    return false;
  *out = static_cast<int>(v);
  return true;
}
int Run(int argc, char** argv) {
  using mq::fixture::TdsRequest;
  mq::fixture::TdsResponder r;
  int port = 0, idle = 60, number = 0;
  bool countOnly = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage(stdout, argv[0]);
      return 0;
    }
  }
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto more = [&](int n) { return i + n < argc; };
    if (a == "--count") {
      countOnly = true;
      r.SetCountOnly(true);
    } else if (a == "--shape" && more(1)) {
      std::string name = argv[++i];
      bool known = false;
      for (mq::fixture::TdsReplyShape shape : mq::fixture::kAllReplyShapes) {
        if (name != mq::fixture::ShapeName(shape)) continue;
        r.SetReplyShape(shape);
        known = true;
      }
      if (!known) {
        std::fprintf(stderr, "unknown shape %s\n", name.c_str());
        return 2;
      }
    } else if (a == "--each-statement") {
      r.AnswerEachStatement(true);
    } else if (a == "--port" && more(1) && NumberOf(argv[i + 1], 65535, &port)) {
      ++i;
    } else if (a == "--idle-seconds" && more(1) && NumberOf(argv[i + 1], 1L << 30, &idle)) {
      ++i;
    } else if (a == "--error" && more(3) && NumberOf(argv[i + 2], 2147483647L, &number)) {
      mq::fixture::TdsRule rule;
      rule.contains = argv[i + 1];
      rule.errorNumber = number;
      rule.errorMessage = argv[i + 3];
      r.AddRule(rule);
      i += 3;
    } else if (a == "--delay" && more(2) && NumberOf(argv[i + 2], 1L << 30, &number)) {
      mq::fixture::TdsRule rule;
      rule.contains = argv[i + 1];
      rule.delayMs = number;
      r.AddRule(rule);
      i += 2;
    } else if (a == "--close" && more(1)) {
      mq::fixture::TdsRule rule;
      rule.contains = argv[++i];
      rule.closeConnection = true;
      r.AddRule(rule);
    } else if (a == "--value" && more(2)) {
      mq::fixture::TdsRule rule;
      rule.contains = argv[i + 1];
      rule.resultValue = true;
      rule.value = std::string(argv[i + 2]);
      r.AddRule(rule);
      i += 2;
    } else {
      PrintUsage(stderr, argv[0]);
      return 2;
    }
  }
  r.SetIdleLimit(std::chrono::seconds(idle));
  if (!r.Start(static_cast<uint16_t>(port))) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  std::signal(SIGTERM, OnStopSignal);
  std::signal(SIGINT, OnStopSignal);
  std::printf("listening on 127.0.0.1,%u\n", r.port());
  // Whoever started it reads the port: a line that cannot be written ends it at once.
  if (std::fflush(stdout) != 0) {
    r.Stop();
    return 1;
  }
  while (r.running() && !stopSignal) std::this_thread::sleep_for(std::chrono::milliseconds(200));
  r.Stop();
  if (countOnly) {
    mq::fixture::TdsCounts c = r.counts();
    auto n = [](uint64_t v) { return static_cast<unsigned long long>(v); };
    std::printf(
        "{\"requests\": %llu, \"rows\": %llu, \"requests_per_row\": %.4f, \"batches\": %llu, \"sp_executesql\": %llu, "
        "\"sp_prepexec\": %llu, \"sp_execute\": %llu, \"sp_unprepare\": %llu, \"other_rpcs\": %llu, "
        "\"request_bytes\": %llu, \"compiled\": %llu, \"compiled_per_row\": %.4f, \"dynamic\": %llu}\n",
        n(c.requests), n(c.rows), c.rows > 0 ? double(c.requests) / double(c.rows) : 0.0, n(c.batches), n(c.executeSql),
        n(c.prepExec), n(c.execute), n(c.unprepare), n(c.otherRpcs), n(c.bytes), n(c.compiled),
        c.rows > 0 ? double(c.compiled) / double(c.rows) : 0.0, n(c.dynamic));
    return 0;
  }
  for (const auto& l : r.logins())
    std::printf("login user=%s database=%s integrated=%d\n", l.user.c_str(), l.database.c_str(), l.integrated ? 1 : 0);
  std::printf("rows stored %zu\n", r.inserted().size());
  for (const TdsRequest& q : r.requests()) {
    const char* kind = q.kind == TdsRequest::Kind::kBatch ? "batch"
                       : q.kind == TdsRequest::Kind::kRpc ? "rpc"
                                                          : "attention";
    std::printf("%s proc=%u%s%s params=%zu %s\n", kind, q.procId, q.procName.empty() ? "" : " ", q.procName.c_str(),
                q.params.size(), q.text.c_str());
  }
  return 0;
}

}  // namespace

// What it printed must reach the standard output, or it fails.
int main(int argc, char** argv) {
  const int code = Run(argc, argv);
  return mq::FinishStandardOutput() ? code : 1;
}
