// Reads and edits of a data file held in a string, for the tests that damage a copy of a
// sample: little-endian fields at a file offset, and a page's slots as its header (slot
// count at 22) and slot array (slot k's record offset at the page's end - 2(k + 1)) hold them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/page/page.h"

namespace mq::fixture {

inline uint16_t U16(const std::string& bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8));
}
inline uint32_t U32(const std::string& bytes, size_t at) {
  return uint32_t(U16(bytes, at)) | (uint32_t(U16(bytes, at + 2)) << 16);
}
inline void PutU16(std::string& bytes, size_t at, uint16_t v) {
  bytes[at] = char(v & 0xFF);
  bytes[at + 1] = char(v >> 8);
}
inline void PutU32(std::string& bytes, size_t at, uint32_t v) {
  PutU16(bytes, at, uint16_t(v & 0xFFFF));
  PutU16(bytes, at + 2, uint16_t(v >> 16));
}

inline uint16_t SlotCount(const std::string& bytes, size_t page) { return U16(bytes, page * kPageSize + 22); }
// The offset in the file of the record in slot k of page.
inline size_t RecordAt(const std::string& bytes, size_t page, size_t k) {
  return page * kPageSize + U16(bytes, (page + 1) * kPageSize - 2 * (k + 1));
}

// Zeroes the whole page.
inline void ZeroPage(std::string& bytes, size_t page) {
  std::fill(bytes.begin() + long(page * kPageSize), bytes.begin() + long((page + 1) * kPageSize), '\0');
}

}  // namespace mq::fixture
