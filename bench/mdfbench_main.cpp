#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_command.h"

namespace mq::bench {

std::map<std::string, CommandInfo>& Commands() {
  static std::map<std::string, CommandInfo> commands;
  return commands;
}

bool BenchVersionAnswer::Take(std::vector<std::string>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] != "--version-answer") continue;
    if (i + 1 < args.size()) answer_ = VersionAnswerNamed(args[i + 1]);
    if (!answer_) {
      std::fprintf(stderr, "--version-answer takes one of 7.0, 2000, 2005, 2008, 2008R2, 2012\n");
      return false;
    }
    name_ = args[i + 1];
    args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
    return true;
  }
  return true;
}

bool BenchVersionAnswer::Ask(DatabaseVersion& version) const {
  if (!answer_) return false;
  ApplyVersionAnswer(version, *answer_);
  std::fprintf(stderr, "version question answered: %s\n", name_.c_str());
  return true;
}

std::string JsonString(const std::string& s) {
  std::string out = "\"";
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

int main(int argc, char** argv) {
  auto& commands = mq::bench::Commands();
  if (argc < 2 || !commands.count(argv[1])) {
    std::fprintf(stderr, "usage: mdfbench COMMAND ARGS...\n");
    for (const auto& [name, info] : commands) std::fprintf(stderr, "  %s %s\n", name.c_str(), info.usage.c_str());
    return 2;
  }
  std::vector<std::string> args(argv + 2, argv + argc);
  return commands[argv[1]].fn(args);
}
