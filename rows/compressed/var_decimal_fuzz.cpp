// Fuzz entry for the vardecimal text: any bytes give a text of digits, at most one
// point, and a leading "-" only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rows/compressed/var_decimal.h"

namespace mq {

int FuzzVarDecimal(const uint8_t* data, size_t size) {
  std::string t = VarDecimalToString(ByteView(data, size));
  if (t.empty()) __builtin_trap();
  size_t points = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    char c = t[i];
    if (c == '.') ++points;
    else if (c == '-' && i == 0) continue;
    else if (c < '0' || c > '9') __builtin_trap();
  }
  if (points > 1 || t == "-0." || t == "-0") __builtin_trap();
  return 0;
}

}  // namespace mq

#ifndef MQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return mq::FuzzVarDecimal(data, size); }
#endif
