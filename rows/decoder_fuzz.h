// What the row decoders' fuzz entries share: the decoders' inputs over a file held in
// memory (or over none), a table of fuzzed columns, and one pass over a page's records
// with a grid decoder and an INSERT decoder that traps on a malformed result. Header
// only: the fuzz programs and the tests that run them over a corpus include it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/files/decoder_inputs.h"
#include "engine/page/page.h"
#include "platform/file_reader.h"
#include "rows/row_decoder.h"

namespace mq {

// Every type id with value rules, and one without (the last).
inline constexpr uint8_t kFuzzTypeIds[] = {34, 35, 36, 40, 41, 42, 43, 48, 52, 56, 58, 59, 60, 61, 62, 98,
                                           99, 104, 106, 108, 122, 127, 165, 167, 173, 175, 189, 231, 239, 240, 241, 200};

class DecoderFuzzFile {
 public:
  // file: the bytes of data file 1; empty for no data file (large values then read as
  // damaged).
  explicit DecoderFuzzFile(std::string file = {}) : reader_(std::move(file)) {
    table.m_strSchemaName = "dbo";
  }

  // A page of data file 1, read as the opened files read one.
  Status ReadPage(uint16_t fileId, uint32_t pageId, Page* out) {
    if (reader_.Size() == 0 || fileId != 1)
      return Status::IoError(PageName(fileId, pageId) + ": no data file has id " + std::to_string(fileId));
    out->fileId = fileId;
    out->pageId = pageId;
    return ReadPageBytes(reader_, fileId, pageId, out->bytes, &out->header);
  }

  // What the decoders read: app, the pages of this file, damage dropped.
  DecoderInputs inputs() {
    return {app, [this](uint16_t fileId, uint32_t pageId, Page* out) { return ReadPage(fileId, pageId, out); },
            [](const std::string&) {}};
  }

  AppState app;
  StructTable table;

 private:
  MemoryFileReader reader_;
};

// Up to one page of the input, padded with zeros to a whole page.
inline std::string FuzzPageBytes(const uint8_t* data, size_t size) {
  std::string page(reinterpret_cast<const char*>(data), std::min<size_t>(size, kPageSize));
  page.resize(kPageSize, '\0');
  return page;
}

// The page's slot array; without one (fallback), every offset of its first bytes.
inline std::vector<uint16_t> FuzzSlots(ByteView page, bool fallback) {
  PageHeader h;
  std::vector<uint16_t> slots;
  if (DecodePageHeader(page, &h).ok() && DecodeSlotArray(page, h.slotCount, &slots).ok()) return slots;
  slots.clear();
  if (fallback)
    for (uint16_t off = 96; off < 160; ++off) slots.push_back(off);
  return slots;
}

// Decodes the record at each slot with both decoders, handing damage to one sink.
// Traps when a grid row has not one text per column or an INSERT is not one.
inline void DecodeFuzzSlots(RowDecoder& grid, RowDecoder& insert, const RowPage& page,
                            const std::vector<uint16_t>& slots, size_t columns) {
  std::vector<std::string> damage;
  grid.SetDamageSink(&damage);
  insert.SetDamageSink(&damage);
  DecodedRow row;
  for (uint16_t off : slots) {
    if (off >= kPageSize) continue;
    if (grid.Decode(page, off, &row) == RowResult::kRow && row.grid.size() != columns) __builtin_trap();
    if (insert.Decode(page, off, &row) == RowResult::kRow && row.insert.rfind("insert into ", 0) != 0)
      __builtin_trap();
    damage.clear();
  }
  grid.SetDamageSink(nullptr);
  insert.SetDamageSink(nullptr);
}

}  // namespace mq
