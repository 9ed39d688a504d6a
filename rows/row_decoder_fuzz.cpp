// Fuzz entry for the plain row decoder: arbitrary bytes become a small data file whose
// pages are decoded row by row (grid and INSERT), with a column list taken from the
// first bytes; text pointers in the rows lead into the same file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalog.h"
#include "rows/decoder_fuzz.h"
#include "rows/plain_row_decoder.h"

namespace mq {
namespace {

// The column list: up to 8 columns of 4 bytes of input each (type, leaf offset, max
// length, flags).
std::vector<StructColumn> FuzzColumns(const uint8_t* d, size_t n) {
  std::vector<StructColumn> cols;
  for (size_t i = 0; i + 4 <= n && cols.size() < 8; i += 4) {
    StructColumn c;
    c.m_nSystemTypeId = kFuzzTypeIds[d[i] % sizeof kFuzzTypeIds];
    c.m_nLeafOffset = uint16_t(d[i + 1] | ((d[i + 3] & 0x80) ? 0xFF00 : 0));
    c.m_nMaxLength = uint16_t(d[i + 2] * 4 + 1);
    c.m_nMaxLengthRaw = (d[i + 3] & 1) ? 0xFFFF : c.m_nMaxLength;
    c.m_nColumnStatus = (d[i + 3] >> 1) & 1;
    c.m_nPrecision = uint8_t(d[i + 2] % 39);
    c.m_nScale = uint8_t(d[i + 3] % 8);
    c.m_nCollationId = (d[i + 3] & 4) ? 0x3400D008u : 0xD000u | (d[i] & 0x3F);
    c.m_nUserTypeId = uint8_t(128 + (d[i] & 3));
    c.m_bIsComputed = (d[i + 3] & 0x40) ? 1 : 0;
    c.m_nColumnId = c.m_nColumnId2005 = c.m_nColumnOrdinal = uint16_t(cols.size() + 1);
    c.m_strColumnName = "c" + std::to_string(cols.size());
    cols.push_back(c);
  }
  return cols;
}

}  // namespace

int FuzzPlainRowDecoder(const uint8_t* data, size_t size) {
  if (size < 36) return 0;
  const uint8_t flags = data[0];
  // The file: page 0 empty, then the input's remaining bytes as pages 1.. (at most 4).
  std::string file(8192, '\0');
  file.append(reinterpret_cast<const char*>(data + 33), std::min<size_t>(size - 33, 4 * 8192));
  size_t pages = (file.size() + 8191) / 8192;
  file.resize(pages * 8192, '\0');

  DecoderFuzzFile f(std::move(file));
  f.app.m_version.sql2005Plus = (flags & 1) != 0;
  f.app.m_version.sql2008Plus = (flags & 2) != 0;
  f.app.m_version.upgradedFrom2000 = ((flags >> 2) & 1) != 0;
  f.app.m_nDatabaseCollationId = 0x3400D008u;
  f.table.m_strTableName = "dbo.F]";
  f.table.m_bHasIdentity = flags & 8;
  f.table.m_listColumns = FuzzColumns(data + 1, 32);
  PlainRowDecoder grid(f.inputs(), f.table, ValueOutput::kGrid);
  PlainRowDecoder insert(f.inputs(), f.table, ValueOutput::kInsert);
  for (uint32_t pid = 1; pid < pages; ++pid) {
    Page page;
    if (!f.ReadPage(1, pid, &page).ok()) continue;
    DecodeFuzzSlots(grid, insert, RowPage{page.view(), 1, pid}, FuzzSlots(page.view(), false),
                    f.table.m_listColumns.size());
  }
  return 0;
}

}  // namespace mq

#ifndef MQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return mq::FuzzPlainRowDecoder(data, size); }
#endif
