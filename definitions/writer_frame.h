// What every definition writer shares: the task test (preview or not), the progress
// and counter reports, the selected-object test of a preview, the stop test, running
// one statement on the target server, and the failure file of rejected statements.
//
// A writer opens a WriterFrame, calls Object() once per object of its kind in list
// order, and End() when the list is done. Object() returns false when the writer must
// return at once (the preview found its object, or a stop was requested).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "definitions/definition_writer.h"
#include "engine/catalog_read/opened_database.h"
#include "platform/output_file.h"
#include "platform/status.h"
#include "writer/statement_runner.h"

namespace mq {

struct SaveTarget;

// Object names are equal when they are equal with the letters A-Z folded; every
// other character, accented letters included, must match exactly.
bool NamesMatch(std::string_view a, std::string_view b);

// Every failure file is UTF-8 without a byte-order mark, so that a rejected text can
// be read back whole and run again: the text's bytes as they are, each byte that
// starts no well-formed character written as U+FFFD.
std::string FailureFileText(std::string_view utf8Text);

// The object a preview selects: by object id, or by name when the id is 0.
bool IsSelectedObject(const DefinitionSelection& selection, int32_t objectId, std::string_view name);

// The failure entry of a rejected module text: the text, then CR LF CR LF "go" CR LF
// CR LF CR LF.
std::string ModuleFailureEntry(std::string_view utf8Text);

// The entry of a rejected foreign-key statement: CR LF, then the statement.
std::string ForeignKeyFailureEntry(std::string_view utf8Text);

// A text file of rejected statements in the target's output folder, emptied when opened
// (or added to), appended to while its writer runs, closed when the writer returns; made
// only when the writer has an entry for it. A
// file that cannot be created, written or closed costs a log line that names the path
// and the reason, is removed (what it holds would look whole), is not opened again in
// the save, and leaves the save incomplete (SaveTally::failureFilesNotWritten); the
// writer goes on without it.
class FailedStatementFile {
 public:
  FailedStatementFile() = default;
  ~FailedStatementFile() { Close(); }
  FailedStatementFile(const FailedStatementFile&) = delete;
  FailedStatementFile& operator=(const FailedStatementFile&) = delete;

  // Takes the file `name` for the writer: created (emptying an existing one), or (append)
  // opened to add to what an earlier writer of the save wrote, at the first entry. A
  // writer with nothing to put there makes no file, and a folder that cannot hold it
  // costs nothing then. Without an output folder there is no file.
  bool Open(SaveTarget& target, const char* name, bool append = false);
  // Whether a file was taken for the writer (and has not failed).
  bool IsOpen() const { return !path_.empty(); }
  void Append(std::string_view bytes);
  void Close();

 private:
  bool Create();
  void Failed(const char* verb);

  SaveTarget* target_ = nullptr;
  std::string path_;  // empty: no file for this writer
  bool append_ = false;
  OutputFile file_;
};

// The path of a failure file in the output folder.
std::string FailureFilePath(const std::string& folder, const char* name);

// Runs one statement on the target's connection (RunTargetStatement: a refusal
// is logged as "Not saved : " + what, or the statement's first line when what is
// empty); the outcome tells the writer whether to keep the statement. `what` names
// the object ("View Invoices").
StatementOutcome RunWriterStatement(SaveTarget& target, const std::string& text, const std::string& what = {});

class WriterFrame {
 public:
  // Frame start: the failure file (only in a save, and only when failureFile is given),
  // progress start with `steps`, record counter 0.
  WriterFrame(const OpenedDatabase& db, WriterRequest& request, const char* failureFile, int64_t steps);

  bool preview() const { return request_.preview(); }
  // True when the object is the one the preview asks for.
  bool IsSelected(int32_t objectId, std::string_view name) const;

  // One object: in a preview of this object its script becomes the result (false:
  // return now); otherwise, in a save, `text` runs and a rejected text goes to the
  // failure file; then the counter, progress and the stop test (false: stopped).
  // buildText is called only when the text is needed.
  bool Object(int32_t objectId, std::string_view name, const std::function<std::string()>& buildText);

  // The pieces of Object() for writers whose walk is not one object per step: the
  // preview hit (true: the script is taken, the progress finished; return now), the
  // record counter, and the stop test (true: stopped and reported; return now).
  bool TakeIfSelected(int32_t objectId, std::string_view name, const std::function<std::string()>& buildText);
  void CountObject();
  bool StopTest();

  // What became of the last text Object() ran (kNotSent when it ran none).
  StatementOutcome lastOutcome() const { return lastOutcome_; }

  // Frame end: memory use, progress finish, file closed.
  void End();

  // How a rejected text is written into the failure file (default: ModuleFailureEntry).
  void SetFailureEntry(std::function<std::string(const std::string&)> entry) { failureEntry_ = std::move(entry); }
  // A check each text passes before it is sent (stored_text_check.h); a text that fails
  // it is not sent but reported (ReportRefusedText) and kept in the failure file with
  // the reason (RefusedTextEntry).
  void SetTextCheck(std::function<Status(std::string_view)> check) { textCheck_ = std::move(check); }
  // The kind's word in the log line of a rejection ("View"), put before the name.
  void SetKindLabel(std::string label) { kindLabel_ = std::move(label); }
  FailedStatementFile& file() { return file_; }

 private:
  OpenedDatabase engine_;
  WriterRequest& request_;
  FailedStatementFile file_;
  std::string kindLabel_;
  std::function<Status(std::string_view)> textCheck_;
  StatementOutcome lastOutcome_ = StatementOutcome::kNotSent;
  int64_t counted_ = 0;  // the record counter of this frame
  std::function<std::string(const std::string&)> failureEntry_ = [](const std::string& t) {
    return ModuleFailureEntry(t);
  };
};

}  // namespace mq
