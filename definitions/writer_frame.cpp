/*
 * Carries the steps that object writers share: selecting for a preview, sending for a save,
 * counting, progress, stopping and keeping rejected statements. A writer constructs a WriterFrame,
 * calls Object once per object until it returns false, and otherwise closes with End. Rejected or
 * refused texts go to a FailedStatementFile, which is created on its first entry and, before that,
 * cleaned to well-formed UTF-8. Write failures are noted in the target's tally, which outlives the
 * single writer.
 */
#include "definitions/writer_frame.h"

#include <unistd.h>

#include <exception>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "platform/connection.h"
#include "writer/refused_texts.h"

namespace mq {

namespace {

char FoldAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Length of the well-formed UTF-8 sequence at s[i] (shortest form, no surrogates,
// at most U+10FFFF), or 0 when the bytes there are not one.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  // Does not check bounds: i must be inside the text, and later bytes may be read only after cont
  // has accepted them.
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
  auto cont = [&](size_t k) { return i + k < s.size() && (b(k) & 0xC0) == 0x80; };
  unsigned char b0 = b(0);
  if (b0 < 0x80) return 1;
  // C0 and C1 are left out, as they could only begin overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    // E0 9F BF would be U+07FF, which fits in two bytes.
    if (b0 == 0xE0 && b(1) < 0xA0) return 0;   // overlong
    // ED A0 80 would be U+D800, the first surrogate.
    if (b0 == 0xED && b(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (b0 == 0xF0 && b(1) < 0x90) return 0;   // overlong
    // F4 90 80 80 would be U+110000, one past the last code point.
    if (b0 == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  // Reached by stray continuation bytes and by C0, C1 and F5 to FF.
  return 0;
}

}  // namespace

// Folds ASCII letters only; other bytes must be equal, so accented letters in different case do
// not match.
bool NamesMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAsciiUpper(a[i]) != FoldAsciiUpper(b[i])) return false;
  return true;
}

std::string FailureFileText(std::string_view utf8Text) {
  std::string out;
  out.reserve(utf8Text.size());
  size_t i = 0;
  while (i < utf8Text.size()) {
    size_t len = Utf8SequenceLength(utf8Text, i);
    // Advancing by one byte resumes at the next possible character: a text cut off after E2 82
    // ends in two U+FFFD, and a good character after a bad byte survives.
    if (len == 0) {
      out.append("\xEF\xBF\xBD");  // U+FFFD for each byte that starts no character
      ++i;
    } else {
      out.append(utf8Text.substr(i, len));
      i += len;
    }
  }
  return out;
}

std::string ModuleFailureEntry(std::string_view utf8Text) {
  return FailureFileText(utf8Text) + "\r\n\r\ngo\r\n\r\n\r\n";
}

std::string ForeignKeyFailureEntry(std::string_view utf8Text) { return "\r\n" + FailureFileText(utf8Text); }

std::string FailureFilePath(const std::string& folder, const char* name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Only remembers the path; Create makes the file when the first entry comes. On false the path
// stays empty, which turns later Append and Close calls into no-ops.
bool FailedStatementFile::Open(SaveTarget& target, const char* name, bool append) {
  Close();
  // No folder was set: there is nowhere sensible to put the file.
  if (target.outputFolder.empty()) return false;
  const std::string path = FailureFilePath(target.outputFolder, name);
  // A file that failed earlier in the save stays away: a new one would hold only the
  // later entries and look whole.
  if (target.tally.failureFilesNotWritten.count(path) != 0) return false;
  target_ = &target;
  path_ = path;
  append_ = append;
  return true;
}

bool FailedStatementFile::Create() {
  if (file_.is_open()) return true;
  if (file_.Open(path_, append_ ? OutputFile::Mode::kAppend : OutputFile::Mode::kAsItGoes)) return true;
  // Failed reads path_, so it must run before the path is cleared. With the path gone, later
  // entries are dropped without a log line for each.
  Failed("create");
  path_.clear();
  return false;
}

void FailedStatementFile::Failed(const char* verb) {
  target_->tally.failureFilesNotWritten.insert(path_);
  target_->reporter().AddLogLine(std::string("Unable to ") + verb + " the file " + path_ + ": " + file_.reason(),
                                 false);
}

void FailedStatementFile::Append(std::string_view bytes) {
  // Create is tested last, so an empty entry never makes a file.
  if (path_.empty() || bytes.empty() || !Create()) return;
  if (!file_.Write(bytes)) Failed("write");
}

void FailedStatementFile::Close() {
  // Read before closing, because the unlink below must tell a file that was made from one that
  // never was.
  const bool created = file_.is_open();
  if (created && !file_.Close()) Failed("write");
  // A file this writer had nothing for is not made; an earlier save's file of that name
  // would read as this one's failures, so it goes.
  if (!created && !path_.empty() && !append_) ::unlink(path_.c_str());
  path_.clear();
}

StatementOutcome RunWriterStatement(SaveTarget& target, const std::string& text, const std::string& what) {
  std::string subject(what);
  // Without a name the first line of the statement is the subject; a text with no line break is
  // used whole.
  if (subject.empty()) subject = text.substr(0, text.find_first_of("\r\n"));
  return RunTargetStatement(target, text, StatementSubject(std::move(subject)));
}

WriterFrame::WriterFrame(const OpenedDatabase& db, WriterRequest& request, const char* failureFile, int64_t steps)
    : engine_(db), request_(request) {
  // Opened for a save only, so a preview or scan cannot remove an earlier save's file through
  // Close.
  if (failureFile != nullptr && request_.saving()) file_.Open(*request_.target, failureFile);
  engine_.reporter.StatusProgress(ProgressAction::kStart, steps);
  engine_.reporter.UpdateRecordCount(0);
}

bool IsSelectedObject(const DefinitionSelection& sel, int32_t objectId, std::string_view name) {
  // A nonzero id decides alone, even if the name differs; the name counts only when the id is 0.
  if (sel.objectId != 0) return sel.objectId == objectId;
  return !sel.name.empty() && NamesMatch(name, sel.name);
}

bool WriterFrame::IsSelected(int32_t objectId, std::string_view name) const {
  return IsSelectedObject(request_.selection, objectId, name);
}

bool WriterFrame::TakeIfSelected(int32_t objectId, std::string_view name,
                                 const std::function<std::string()>& buildText) {
  if (!preview() || !IsSelected(objectId, name)) return false;
  // The text is built only for the selected object, so a preview does not log problems of the
  // others.
  request_.FoundScript(buildText());
  engine_.reporter.StatusProgress(ProgressAction::kFinish, 0);
  return true;
}

void WriterFrame::CountObject() { engine_.reporter.UpdateRecordCount(++counted_); }

bool WriterFrame::StopTest() {
  if (!engine_.app.StopRequested()) return false;
  // The caller leaves without End after a stop, so the file is closed here.
  file_.Close();
  request_.stopped = true;
  return true;
}

bool WriterFrame::Object(int32_t objectId, std::string_view name, const std::function<std::string()>& buildText) {
  // Reset first, so a refused or previewed object does not show the outcome of the one before it.
  lastOutcome_ = StatementOutcome::kNotSent;
  if (preview()) {
    if (TakeIfSelected(objectId, name, buildText)) return false;
  } else if (request_.saving()) {
    std::string text = buildText();
    std::string what = kindLabel_.empty() ? std::string(name) : kindLabel_ + " " + std::string(name);
    // An empty text skips the check and is not treated as refused.
    const Status check = text.empty() || !textCheck_ ? Status::Ok() : textCheck_(text);
    if (!check.ok()) {
      ReportRefusedText(*request_.target, what, check, text);
      // A refused text is never sent, but it is kept in the same file as the rejected ones.
      file_.Append(failureEntry_(RefusedTextEntry(what, check, text)));
    } else {
      lastOutcome_ = RunWriterStatement(*request_.target, text, what);
      if (lastOutcome_ == StatementOutcome::kRejected) file_.Append(failureEntry_(text));
    }
  }
  // Reached for refused, rejected and empty objects too, so the count follows the objects visited.
  CountObject();
  engine_.reporter.StatusProgress(ProgressAction::kStep, 0);
  return !StopTest();
}

void WriterFrame::End() {
  engine_.reporter.UpdateMemoryUse();
  engine_.reporter.StatusProgress(ProgressAction::kFinish, 0);
  file_.Close();
}

}  // namespace mq
