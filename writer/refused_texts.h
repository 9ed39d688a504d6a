// A text read from the data file that the save does not send because it fails its
// check (stored_text_check.h). It is reported as a statement the server refused is,
// and counted with them in the save's summary, but with the recovery's reason in
// place of the server's error text: the user learns what is missing and why.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

namespace mq {

struct SaveTarget;

// The log lines of a refusal: "Not saved : " + what, "Refused by the recovery : " +
// the check's message (and `consequence`, when given), "Stored text : " + the text on
// one line.
std::vector<std::string> RefusalLines(const std::string& what, const Status& why, std::string_view text,
                                      const std::string& consequence = {});

// Logs the refusal lines and counts one refused statement in the save's tally. Only
// while the save's connection is open and not lost, where the statement would have
// been sent; otherwise nothing.
void ReportRefusedText(SaveTarget& target, const std::string& what, const Status& why, std::string_view text);

// The text as one log line: control characters (line breaks included) as blanks, at
// most 200 bytes, cut before a character and then ending in "...".
std::string OneLineText(std::string_view text);

// What a failure file keeps of a refused text: a comment line that names it and the
// reason ("-- Not sent by the recovery: " + what + ": " + reason), a line break, the text.
std::string RefusedTextEntry(const std::string& what, const Status& why, std::string_view text);

}  // namespace mq
