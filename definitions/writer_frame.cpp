#include "definitions/writer_frame.h"

#include <exception>

#include "engine/engine.h"
#include "target/connection.h"

namespace mq {

namespace {

char FoldAsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Decodes UTF-8 into UTF-16 code units, calling out(unit) for each. A malformed
// sequence becomes U+FFFD.
template <typename Out>
void ForEachUtf16Unit(std::string_view s, Out out) {
  size_t i = 0;
  while (i < s.size()) {
    auto b0 = static_cast<unsigned char>(s[i]);
    uint32_t cp = 0xFFFD;
    size_t len = 1;
    auto cont = [&](size_t k) {
      return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    };
    auto bits = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    if (b0 < 0x80) {
      cp = b0;
    } else if ((b0 & 0xE0) == 0xC0 && cont(1)) {
      cp = ((b0 & 0x1Fu) << 6) | bits(1);
      len = 2;
      if (cp < 0x80) cp = 0xFFFD;
    } else if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
      cp = ((b0 & 0x0Fu) << 12) | (bits(1) << 6) | bits(2);
      len = 3;
      if (cp < 0x800) cp = 0xFFFD;
    } else if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
      cp = ((b0 & 0x07u) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
      len = 4;
      if (cp < 0x10000 || cp > 0x10FFFF) cp = 0xFFFD;
    }
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out(static_cast<uint16_t>(0xD800 + (cp >> 10)));
      out(static_cast<uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out(static_cast<uint16_t>(cp));
    }
    i += len;
  }
}

}  // namespace

bool NamesMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAsciiUpper(a[i]) != FoldAsciiUpper(b[i])) return false;
  return true;
}

std::string ModuleFailureEntry(std::string_view utf8Text) {
  std::string out;
  out.reserve(utf8Text.size() + 12);
  ForEachUtf16Unit(utf8Text, [&](uint16_t unit) { out.push_back(static_cast<char>(unit & 0xFF)); });
  out.append("\r\n\r\ngo\r\n\r\n\r\n");
  return out;
}

std::string FailureFilePath(const std::string& folder, const char* name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool FailedStatementFile::Open(const std::string& folder, const char* name) {
  Close();
  // No folder was set: there is nowhere sensible to put the file.
  if (folder.empty()) return false;
  file_ = std::fopen(FailureFilePath(folder, name).c_str(), "wb");
  return file_ != nullptr;
}

void FailedStatementFile::Append(std::string_view bytes) {
  if (file_ == nullptr || bytes.empty()) return;
  std::fwrite(bytes.data(), 1, bytes.size(), file_);
}

void FailedStatementFile::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

StatementOutcome RunWriterStatement(CDivOvurizedTool& engine, const std::string& text) {
  if (text.empty()) return StatementOutcome::kNotSent;
  // Without a connection the statement fails as the server's refusal would.
  if (!engine.m_pConnection || !engine.m_pConnection->IsOpen()) return StatementOutcome::kRejected;
  try {
    Status s = engine.m_pConnection->Execute(text);
    return s.ok() ? StatementOutcome::kAccepted : StatementOutcome::kRejected;
  } catch (const std::exception&) {
    return StatementOutcome::kNotSent;
  }
}

WriterFrame::WriterFrame(CDivOvurizedTool& engine, WriterRequest& request, const char* failureFile, int64_t steps)
    : engine_(engine), request_(request) {
  AppState& app = engine_.app();
  if (failureFile != nullptr && app.m_bSaveMode == 1 && !request_.preview())
    file_.Open(engine_.m_strOutputFolder, failureFile);
  app.m_bScriptOnly = request_.preview() ? 1 : 0;
  engine_.reporter().StatusProgress(ProgressAction::kStart, steps);
  app.m_nRecordCount.store(0);
  engine_.reporter().UpdateRecordCount(0);
}

bool WriterFrame::IsSelected(int32_t objectId, std::string_view name) const {
  const DefinitionSelection& sel = request_.selection;
  if (sel.objectId != 0) return sel.objectId == objectId;
  return !sel.name.empty() && NamesMatch(name, sel.name);
}

bool WriterFrame::Object(int32_t objectId, std::string_view name, const std::function<std::string()>& buildText) {
  AppState& app = engine_.app();
  Reporter& rep = engine_.reporter();
  if (preview()) {
    if (IsSelected(objectId, name)) {
      request_.script = buildText();
      request_.found = true;
      rep.StatusProgress(ProgressAction::kFinish, 0);
      return false;
    }
  } else if (app.m_bSaveMode == 1) {
    std::string text = buildText();
    if (RunWriterStatement(engine_, text) == StatementOutcome::kRejected) file_.Append(failureEntry_(text));
  }
  int64_t count = app.m_nRecordCount.fetch_add(1) + 1;
  rep.UpdateRecordCount(count);
  rep.StatusProgress(ProgressAction::kStep, 0);
  if (app.StopRequested()) {
    rep.ThreadFinished();
    file_.Close();
    request_.stopped = true;
    return false;
  }
  return true;
}

void WriterFrame::End() {
  engine_.reporter().UpdateMemoryUse();
  engine_.reporter().StatusProgress(ProgressAction::kFinish, 0);
  file_.Close();
}

}  // namespace mq
