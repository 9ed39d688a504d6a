// Subcommands of mdfbench register themselves with MQ_BENCH_COMMAND: a name, a usage
// line and what the command does. mdfbench answers "--help" or "-h" among a command's
// arguments with that usage, before the command runs.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/app_state.h"
#include "engine/files/version_answer.h"
#include "platform/output_paths.h"

namespace mq::bench {

using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct CommandInfo {
  CommandFn fn;
  std::string usage;  // the arguments, as "mdfbench NAME" is followed
  std::string about;  // what it does; lines after the first are indented by the help
};

std::map<std::string, CommandInfo>& Commands();

struct Registrar {
  Registrar(const std::string& name, const std::string& usage, const std::string& about, CommandFn fn) {
    Commands()[name] = {std::move(fn), usage, about};
  }
};

// Prints the usage of the command name on stderr and returns 2, the exit code of a
// command given arguments it does not take.
int UsageError(const std::string& name);

// An argument that names an option ("-v", "--mode"), which a command that does not
// take it answers with its usage instead of reading it as a file's name. "-" alone is none.
inline bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// A whole decimal number from min to max ("12"; not "abc", "-5", "+5", "12x" or ""),
// as a command's count or size is given.
bool NumberArg(const std::string& text, uint64_t min, uint64_t max, uint64_t* out);

// "--version-answer NAME": answers the version question as the Version dialog's button
// of that name does (without the option the question is cancelled, as before).
class BenchVersionAnswer {
 public:
  // Takes the option out of args; false, with a message, for a name no button has.
  bool Take(std::vector<std::string>& args);
  // The answer to the question, said on stderr; false (cancel) without the option, the
  // question kept so that Unanswered() can say it.
  bool Ask(DatabaseVersion& version) const;
  // When the question was asked and not answered: "the version question was asked: …"
  // with the versions the boot page of file names and how to answer it, else empty.
  std::string Unanswered(const std::string& file, const AppState& app) const;
  // "[--version-answer NAME|NAME...]" with the names it takes.
  static std::string Usage();

 private:
  std::optional<VersionAnswer> answer_;
  std::string name_;
  mutable bool unanswered_ = false;
};

// Whether the data file at path can be opened for the reason of the path itself: else
// the reason ("x.mdf: No such file or directory", "…: a folder, not a data file") is
// said on stderr. The scan tells a failed open as the window does, blaming the server.
bool DataFileOpens(const std::string& path);

// The data files of the databases whose primary files are given, as a scan reads them:
// each file, then the secondary files of its folder that name the same database.
std::vector<std::string> DatabaseFilePaths(const std::vector<std::string>& primaryFiles);

// Whether the outputs a command is about to write are files of their own: none is one of
// the data files it reads (DatabaseFilePaths) nor another of its outputs, the standard
// output included when it is a file. Else the clash, naming both paths, is said on
// stderr, and the command answers with its usage, having opened nothing for writing.
bool OutputsApart(const std::vector<std::string>& inputs, std::vector<PlannedOutput> outputs);

// Creates the folder a command writes into; false, with "cannot create the folder
// PATH: REASON" on stderr, when it cannot be made.
bool MakeOutputFolder(const std::string& path);

// JSON string literal of s (UTF-8 kept, control characters escaped).
std::string JsonString(const std::string& s);

}  // namespace mq::bench

#define MQ_BENCH_CAT2(a, b) a##b
#define MQ_BENCH_CAT(a, b) MQ_BENCH_CAT2(a, b)
#define MQ_BENCH_COMMAND(name, usage, about, fn) \
  static ::mq::bench::Registrar MQ_BENCH_CAT(mq_bench_registrar_, __LINE__)(name, usage, about, fn)
