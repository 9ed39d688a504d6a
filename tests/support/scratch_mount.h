// A small file system of its own for tests of writes that fail: a tmpfs mounted on a
// fresh temporary folder, full or read-only. Mounting needs root (or the capability);
// where it is refused, why() says so and the test skips with it.
#pragma once

#include <cstddef>
#include <string>

namespace mq::fixture {

class ScratchMount {
 public:
  enum class Kind { kFull, kReadOnly };
  // kFull: filled but for roomBytes (rounded to whole 4 KiB blocks).
  explicit ScratchMount(Kind kind, size_t roomBytes = 0);
  ~ScratchMount();
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool ok() const { return why_.empty(); }
  // Why there is no mount ("mount tmpfs on /tmp/x: Operation not permitted").
  const std::string& why() const { return why_; }
  // The mounted folder: nothing can be written in it (kFull: a file can be created, and
  // no more than the room written into it).
  const std::string& path() const { return path_; }
  const char* KindName() const { return kind_ == Kind::kFull ? "full" : "read-only"; }

 private:
  Kind kind_;
  std::string path_, why_;
  bool mounted_ = false;
};

}  // namespace mq::fixture
