// Binary values as T-SQL hexadecimal literals.
#pragma once

#include <string>

#include "platform/byte_view.h"

namespace mq {

// "0x" followed by two upper-case hex digits per byte ("0x" for no bytes).
std::string HexText(ByteView bytes);

}  // namespace mq
