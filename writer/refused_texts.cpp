/*
 * Words the report of a text the save holds back, for the log and for the failure file, with
 * OneLineText keeping what is quoted short and on one line.
 */
#include "writer/refused_texts.h"

#include "engine/reporter.h"
#include "writer/statement_runner.h"

namespace mq {

std::vector<std::string> RefusalLines(const std::string& what, const Status& why, std::string_view text,
                                      const std::string& consequence) {
  std::string reason = "Refused by the recovery : " + why.message();
  if (!consequence.empty()) reason += "; " + consequence;
  return {"Not saved : " + what, reason, "Stored text : " + OneLineText(text)};
}

void ReportRefusedText(SaveTarget& target, const std::string& what, const Status& why, std::string_view text) {
  if (!target.CanSend()) return;
  ++target.tally.statementsRefused;
  for (const std::string& line : RefusalLines(what, why, text)) target.reporter().AddLogLine(line, false);
}

std::string OneLineText(std::string_view text) {
  constexpr size_t kMaxBytes = 200;
  size_t n = text.size();
  if (n > kMaxBytes) {
    // text[n] is the first byte left out. While it is a UTF-8 continuation byte the cut moves
    // back: for a three-byte character at bytes 198 to 200, n goes from 200 to 198.
    n = kMaxBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::string out(text.substr(0, n));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  if (n < text.size()) out += "...";
  return out;
}

std::string RefusedTextEntry(const std::string& what, const Status& why, std::string_view text) {
  // The name and reason go through OneLineText because a line break in them would end the "--"
  // comment early. The text follows unchanged.
  return "-- Not sent by the recovery: " + OneLineText(what + ": " + why.message()) + "\r\n" + std::string(text);
}

}  // namespace mq
