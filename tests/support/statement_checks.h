// Checks over statement texts that find escaping and separator faults without a
// server: brackets, parentheses and quotes balanced ("]]" and "''" inside them), and
// no ", )" left by a column that was not found.
#pragma once

#include <string>

namespace mq::fixture {

// "" when the statement is well formed in these respects, else what is wrong.
std::string StatementShapeFault(const std::string& sql);

}  // namespace mq::fixture
