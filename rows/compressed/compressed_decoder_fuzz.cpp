// Fuzz entry for the compressed row decoder: arbitrary bytes become one data page
// (with compression information when its flag says so) and a column list taken from
// the first bytes; every slot is decoded for the grid and for the INSERT. The page is
// page 1 of a small file whose page 2 is the input's next 8192 bytes, where pointers to
// large values lead.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "rows/compressed/compressed_row_decoder.h"
#include "rows/decoder_fuzz.h"

namespace mq {
namespace {

const uint8_t kCompressedFuzzTypes[] = {48, 52, 56, 127, 60, 122, 104, 106, 108, 59, 62, 40, 41, 42, 43, 58, 61, 200,
                                         34, 35, 99, 165, 240, 241, 98, 175, 167, 239, 231, 173, 189, 36};
// No collation (the database's), 1252, 1251 and the double-byte 932.
const uint32_t kFuzzCollations[] = {0, 0x3400D008u, 0x00000015u, 0x00000010u};
const uint8_t kFuzzFlags[] = {0x00, 0x04, 0x80, 0x84, 0x40, 0xFF};

// Up to 8 columns of 3 bytes of input each: type, column id, length and scale.
std::vector<StructColumn> CompressedFuzzColumns(const uint8_t* d, size_t n) {
  std::vector<StructColumn> cols;
  for (size_t i = 0; i + 3 <= n && cols.size() < 8; i += 3) {
    StructColumn c;
    c.m_nSystemTypeId = kCompressedFuzzTypes[d[i] % sizeof kCompressedFuzzTypes];
    c.m_nColumnId = c.m_nColumnId2005 = c.m_nColumnOrdinal = uint16_t(d[i + 1] % 40);
    c.m_nLeafOffset = (d[i + 2] & 0x80) ? 0 : uint16_t(4 + cols.size());
    c.m_nMaxLength = uint16_t(1 + (d[i + 2] & 0x0F));
    if (d[i + 2] & 0x40) c.m_nMaxLength = c.m_nMaxLengthRaw = 0xFFFF;  // (max)
    c.m_bIsFileStream = (d[i + 1] & 0x80) ? 1 : 0;
    c.m_nUserTypeId = uint16_t(128 + (d[i + 1] & 3));
    c.m_nScale = uint8_t((d[i + 2] >> 4) & 7);
    c.m_nColumnStatus = d[i] >> 7;
    c.m_nNullBit = uint8_t(d[i + 1] >> 5);
    c.m_bIsComputed = (d[i] & 0x40) ? 1 : 0;
    c.m_nCollationId = kFuzzCollations[(d[i + 2] >> 4) & 3];  // the scale's bits: no type has both
    c.m_strColumnName = "c]" + std::to_string(cols.size());
    cols.push_back(c);
  }
  return cols;
}

}  // namespace

int FuzzCompressedRowDecoder(const uint8_t* data, size_t size) {
  if (size < 26) return 0;
  const uint8_t flags = data[0];
  const std::string page = FuzzPageBytes(data + 25, size - 25);

  // The file: page 0 empty, the page, then the input's next page: pointers to large
  // values lead into them.
  std::string file(kPageSize, '\0');
  file += page;
  if (size > 25 + kPageSize) file += FuzzPageBytes(data + 25 + kPageSize, size - 25 - kPageSize);
  DecoderFuzzFile f(std::move(file));
  f.app.m_version.sql2005Plus = (flags & 0x10) == 0;
  f.app.m_version.sql2008Plus = f.app.m_version.sql2005Plus;
  f.table.m_strTableName = "dbo.F]";
  f.table.m_bHasIdentity = flags & 0x20;
  f.table.m_nCompressionLevel = 2;
  f.table.m_listColumns = CompressedFuzzColumns(data + 1, 24);

  ByteView pv(page);
  CompressionInfo info;
  DecodeCompressionInfo(pv, &info);
  const uint8_t flag = kFuzzFlags[flags % sizeof kFuzzFlags];
  CompressedRowDecoder grid(f.inputs(), f.table, ValueOutput::kGrid);
  CompressedRowDecoder insert(f.inputs(), f.table, ValueOutput::kInsert);
  DecodeFuzzSlots(grid, insert, RowPage{pv, 1, 1, flag, IsPageCompressedFlag(flag) ? &info : nullptr},
                  FuzzSlots(pv, true), f.table.m_listColumns.size());
  return 0;
}

}  // namespace mq

#ifndef MQ_FUZZ_NO_ENTRY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return mq::FuzzCompressedRowDecoder(data, size); }
#endif
