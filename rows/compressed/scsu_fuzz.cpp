// Fuzz entry for SCSU values: any bytes give whole UTF-16 units, at most two per byte,
// none of them U+0000.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rows/compressed/scsu.h"

namespace mq {

int FuzzScsu(const uint8_t* data, size_t size) {
  std::string le = DecodeScsuString(ByteView(data, size));
  if (le.size() % 2 != 0 || le.size() > 4 * size) __builtin_trap();
  for (size_t i = 0; i < le.size(); i += 2)
    if (le[i] == 0 && le[i + 1] == 0) __builtin_trap();
  return 0;
}

}  // namespace mq

#ifndef MQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return mq::FuzzScsu(data, size); }
#endif
