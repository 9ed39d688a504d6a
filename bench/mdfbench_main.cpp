/*
 * Runs one mdfbench command per process: the first argument picks an entry in a shared table of
 * commands, the remaining arguments go to that entry's function, and its return value becomes the
 * exit status unless standard output could not be finished. The rest is support for command
 * functions: checking arguments and paths, listing a database's files, keeping outputs apart from
 * inputs and quoting JSON. The version answer works in sequence: Take pulls it out of the
 * arguments, Ask applies it or remembers that none was given, and Unanswered turns that memory
 * into a message.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_command.h"
#include "engine/files/database_files.h"
#include "engine/reporter.h"
#include "platform/file_reader.h"
#include "platform/interrupt_cleanup.h"
#include "platform/output_file.h"

namespace mq::bench {

// The map is built on the first call, so static initialisers in other source files can use it
// whatever order they run in. Being a std::map, it also lists the commands sorted by name.
std::map<std::string, CommandInfo>& Commands() {
  static std::map<std::string, CommandInfo> commands;
  return commands;
}

namespace {

bool AsksForHelp(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// "usage: mdfbench NAME USAGE", then what it does, each line indented.
void PrintUsage(std::FILE* out, const std::string& name, const CommandInfo& info, const char* indent) {
  std::fprintf(out, "%s%s %s\n", indent, name.c_str(), info.usage.c_str());
  size_t start = 0;
  // Splits the text at line breaks: "a\nb" prints "a" (start 0, end 1), then "b" from start 2. A
  // final line break adds no blank line, and an empty text prints nothing.
  while (start < info.about.size()) {
    size_t end = info.about.find('\n', start);
    if (end == std::string::npos) end = info.about.size();
    std::fprintf(out, "%s    %s\n", indent, info.about.substr(start, end - start).c_str());
    start = end + 1;
  }
}

void PrintCommands(std::FILE* out) {
  std::fprintf(out, "usage: mdfbench COMMAND ARGS...   (mdfbench COMMAND --help: the command's usage)\n");
  for (const auto& [name, info] : Commands()) PrintUsage(out, name, info, "  ");
}

}  // namespace

// The name must be in the table, since at() throws for an unknown one. The result 2 is also what
// RunCommand returns for a missing or unknown command.
int UsageError(const std::string& name) {
  std::fputs("usage: mdfbench ", stderr);
  PrintUsage(stderr, name, Commands().at(name), "");
  return 2;
}

namespace {
// "7.0|2000|...": the names --version-answer takes.
std::string VersionAnswerNames() {
  std::string names;
  for (const NamedVersionAnswer& a : kVersionAnswerNames) names += std::string(names.empty() ? "" : "|") + a.name;
  return names;
}
}  // namespace

std::string BenchVersionAnswer::Usage() { return "[--version-answer " + VersionAnswerNames() + "]"; }

// Only the first occurrence is handled. Without the option the arguments stay as they are and the
// result is still true; false means a missing or unknown value.
bool BenchVersionAnswer::Take(std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--version-answer") continue;
    if (i + 1 < args.size()) answer_ = VersionAnswerNamed(args[i + 1]);
    if (!answer_) {
      std::fprintf(stderr, "--version-answer takes one of %s\n", Usage().c_str());
      return false;
    }
    name_ = args[i + 1];
    // Removes the option and its value together, so {"f", "--version-answer", "X"} becomes {"f"}
    // and the command sees only its own arguments.
    args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
    return true;
  }
  return true;
}

bool BenchVersionAnswer::Ask(DatabaseVersion& version) const {
  if (!answer_) {
    unanswered_ = true;
    return false;
  }
  ApplyVersionAnswer(version, *answer_);
  std::fprintf(stderr, "version question answered: %s\n", name_.c_str());
  return true;
}

// Empty unless Ask was called earlier without an answer, so call it after the read, with the app
// that read filled.
std::string BenchVersionAnswer::Unanswered(const std::string& file, const AppState& app) const {
  if (!unanswered_) return {};
  const std::string versions =
      std::to_string(app.m_version.current) + " (created by " + std::to_string(app.m_version.creation) + ")";
  // A page 1:9 of another type was read for its version words all the same, as the window reads it.
  const std::string names = app.m_bCollationNotRead
                                ? "page 1:9 of " + file + " is no boot page; its version words read " + versions
                                : "the boot page of " + file + " names version " + versions;
  return "the version question was asked: " + names +
         ", which this program does not know; the window asks which SQL Server version wrote the file (Select "
         "version), mdfbench takes the answer from --version-answer NAME: " + VersionAnswerNames() +
         " (2000toX: a 2000 file upgraded to X)";
}

// Digits are checked first because strtoull would also accept leading spaces and signs, and would
// wrap "-1" to a huge value. Twenty characters is the length of 18446744073709551615, the largest
// 64-bit value; a larger twenty-digit number is caught through errno. On failure *out is left
// untouched.
bool NumberArg(const std::string& text, uint64_t min, uint64_t max, uint64_t* out) {
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (text.empty() || text.size() > 20 || !std::all_of(text.begin(), text.end(), digit)) return false;
  // strtoull sets errno on overflow but never clears it, so an older error would reject a good
  // number.
  errno = 0;
  const unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || v < min || v > max) return false;
  *out = v;
  return true;
}

bool DataFileOpens(const std::string& path) {
  const std::string problem = PathProblem(path);
  if (!problem.empty()) std::fprintf(stderr, "%s\n", problem.c_str());
  return problem.empty();
}

std::vector<std::string> DatabaseFilePaths(const std::vector<std::string>& primaryFiles) {
  std::vector<std::string> paths;
  for (const std::string& file : primaryFiles) {
    paths.push_back(file);
    // A fresh state for each primary file keeps one database's file list out of the next.
    AppState app;
    app.m_strFilePath = file;
    NullReporter quiet;  // the command's own read tells what it finds
    DatabaseFiles files(app, quiet);
    files.store().SetRetryPause([] {});
    // A primary file that cannot be reopened stays in the result, just without secondary files.
    if (!files.ReopenPrimaryFile()) continue;
    files.FindSecondaryDataFiles();
    for (const StructNDFFile& f : app.m_arrDataFiles)
      if (f.m_wFileId != 1) paths.push_back(f.m_strDataFilePath);
  }
  return paths;
}

// Takes the outputs by value so that standard output can be added to the check without changing
// the caller's list. It is added only when redirected to a regular file, not for a terminal or
// pipe.
bool OutputsApart(const std::vector<std::string>& inputs, std::vector<PlannedOutput> outputs) {
  // Appended to with ">>", the standard output would end up inside a data file as well.
  struct stat st;
  if (::fstat(STDOUT_FILENO, &st) == 0 && S_ISREG(st.st_mode))
    outputs.push_back({"/dev/stdout", false, "the standard output"});
  const std::string clash = OutputClash(inputs, outputs);
  if (!clash.empty()) std::fprintf(stderr, "%s\n", clash.c_str());
  return clash.empty();
}

bool MakeOutputFolder(const std::string& path) {
  std::string reason;
  if (MakeFolder(path, &reason)) return true;
  std::fprintf(stderr, "cannot create the folder %s: %s\n", path.c_str(), reason.c_str());
  return false;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
  // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control characters;
  // they are copied unchanged, which keeps UTF-8 text intact.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

}  // namespace mq::bench

namespace {

int RunCommand(int argc, char** argv) {
  using namespace mq::bench;
  auto& commands = Commands();
  if (argc >= 2 && AsksForHelp(argv[1])) {
    PrintCommands(stdout);
    return 0;
  }
  if (argc < 2 || !commands.count(argv[1])) {
    if (argc >= 2) std::fprintf(stderr, "mdfbench: no command %s\n", argv[1]);
    PrintCommands(stderr);
    return 2;
  }
  const std::string name = argv[1];
  std::vector<std::string> args(argv + 2, argv + argc);
  if (std::any_of(args.begin(), args.end(), AsksForHelp)) {
    std::fputs("usage: mdfbench ", stdout);
    PrintUsage(stdout, name, commands[name], "");
    return 0;
  }
  // The name was found in the table above, so the [] lookup adds no empty entry.
  return commands[name].fn(args);
}

}  // namespace

// "--help" or "-h" anywhere after the command (or in its place) prints the usage and runs
// nothing. What a command printed must reach its standard output, or the command fails;
// an interrupted command leaves no file half written and no temporary folder.
int main(int argc, char** argv) {
  mq::InstallInterruptCleanup();
  const int code = RunCommand(argc, argv);
  // Finishing the output comes after the command has run, and a failure there replaces whatever
  // code it returned, even 2, with 1.
  return mq::FinishStandardOutput() ? code : 1;
}
