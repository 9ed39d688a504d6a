// What every definition writer shares: the task test (preview or not), the progress
// and counter reports, the selected-object test of a preview, the stop test, running
// one statement on the target server, and the failure file of rejected statements.
//
// A writer opens a WriterFrame, calls Object() once per object of its kind in list
// order, and End() when the list is done. Object() returns false when the writer must
// return at once (the preview found its object, or a stop was requested).
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

#include "definitions/definition_writer.h"

namespace mq {

class CDivOvurizedTool;

// Object names are equal when they are equal with the letters A-Z folded; every
// other character, accented letters included, must match exactly.
bool NamesMatch(std::string_view a, std::string_view b);

// The failure entry of a rejected module text: each UTF-16 code unit of the text as
// its low byte, then CR LF CR LF "go" CR LF CR LF CR LF.
std::string ModuleFailureEntry(std::string_view utf8Text);

// A text file of rejected statements, emptied when opened, appended to while its
// writer runs, closed when the writer returns.
class FailedStatementFile {
 public:
  FailedStatementFile() = default;
  ~FailedStatementFile() { Close(); }
  FailedStatementFile(const FailedStatementFile&) = delete;
  FailedStatementFile& operator=(const FailedStatementFile&) = delete;

  // Creates folder/name (emptying an existing file). Without a folder there is no file.
  bool Open(const std::string& folder, const char* name);
  bool IsOpen() const { return file_ != nullptr; }
  void Append(std::string_view bytes);
  void Close();

 private:
  std::FILE* file_ = nullptr;
};

// The path of a failure file in the output folder.
std::string FailureFilePath(const std::string& folder, const char* name);

enum class StatementOutcome {
  kNotSent,   // empty text, or an error that is not the server's
  kAccepted,
  kRejected,  // the server (or a missing connection) refused it
};

// Runs one statement on the engine's target connection. The server's error text is
// dropped; the outcome tells the writer whether to keep the statement.
StatementOutcome RunWriterStatement(CDivOvurizedTool& engine, const std::string& text);

class WriterFrame {
 public:
  // Frame start: the failure file (only in a save that is not a preview, and only
  // when failureFile is given), the script-only flag, progress start with `steps`,
  // record counter 0.
  WriterFrame(CDivOvurizedTool& engine, WriterRequest& request, const char* failureFile, int64_t steps);

  bool preview() const { return request_.preview(); }
  // True when the object is the one the preview asks for.
  bool IsSelected(int32_t objectId, std::string_view name) const;

  // One object: in a preview of this object its script becomes the result (false:
  // return now); otherwise, in a save, `text` runs and a rejected text goes to the
  // failure file; then the counter, progress and the stop test (false: stopped).
  // buildText is called only when the text is needed.
  bool Object(int32_t objectId, std::string_view name, const std::function<std::string()>& buildText);

  // Frame end: memory use, progress finish, file closed.
  void End();

  // How a rejected text is written into the failure file (default: ModuleFailureEntry).
  void SetFailureEntry(std::function<std::string(const std::string&)> entry) { failureEntry_ = std::move(entry); }
  FailedStatementFile& file() { return file_; }

 private:
  CDivOvurizedTool& engine_;
  WriterRequest& request_;
  FailedStatementFile file_;
  std::function<std::string(const std::string&)> failureEntry_ = [](const std::string& t) {
    return ModuleFailureEntry(t);
  };
};

}  // namespace mq
