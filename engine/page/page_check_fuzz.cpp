// Fuzz entry for the page's own check (checksum and torn bits): arbitrary bytes as a page
// (cut or padded to a whole page). The check a read takes must be the check of the bytes
// before the torn-page repair; a page sealed with its checksum must pass, and any one bit
// flipped but in the header version and the checksum flag must then fail; a page whose
// sectors all end with the pattern of its torn bits must pass.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/page/page.h"

namespace {

using Bytes = std::array<uint8_t, mq::kPageSize>;

void PutU32(Bytes& page, size_t at, uint32_t v) {
  for (size_t b = 0; b < 4; ++b) page[at + b] = uint8_t(v >> (8 * b));
}

int FuzzPageCheck(const uint8_t* data, size_t size) {
  Bytes page{};
  std::memcpy(page.data(), data, size < page.size() ? size : page.size());
  const mq::PageCheck check = mq::CheckPageBytes(page);
  const uint16_t flags = uint16_t(page[4] | (page[5] << 8));
  if (page[0] != 1 && check != mq::PageCheck::kNone) __builtin_trap();
  if (page[0] == 1 && (flags & mq::kFlagChecksum)) {
    uint32_t stored;
    std::memcpy(&stored, page.data() + mq::kPageChecksumOffset, 4);
    const bool agrees = stored == mq::PageChecksum(page);
    if (check != (agrees ? mq::PageCheck::kPasses : mq::PageCheck::kFailsChecksum)) __builtin_trap();
  }
  if (check == mq::PageCheck::kTorn && (flags & mq::kFlagChecksum)) __builtin_trap();

  // A read takes the check of the bytes as they were, whatever the repair changes.
  Bytes read = page;
  mq::PageHeader header;
  mq::TakePageBytes(read, read.size(), 1, 42, &header);
  if (header.check != check) __builtin_trap();

  // Sealed with its checksum, the page passes; one bit flipped then fails, unless it is the
  // header version or the checksum flag, which decide whether there is a checksum at all.
  Bytes sealed = page;
  sealed[0] = 1;
  sealed[5] = uint8_t((sealed[5] | (mq::kFlagChecksum >> 8)));
  PutU32(sealed, mq::kPageChecksumOffset, mq::PageChecksum(sealed));
  if (mq::CheckPageBytes(sealed) != mq::PageCheck::kPasses) __builtin_trap();
  const size_t pick = size >= 2 ? size_t(data[size - 2] | (data[size - 1] << 8)) : size;
  const size_t at = pick % mq::kPageSize;
  const int bit = int(pick >> 13 & 7);
  if (at != 0 && !(at == 5 && bit == 1)) {
    sealed[at] ^= uint8_t(1u << bit);
    if (mq::CheckPageBytes(sealed) != mq::PageCheck::kFailsChecksum) __builtin_trap();
  }

  // Under torn-page detection alone, sectors that all end with the pattern pass.
  Bytes torn = page;
  torn[0] = 1;
  torn[5] = uint8_t((torn[5] | (mq::kFlagTornPage >> 8)) & ~(mq::kFlagChecksum >> 8));
  for (size_t k = 1; k < mq::kPageSize / mq::kSectorSize; ++k) {
    uint8_t& last = torn[k * mq::kSectorSize + mq::kSectorSize - 1];
    last = uint8_t((last & 0xFC) | (torn[mq::kPageChecksumOffset] & 3));
  }
  if (mq::CheckPageBytes(torn) != mq::PageCheck::kPasses) __builtin_trap();
  return 0;
}

}  // namespace

#ifndef MQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzPageCheck(data, size); }
#endif
