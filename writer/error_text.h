// The text of a refused statement, as the log shows it:
//   "Message : " the SQLSTATE of the first diagnostic record
//   "Code : 0x%08lx" its native error number (1801 is 0x00000709)
//   "Source : " the driver's bracketed prefix of the message ("[FreeTDS][SQL Server]")
//   "Description : " the messages of every record without that prefix, one per line
// "null" stands for an empty source or description; "File is password protected"
// follows (without a line break) when the text says "not a valid password".
// A status that carries no diagnostic record gives its own message as the Message
// line and code 0. Each line holds at most 1,023 characters, its line break included.
#pragma once

#include <string>
#include <string_view>

#include "platform/status.h"

namespace mq {

std::string FormatServerError(const Status& error);

// The bracketed driver prefix at the start of a driver message, and the rest.
struct MessageParts {
  std::string_view source;       // "[FreeTDS][SQL Server]", or empty
  std::string_view description;  // "Database 'x' already exists. ..."
};
MessageParts SplitDriverMessage(std::string_view message);

// The connection is gone (SQLSTATE 08S01 communication link failure, 08003 not open):
// every later statement would fail the same way.
bool IsConnectionLost(const Status& error);

// The error holds a refusal by the server itself (a numbered error that is neither a
// warning nor a lost connection), not only the driver's word that the call failed.
bool HasServerRefusal(const Status& error);

}  // namespace mq
