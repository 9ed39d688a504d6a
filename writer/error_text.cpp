/*
 * Turns a failed status into labelled log lines and classifies it by its diagnostic records.
 * FormatServerError takes the code and source from the first record but joins the descriptions of
 * them all, and AppendLine bounds the length of each labelled entry. The two predicates look at
 * the records alone, so a status without any gives false.
 */
#include "writer/error_text.h"

#include <cstdint>
#include <cstdio>

namespace mq {
namespace {

constexpr size_t kMaxLineChars = 1023;

// Appends label + value + "\n", the value cut so that the line keeps its break within
// kMaxLineChars code points (never inside a UTF-8 sequence).
void AppendLine(std::string& out, std::string_view label, std::string_view value) {
  // One character is held back for the line break: the 14 of "Description : " leave 1023 - 14 - 1
  // = 1008. Labels must be ASCII, as their size is counted in bytes.
  size_t budget = kMaxLineChars - label.size() - 1;
  size_t chars = 0, end = 0;
  while (end < value.size() && chars < budget) {
    // One lead byte, then its continuation bytes (10xxxxxx), so é costs two bytes but one
    // character.
    ++end;
    while (end < value.size() && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) ++end;
    ++chars;
  }
  out.append(label);
  out.append(value.substr(0, end));
  out.push_back('\n');
}

std::string_view OrNull(std::string_view s) { return s.empty() ? std::string_view("null") : s; }

}  // namespace

MessageParts SplitDriverMessage(std::string_view message) {
  size_t pos = 0;
  while (pos < message.size() && message[pos] == '[') {
    size_t close = message.find(']', pos);
    if (close == std::string_view::npos) break;
    pos = close + 1;
  }
  return {message.substr(0, pos), message.substr(pos)};
}

std::string FormatServerError(const Status& error) {
  const std::vector<Diagnostic>& records = error.diagnostics();
  std::string message, source, description;
  uint32_t code = 0;
  if (records.empty()) {
    message = error.message();
  } else {
    message = records.front().sqlState;
    code = static_cast<uint32_t>(records.front().nativeError);
    source = SplitDriverMessage(records.front().message).source;
    for (const Diagnostic& d : records) {
      std::string_view text = SplitDriverMessage(d.message).description;
      if (text.empty()) continue;
      if (!description.empty()) description.push_back('\n');
      description.append(text);
    }
  }
  char codeText[16];
  std::snprintf(codeText, sizeof codeText, "0x%08lx", static_cast<unsigned long>(code));
  std::string out;
  AppendLine(out, "Message : ", OrNull(message));
  AppendLine(out, "Code : ", codeText);
  AppendLine(out, "Source : ", OrNull(source));
  AppendLine(out, "Description : ", OrNull(description));
  // Searched in the finished text, so the phrase must match in case and survive the cut to be
  // found.
  if (out.find("not a valid password") != std::string::npos) out += "File is password protected";
  return out;
}

bool IsConnectionLost(const Status& error) {
  for (const Diagnostic& d : error.diagnostics())
    if (d.sqlState == "08S01" || d.sqlState == "08003") return true;
  return false;
}

bool HasServerRefusal(const Status& error) {
  // One record is enough; rfind at position 0 tests the SQLSTATE class, its first two characters.
  for (const Diagnostic& d : error.diagnostics())
    if (d.nativeError != 0 && d.sqlState.rfind("01", 0) != 0 && d.sqlState.rfind("08", 0) != 0) return true;
  return false;
}

}  // namespace mq
