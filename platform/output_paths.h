// Outputs checked before any is opened: a run never writes over a file it reads, nor
// writes two of its outputs into one file. Paths are compared as the files they lead to:
// by device and inode where a file is there (so "x", "./x", a hard link and a symbolic
// link to x are one file), else by the place a file would be created at (its folder
// resolved, a dangling symbolic link followed).
#pragma once

#include <string>
#include <vector>

namespace mq {

// Whether a and b lead to one file, or would create one file.
bool SameFile(const std::string& a, const std::string& b);

// A file a run is about to write.
struct PlannedOutput {
  std::string path;
  // Written whole (OutputFile::Mode::kWhole): its bytes go first to PATH.part, which is
  // opened, emptied, as well.
  bool whole = false;
  // What the message calls it; the path when empty ("the standard output").
  std::string name = {};
};

// Empty when every output is a file of its own; else the first clash, naming both paths:
// "OUT is the data file IN, which is read and never written" or "OUT and OTHER are one
// file: each output needs a file of its own".
std::string OutputClash(const std::vector<std::string>& inputs, const std::vector<PlannedOutput>& outputs);

}  // namespace mq
