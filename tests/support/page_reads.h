// How many times each page of one data file is read through an opener, for the checks
// that a task reads no page twice. Reads may come from several threads.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_reader.h"

namespace mq::fixture {

class PageReads {
 public:
  // An opener that reads through inner and counts every page of path a read touches.
  FileOpener Counting(const std::string& path, FileOpener inner = PosixFileOpener()) {
    auto counter = std::make_shared<ReadCounter>();
    counter->onRead = [this, path](const std::string& p, uint64_t offset, size_t n) {
      if (p != path) return;
      for (uint64_t page = offset / 8192; page * 8192 < offset + n; ++page) ++counts_[page];
    };
    return CountingFileOpener(std::move(inner), std::move(counter));
  }
  bool Read(uint64_t page) const { return counts_.count(page) != 0; }
  // "page N read K times" for each page read more than once.
  std::vector<std::string> ReadAgain() const {
    std::vector<std::string> out;
    for (const auto& [page, n] : counts_)
      if (n > 1) out.push_back("page " + std::to_string(page) + " read " + std::to_string(n) + " times");
    return out;
  }

 private:
  std::map<uint64_t, int> counts_;
};

}  // namespace mq::fixture
