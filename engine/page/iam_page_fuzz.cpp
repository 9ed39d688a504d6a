// Fuzz entry for the IAM page decoder: arbitrary bytes as an IAM page (cut or padded
// to a whole page), the slot count from its header; every extent and pointer it
// yields must come from the page.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/page/iam_page.h"
#include "engine/page/page.h"

namespace {

int FuzzIamPage(const uint8_t* data, size_t size) {
  std::vector<uint8_t> page(mq::kPageSize, 0);
  std::memcpy(page.data(), data, size < page.size() ? size : page.size());
  mq::ByteView view(page.data(), page.size());
  uint16_t slotCount = view.U16(22).value_or(0);
  mq::IamPage out;
  mq::Status st = mq::DecodeIamPage(view, slotCount, &out);
  if (!st.ok() && !out.records.empty()) __builtin_trap();
  for (const mq::IamRecord& r : out.records) {
    if (r.singlePages.size() > mq::kIamSinglePages) __builtin_trap();
    if (r.extents.size() > 8 * mq::kIamBitmapBytes) __builtin_trap();
    if (r.kind != mq::IamRecordKind::kBitmap && !r.extents.empty()) __builtin_trap();
  }
  return 0;
}

}  // namespace

#ifndef MQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return FuzzIamPage(data, size); }
#endif
