// Fuzz entry for the sparse-column row decoder: arbitrary bytes become one data page
// and a column list taken from the first bytes (sparse and plain columns of every
// type); every slot is decoded for the grid and for the INSERT.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/engine.h"
#include "engine/page.h"
#include "rows/sparse/sparse_row_decoder.h"

namespace mq {
namespace {

const uint8_t kSparseFuzzTypes[] = {34, 35, 36, 40, 41, 42, 43, 48, 52, 56, 58, 59, 60, 61, 62, 98,
                                    99, 104, 106, 108, 122, 127, 165, 167, 173, 175, 189, 231, 239, 240, 241, 200};

// Up to 10 columns of 3 bytes of input each: type and flags, column id, length and leaf.
std::vector<StructColumn> SparseFuzzColumns(const uint8_t* d, size_t n) {
  std::vector<StructColumn> cols;
  for (size_t i = 0; i + 3 <= n && cols.size() < 10; i += 3) {
    StructColumn c;
    c.m_nSystemTypeId = kSparseFuzzTypes[(d[i] & 0x3F) % sizeof kSparseFuzzTypes];
    c.m_nColumnId = c.m_nColumnId2005 = c.m_nColumnOrdinal = uint16_t(d[i + 1] % 40);
    c.m_bIsSparse = (d[i] & 0x40) ? 1 : 0;
    c.m_nColumnStatus = d[i] >> 7;
    c.m_nMaxLength = uint16_t(1 + (d[i + 2] & 0x1F));
    c.m_nLeafOffset = IsVariableIndexType(c.m_nSystemTypeId) ? uint16_t(1 + (d[i + 2] >> 5)) : uint16_t(4 + d[i + 2]);
    c.m_nScale = uint8_t(d[i + 2] & 7);
    c.m_nNullBit = uint8_t(d[i + 1] >> 5);
    c.m_bIsColumnSet = (d[i + 1] & 0xE0) == 0xE0;
    c.m_nCollationId = 0x3400D008;
    c.m_strColumnName = "s]" + std::to_string(cols.size());
    cols.push_back(c);
  }
  return cols;
}

}  // namespace

int FuzzSparseRowDecoder(const uint8_t* data, size_t size) {
  if (size < 32) return 0;
  const uint8_t flags = data[0];
  std::vector<StructColumn> cols = SparseFuzzColumns(data + 1, 30);
  std::string page(reinterpret_cast<const char*>(data + 31), std::min<size_t>(size - 31, kPageSize));
  page.resize(kPageSize, '\0');

  AppState app;
  app.m_bSql2005Plus = (flags & 0x10) == 0;
  app.m_bSql2008Plus = app.m_bSql2005Plus;
  NullReporter rep;
  CDivOvurizedTool engine(app, rep, [](const std::string&, Status*) -> std::unique_ptr<FileReader> { return nullptr; });
  StructTable table;
  table.m_strTableName = "dbo.S]";
  table.m_strSchemaName = "dbo";
  table.m_bHasIdentity = flags & 0x20;
  table.m_bHasSparseColumns = 1;
  table.m_listColumns = cols;

  ByteView pv(page);
  RowPage view{pv, 1, 1, 0, nullptr};
  SparseRowDecoder grid(engine, table, ValueOutput::kGrid);
  SparseRowDecoder insert(engine, table, ValueOutput::kInsert);
  std::vector<std::string> damage;
  grid.SetDamageSink(&damage);
  insert.SetDamageSink(&damage);
  PageHeader h;
  std::vector<uint16_t> slots;
  if (!DecodePageHeader(pv, &h).ok() || !DecodeSlotArray(pv, h.slotCount, &slots).ok()) {
    // No slot array: every offset of the page's first bytes is a row start.
    for (uint16_t off = 96; off < 160; ++off) slots.push_back(off);
  }
  DecodedRow row;
  for (uint16_t off : slots) {
    if (off >= kPageSize) continue;
    if (grid.Decode(view, off, &row) == RowResult::kRow && row.grid.size() != cols.size()) __builtin_trap();
    insert.Decode(view, off, &row);
    if (!row.insert.empty() && row.insert.rfind("insert into ", 0) != 0) __builtin_trap();
  }
  return 0;
}

}  // namespace mq

#ifndef MQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return mq::FuzzSparseRowDecoder(data, size); }
#endif
