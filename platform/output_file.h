// OutputFile: a file this program writes, each write and the close checked. The first
// failure is kept (error(): "cannot write PATH: No space left on device"), every later
// write is skipped, and the file is removed, so that no file that looks whole is left
// behind a failed write (a regular file only: a device is never removed). Two ways to write one:
// - kWhole: the bytes go to PATH.part, which Close() renames to PATH: PATH appears only
//   whole, and an interrupted run leaves no part of it (the .part file is removed on
//   SIGINT, SIGTERM and SIGHUP once InstallInterruptCleanup() ran; a PATH that is a device
//   or a pipe is written as it goes);
// - kAsItGoes (or kAppend, to add to what is there): the bytes go to PATH itself, and
//   Flush() puts what was written into it, so that a log read after an interrupted run
//   tells how far the run got.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/interrupt_cleanup.h"

namespace mq {

class OutputFile {
 public:
  enum class Mode { kWhole, kAsItGoes, kAppend };

  OutputFile() = default;
  // A file not closed: kWhole's temporary is removed, the others are flushed and kept.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Creates the file (emptied unless kAppend); false when it cannot be.
  bool Open(const std::string& path, Mode mode);
  bool Write(std::string_view bytes);
  // Writes from byte `offset` of the file on (what was written before is flushed first).
  bool Seek(uint64_t offset);
  bool Flush();
  // Flushes, closes and (kWhole) renames; false, the file removed, when any of it or
  // an earlier write failed. A closed or never opened file closes as it stands.
  bool Close();
  // Closes and removes the file: the run gave it up (a file beside it could not be
  // written), and what it holds would look whole.
  void Discard();

  bool is_open() const { return fd_ >= 0; }
  bool failed() const { return !error_.empty(); }
  const std::string& path() const { return path_; }
  // "cannot write PATH: REASON" after a failure, else empty.
  const std::string& error() const { return error_; }
  // The REASON alone ("No space left on device").
  const std::string& reason() const { return reason_; }

 private:
  bool Fail(int err);
  bool WriteOut(const char* p, size_t n);
  // Removes what was written, a regular file only.
  void Remove();

  std::string path_, written_;  // written_: where the bytes go (PATH or PATH.part)
  Mode mode_ = Mode::kWhole;
  int fd_ = -1;
  bool regular_ = false;
  uint64_t position_ = 0;  // where the gathered bytes go in the file
  std::string buffer_;
  std::string error_, reason_;
  RemovedOnInterrupt temporary_;  // kWhole's PATH.part while it is written
};

// Writes bytes as the whole file at path (kWhole); false with the error in *error.
bool WriteWholeFile(const std::string& path, std::string_view bytes, std::string* error);

// Flushes the standard output, as a program does before it ends: false, with "cannot
// write the standard output: REASON" on stderr, when any of what it printed could not
// be written (a full disk, a closed descriptor).
bool FinishStandardOutput();

// Creates the folder and the folders above it; false with the reason ("Read-only file
// system") when it cannot be made or is not a folder.
bool MakeFolder(const std::string& path, std::string* reason);

}  // namespace mq
