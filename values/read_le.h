// Little-endian reads of value bytes that may be cut short.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_view.h"

namespace mq {

// Little-endian unsigned of n (<= 8) bytes at off; bytes past the end count as zero,
// so a cut value still gives a number and nothing is read outside the view.
inline uint64_t ReadLe(ByteView v, size_t off, size_t n) {
  uint64_t r = 0;
  for (size_t i = 0; i < n && i < 8; ++i)
    if (off + i < v.size()) r |= uint64_t(v[off + i]) << (8 * i);
  return r;
}

}  // namespace mq
