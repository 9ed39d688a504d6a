// The TCP port of a named instance, from its host's SQL Server Browser (UDP 1434).
//
// The request is CLNT_UCAST_INST: the byte 0x04, the instance's name and a NUL. The
// answer is SVR_RESP: the byte 0x05, the length of what follows (2 bytes, little-endian)
// and a text of "key;value;" pairs, one instance's pairs ended by ";;" from the next:
//   ServerName;HOST;InstanceName;NAME;IsClustered;No;Version;15.0.2000.5;tcp;50123;;
// A browser that does not know the instance may answer without it or not at all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace mq {

inline constexpr uint16_t kBrowserPort = 1434;

// The TCP port the answer gives for instance (its name compared without case); empty
// when the answer is not an SVR_RESP, does not list the instance (*listed false) or lists
// it without a TCP port (*listed true).
std::string BrowserAnswerPort(std::string_view answer, std::string_view instance, bool* listed);

// Asks host's browser on browserPort for instance's TCP port: three tries, 3 s in all,
// ended at once when every address of the host refuses (an ICMP port unreachable). Ok with
// *port set; Ok with *port empty when the host's name does not resolve (the driver then
// says so in its words); else a server error whose one record names the host and the
// instance, what went wrong and what to do.
Status AskInstancePort(const std::string& host, const std::string& instance, uint16_t browserPort, std::string* port);

}  // namespace mq
