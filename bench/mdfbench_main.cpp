#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_command.h"

namespace mq::bench {

std::map<std::string, CommandInfo>& Commands() {
  static std::map<std::string, CommandInfo> commands;
  return commands;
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
