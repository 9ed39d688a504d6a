// Subcommands of mdfbench register themselves with MQ_BENCH_COMMAND.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/app_state.h"
#include "engine/version_answer.h"

namespace mq::bench {

using CommandFn = std::function<int(const std::vector<std::string>& args)>;

struct CommandInfo {
  CommandFn fn;
  std::string usage;
};

std::map<std::string, CommandInfo>& Commands();

struct Registrar {
  Registrar(const std::string& name, const std::string& usage, CommandFn fn) { Commands()[name] = {std::move(fn), usage}; }
};

// "--version-answer NAME": answers the version question as the Version dialog's button
// of that name does (without the option the question is cancelled, as before).
class BenchVersionAnswer {
 public:
  // Takes the option out of args; false, with a message, for a name no button has.
  bool Take(std::vector<std::string>& args);
  // The answer to the question, said on stderr; false (cancel) without the option.
  bool Ask(DatabaseVersion& version) const;
  static constexpr const char* kUsage = "[--version-answer 7.0|2000|2005|2008|2008R2|2012]";

 private:
  std::optional<VersionAnswer> answer_;
  std::string name_;
};

// JSON string literal of s (UTF-8 kept, control characters escaped).
std::string JsonString(const std::string& s);

}  // namespace mq::bench

#define MQ_BENCH_CAT2(a, b) a##b
#define MQ_BENCH_CAT(a, b) MQ_BENCH_CAT2(a, b)
#define MQ_BENCH_COMMAND(name, usage, fn) \
  static ::mq::bench::Registrar MQ_BENCH_CAT(mq_bench_registrar_, __LINE__)(name, usage, fn)
