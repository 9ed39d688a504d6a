/*
 * Provides the readers behind FileReader: one over a POSIX descriptor, one over bytes in memory,
 * and a wrapper that counts reads before passing them on. OpenPosixFile checks the path and sorts
 * failures into statuses, which PathProblem turns into a message. The openers hide which reader is
 * used, so counting can be put around any of them.
 */
#include "platform/file_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mq {
namespace {

class PosixFileReader : public FileReader {
 public:
  // Takes ownership of fd, which the destructor closes.
  PosixFileReader(int fd, uint64_t size) : fd_(fd), size_(size) {}
  ~PosixFileReader() override { ::close(fd_); }

  Status Read(uint64_t offset, size_t n, uint8_t* out, size_t* got) override {
    size_t done = 0;
    // pread may return fewer bytes than asked, so it is repeated until n is reached or the file
    // ends. With 4096 bytes left and n = 8192, the first call gives 4096, the next gives 0, and
    // the result is Ok with *got = 4096. The offset is passed in each call, so reads share no file
    // position.
    while (done < n) {
      ssize_t r = ::pread(fd_, out + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        // A signal interrupted the call before it read anything; the same piece is asked for
        // again.
        if (errno == EINTR) continue;
        *got = done;
        return Status::IoError(std::strerror(errno));
      }
      if (r == 0) break;  // end of file
      done += static_cast<size_t>(r);
    }
    *got = done;
    return Status::Ok();
  }
  uint64_t Size() const override { return size_; }
  void WillRead(uint64_t offset, uint64_t n) override {
    // The kernel's read-ahead follows sequential reads only: reads that skip about (one
    // table's extents among others') are announced instead. A refusal changes nothing.
    (void)::posix_fadvise(fd_, static_cast<off_t>(offset), static_cast<off_t>(n), POSIX_FADV_WILLNEED);
  }

 private:
  int fd_;
  uint64_t size_;
};

class CountingFileReader : public FileReader {
 public:
  CountingFileReader(std::unique_ptr<FileReader> inner, std::shared_ptr<ReadCounter> c, std::string path)
      : inner_(std::move(inner)), counter_(std::move(c)), path_(std::move(path)) {}
  Status Read(uint64_t offset, size_t n, uint8_t* out, size_t* got) override {
    // Counts what was asked for, not what arrived: a read that fails or ends short still adds n
    // bytes.
    counter_->calls++;
    counter_->bytes += n;
    if (counter_->onRead) {
      // Guards the callback alone; the two totals are atomic. onRead is tested outside the lock,
      // so it must be set before other threads start reading.
      std::lock_guard<std::mutex> lock(counter_->onReadLock);
      counter_->onRead(path_, offset, n);
    }
    return inner_->Read(offset, n, out, got);
  }
  uint64_t Size() const override { return inner_->Size(); }
  void WillRead(uint64_t offset, uint64_t n) override { inner_->WillRead(offset, n); }

 private:
  std::unique_ptr<FileReader> inner_;
  std::shared_ptr<ReadCounter> counter_;
  std::string path_;
};

}  // namespace

std::unique_ptr<FileReader> OpenPosixFile(const std::string& path, Status* status) {
  // O_NONBLOCK: a named pipe with no writer would hold the open for ever; the check below
  // then turns it away. Reads of a regular file do not heed the flag.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    // Saved at once, since building the message may itself change errno.
    const int error = errno;
    std::string why = path + ": " + std::strerror(error);
    if (error == ENOENT || error == ENOTDIR)
      *status = Status::NotFound(std::move(why));
    else if (error == EACCES || error == EPERM)
      *status = Status::AccessDenied(std::move(why));
    else
      *status = Status::IoError(std::move(why));
    return nullptr;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    *status = Status::IoError(path + ": " + std::strerror(error));
    return nullptr;
  }
  // Checked on the open descriptor, so the answer is about the very file that will be read, even
  // if the path is replaced meanwhile.
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    *status = Status::NotSupported(path + (S_ISDIR(st.st_mode) ? ": a folder" : ": not a regular file") +
                                   ", not a data file");
    return nullptr;
  }
  *status = Status::Ok();
  // The size is fixed here; Size() does not follow a file that grows later.
  return std::make_unique<PosixFileReader>(fd, static_cast<uint64_t>(st.st_size));
}

FileOpener PosixFileOpener() { return &OpenPosixFile; }

std::string PathProblem(const std::string& path) {
  Status st;
  // Really opens the file; the temporary reader closes it again at once.
  if (OpenPosixFile(path, &st)) return std::string();
  return st.IsNotFound() || st.IsAccessDenied() || st.IsNotSupported() ? st.message() : std::string();
}

Status MemoryFileReader::Read(uint64_t offset, size_t n, uint8_t* out, size_t* got) {
  // Must come before the subtraction below, which would wrap for an offset past the end. With 10
  // bytes, offset 8 and n = 4, avail is 2 and *got becomes 2.
  if (offset >= bytes_.size()) { *got = 0; return Status::Ok(); }
  size_t avail = bytes_.size() - static_cast<size_t>(offset);
  *got = n < avail ? n : avail;
  std::memcpy(out, bytes_.data() + offset, *got);
  return Status::Ok();
}

FileOpener CountingFileOpener(FileOpener inner, std::shared_ptr<ReadCounter> counter) {
  // Each file opened through this function shares the one counter, and its readers keep it alive.
  // When inner fails, its status reaches the caller unchanged.
  return [inner = std::move(inner), counter](const std::string& path, Status* st) -> std::unique_ptr<FileReader> {
    auto f = inner(path, st);
    if (!f) return nullptr;
    return std::make_unique<CountingFileReader>(std::move(f), counter, path);
  };
}

}  // namespace mq
