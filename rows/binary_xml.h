// XML values in SQL Server's binary XML form turned into XML text. The text is meant
// for a SQL literal: character data is written as numeric character references and
// apostrophes (comments, processing instructions, names) are doubled.
#pragma once

#include <string>

#include "platform/byte_view.h"

namespace mq {

// The XML text of a binary XML value; empty for a value without the binary XML
// header. Decoding stops at the first token it does not render, at a reference to a
// name that was never defined, and at the end of the bytes: the text so far is kept.
std::string DecodeBinaryXml(ByteView value);

}  // namespace mq
