// All reads of data files go through FileReader. The data files are only ever opened
// read-only; nothing in the program can write them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/status.h"

namespace mq {

class FileReader {
 public:
  virtual ~FileReader() = default;
  // Reads up to n bytes at offset into out; *got receives how many were read. A read
  // that ends at end of file returns Ok with *got < n; a failing read returns an error.
  virtual Status Read(uint64_t offset, size_t n, uint8_t* out, size_t* got) = 0;
  virtual uint64_t Size() const = 0;
  // Tells the reader that n bytes at offset will be read soon, so that a file on disk
  // fetches them while the pages before are used. Reads nothing itself; a hint only.
  virtual void WillRead(uint64_t /*offset*/, uint64_t /*n*/) {}
};

// Opens a file by path; returns nullptr and sets *status when it cannot be opened.
using FileOpener = std::function<std::unique_ptr<FileReader>(const std::string& path, Status* status)>;

// pread over a file opened with O_RDONLY. A file that cannot be opened: NotFound when
// it does not exist, AccessDenied when this user may not read it, NotSupported when it
// is a folder or another entry that is no regular file, else IoError.
std::unique_ptr<FileReader> OpenPosixFile(const std::string& path, Status* status);
FileOpener PosixFileOpener();

// Why path cannot be opened when the reason is the path's, not the file's own: it is not
// there, it is a folder or no regular file, or this user may not read it ("x.mdf: No
// such file or directory"). Empty when it opens, or fails for another reason (busy).
std::string PathProblem(const std::string& path);

// A file held in memory (tests, fuzzing).
class MemoryFileReader : public FileReader {
 public:
  explicit MemoryFileReader(std::string bytes) : bytes_(std::move(bytes)) {}
  Status Read(uint64_t offset, size_t n, uint8_t* out, size_t* got) override;
  uint64_t Size() const override { return bytes_.size(); }

 private:
  std::string bytes_;
};

// Counts the bytes and calls of every read made through it, per offset, for the
// "each page is read once" checks. Reads may come from several threads; onRead is
// called under a lock.
struct ReadCounter {
  std::atomic<uint64_t> calls{0};
  std::atomic<uint64_t> bytes{0};
  std::function<void(const std::string& path, uint64_t offset, size_t n)> onRead;
  std::mutex onReadLock;
};
FileOpener CountingFileOpener(FileOpener inner, std::shared_ptr<ReadCounter> counter);

}  // namespace mq
