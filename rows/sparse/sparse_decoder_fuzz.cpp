// Fuzz entry for the sparse-column row decoder: arbitrary bytes become one data page
// and a column list taken from the first bytes (sparse and plain columns of every
// type); every slot is decoded for the grid and for the INSERT.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "rows/decoder_fuzz.h"
#include "rows/sparse/sparse_row_decoder.h"

namespace mq {
namespace {

// Up to 10 columns of 3 bytes of input each: type and flags, column id, length and leaf.
std::vector<StructColumn> SparseFuzzColumns(const uint8_t* d, size_t n) {
  std::vector<StructColumn> cols;
  for (size_t i = 0; i + 3 <= n && cols.size() < 10; i += 3) {
    StructColumn c;
    c.m_nSystemTypeId = kFuzzTypeIds[(d[i] & 0x3F) % sizeof kFuzzTypeIds];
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
  const std::string page = FuzzPageBytes(data + 31, size - 31);

  DecoderFuzzFile f;
  f.app.m_version.sql2005Plus = (flags & 0x10) == 0;
  f.app.m_version.sql2008Plus = f.app.m_version.sql2005Plus;
  f.table.m_strTableName = "dbo.S]";
  f.table.m_bHasIdentity = flags & 0x20;
  f.table.m_bHasSparseColumns = 1;
  f.table.m_listColumns = SparseFuzzColumns(data + 1, 30);

  ByteView pv(page);
  SparseRowDecoder grid(f.inputs(), f.table, ValueOutput::kGrid);
  SparseRowDecoder insert(f.inputs(), f.table, ValueOutput::kInsert);
  DecodeFuzzSlots(grid, insert, RowPage{pv, 1, 1, 0, nullptr}, FuzzSlots(pv, true), f.table.m_listColumns.size());
  return 0;
}

}  // namespace mq

#ifndef MQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return mq::FuzzSparseRowDecoder(data, size); }
#endif
