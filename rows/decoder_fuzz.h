// What the row decoders' fuzz entries share: an engine over a file held in memory (or
// over none), a table of fuzzed columns, and one pass over a page's records with a
// grid decoder and an INSERT decoder that traps on a malformed result. Header only:
// the fuzz programs and the tests that run them over a corpus include it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalog.h"
#include "engine/database_files.h"
#include "engine/page.h"
#include "rows/row_decoder.h"

namespace mq {

// Every type id with value rules, and one without (the last).
inline constexpr uint8_t kFuzzTypeIds[] = {34, 35, 36, 40, 41, 42, 43, 48, 52, 56, 58, 59, 60, 61, 62, 98,
                                           99, 104, 106, 108, 122, 127, 165, 167, 173, 175, 189, 231, 239, 240, 241, 200};

class DecoderFuzzEngine {
 public:
  // file: the bytes of data file 1; empty for an engine that reads no file (its large
  // values read as damaged).
  explicit DecoderFuzzEngine(std::string file = {})
      : file_(std::make_shared<std::string>(std::move(file))),
        engine_(app, rep_, [f = file_](const std::string&, Status*) -> std::unique_ptr<FileReader> {
          if (f->empty()) return nullptr;
          return std::make_unique<MemoryFileReader>(*f);
        }) {
    if (!file_->empty()) app.m_arrDataFiles.push_back({1, "f.mdf", "f.mdf", 1, file_->size()});
    table.m_strSchemaName = "dbo";
  }

  DatabaseFiles& engine() { return engine_; }

  AppState app;
  StructTable table;

 private:
  NullReporter rep_;
  std::shared_ptr<std::string> file_;
  DatabaseFiles engine_;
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
