// Subcommands of mdfbench register themselves with MQ_BENCH_COMMAND.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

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

// JSON string literal of s (UTF-8 kept, control characters escaped).
std::string JsonString(const std::string& s);

}  // namespace mq::bench

#define MQ_BENCH_CAT2(a, b) a##b
#define MQ_BENCH_CAT(a, b) MQ_BENCH_CAT2(a, b)
#define MQ_BENCH_COMMAND(name, usage, fn) \
  static ::mq::bench::Registrar MQ_BENCH_CAT(mq_bench_registrar_, __LINE__)(name, usage, fn)
