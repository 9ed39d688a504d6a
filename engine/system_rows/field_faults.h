// What a field of a system table's row may not hold, where several readers check the
// same field: a stored name (UTF-16LE units) and an index's fill factor. Pure functions of
// the field.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_view.h"

namespace mq {

// What no stored name (units, UTF-16LE) is: empty, or holding U+0000, U+FFFF or a lone
// surrogate, none of them a character of a name. Empty when it may be a name.
std::string NameFault(ByteView units);
// The fault of a stored name holding a unit no name holds (U+0000, U+FFFF or a lone
// surrogate), whatever its length; empty when it holds none.
std::string NameUnitFault(ByteView units);
// What no index's fill factor is: past 100 (T-SQL takes 0 to 100, 0 the server's
// default). Empty when it may be one.
std::string FillFactorFault(uint8_t fillFactor);

}  // namespace mq
