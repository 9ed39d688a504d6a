#include "platform/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace mq {

namespace {

// Bytes gathered before they go to the file: few system calls for a file written in
// small pieces (a statement, a row's line), bounded memory for a large one.
constexpr size_t kBufferBytes = 1 << 20;

}  // namespace

OutputFile::~OutputFile() {
  if (fd_ < 0) return;
  if (mode_ == Mode::kWhole) {
    ::close(fd_);
    Remove();
  } else {
    Close();
  }
}

bool OutputFile::Open(const std::string& path, Mode mode) {
  Close();
  path_ = path;
  mode_ = mode;
  error_.clear();
  reason_.clear();
  buffer_.clear();
  position_ = 0;
  // A device or a pipe (/dev/null, /dev/stdout) is written as it goes, and never
  // replaced or removed.
  struct stat st;
  if (mode == Mode::kWhole && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) mode_ = Mode::kAsItGoes;
  written_ = mode_ == Mode::kWhole ? path + ".part" : path;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::kAppend ? O_APPEND : O_TRUNC);
  fd_ = ::open(written_.c_str(), flags, 0666);
  if (fd_ < 0) return Fail(errno);
  regular_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode);
  if (mode_ == Mode::kWhole && regular_) temporary_.Set(written_);
  return true;
}

void OutputFile::Remove() {
  if (regular_) ::unlink(written_.c_str());
  temporary_.Clear();
}

bool OutputFile::Fail(int err) {
  if (error_.empty()) {
    reason_ = std::strerror(err);
    error_ = "cannot write " + path_ + ": " + reason_;
  }
  buffer_.clear();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    // Removed, not left cut short: what the file holds is not what was meant to be in it.
    Remove();
  }
  return false;
}

bool OutputFile::WriteOut(const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return Fail(errno);
    }
    if (w == 0) return Fail(ENOSPC);
    p += w;
    n -= size_t(w);
    position_ += uint64_t(w);
  }
  return true;
}

bool OutputFile::Write(std::string_view bytes) {
  if (fd_ < 0) return false;
  if (buffer_.size() + bytes.size() <= kBufferBytes) {
    buffer_.append(bytes);
    return true;
  }
  return Flush() && WriteOut(bytes.data(), bytes.size());
}

bool OutputFile::Seek(uint64_t offset) {
  if (fd_ >= 0 && offset == position_ + buffer_.size()) return true;  // already there: the bytes stay gathered
  if (!Flush()) return false;
  if (::lseek(fd_, off_t(offset), SEEK_SET) < 0) return Fail(errno);
  position_ = offset;
  return true;
}

bool OutputFile::Flush() {
  if (fd_ < 0) return false;
  if (buffer_.empty()) return true;
  const bool ok = WriteOut(buffer_.data(), buffer_.size());
  buffer_.clear();
  return ok;
}

bool OutputFile::Close() {
  if (fd_ < 0) return !failed();
  if (!Flush()) return false;
  const int fd = fd_;
  fd_ = -1;
  // A file system may tell of a failed write only at the close (NFS, a full disk's quota).
  if (::close(fd) != 0) {
    const int err = errno;
    Remove();
    return Fail(err);
  }
  if (mode_ == Mode::kWhole && std::rename(written_.c_str(), path_.c_str()) != 0) {
    const int err = errno;
    Remove();
    return Fail(err);
  }
  temporary_.Clear();
  return true;
}

void OutputFile::Discard() {
  if (fd_ < 0) return;
  ::close(fd_);
  fd_ = -1;
  buffer_.clear();
  Remove();
}

bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* error) {
  OutputFile f;
  if (f.Open(path, OutputFile::Mode::kWhole) && f.Write(bytes) && f.Close()) return true;
  if (error) *error = f.error();
  return false;
}

namespace {

// Why the standard output failed, when the bytes of the failed write are gone (a stream
// drops them once a write of a full buffer fails): a device tells it again for a write of
// nothing (/dev/full), a file system by having no block left; else it is not known.
int StandardOutputFailure() {
  if (::write(STDOUT_FILENO, "", 0) < 0) return errno;
  struct statvfs fs;
  if (::fstatvfs(STDOUT_FILENO, &fs) == 0 && fs.f_bavail == 0) return ENOSPC;
  return EIO;
}

}  // namespace

bool FinishStandardOutput() {
  // A write that failed earlier may have left its bytes gathered: the flush tries them
  // again and tells the reason.
  const bool flushed = std::fflush(stdout) == 0;
  const int err = flushed ? 0 : errno;
  if (flushed && !std::ferror(stdout)) return true;
  std::fprintf(stderr, "cannot write the standard output: %s\n", std::strerror(err ? err : StandardOutputFailure()));
  return false;
}

bool MakeFolder(const std::string& path, std::string* reason) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (!ec && !std::filesystem::is_directory(path, ec)) ec = std::make_error_code(std::errc::not_a_directory);
  if (!ec) return true;
  if (reason) *reason = ec.message();
  return false;
}

}  // namespace mq
