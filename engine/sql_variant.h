// sql_variant values written as typed T-SQL literals (convert expressions) that
// restore both the value and its base type.
#pragma once

#include <string>

#include "engine/sql_names.h"
#include "platform/byte_view.h"

namespace mq {

// Literal of one stored sql_variant value (base type byte, version byte, the base
// type's properties, the value). Empty for a base type without a literal. Bytes the
// value lacks count as zeros.
std::string FormatSqlVariantLiteral(ByteView value);

}  // namespace mq
