// Fuzz entry for the value conversions: arbitrary bytes as a column's stored value,
// as a binary XML value, as an sql_variant value and as 8-bit text.
#include <cstddef>
#include <cstdint>

#include "engine/catalog.h"
#include "values/code_page.h"
#include "values/sql_variant.h"
#include "rows/binary_xml.h"
#include "rows/value_text.h"

namespace {

const uint8_t kTypes[] = {34, 35, 36, 40, 41, 42, 43, 48, 52, 56, 58, 59, 60, 61, 62, 98,
                          99, 104, 106, 108, 122, 127, 165, 167, 173, 175, 189, 231, 239, 240, 241};
const uint32_t kCodePages[] = {1252, 1251, 1253, 932, 936, 949, 950, 874, 1258};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  // Header: type, flags, max length (2), scale, precision, collation low byte, user type.
  mq::StructColumn c;
  c.m_nSystemTypeId = kTypes[data[0] % sizeof kTypes];
  c.m_nColumnStatus = data[1] & 1;
  c.m_nMaxLength = static_cast<uint16_t>(data[2] | data[3] << 8);
  c.m_nMaxLengthRaw = (data[1] & 2) ? 0xFFFF : c.m_nMaxLength;
  c.m_nScale = data[4];
  c.m_nPrecision = data[5];
  c.m_nCollationId = 0xD000u | data[6];
  c.m_nUserTypeId = data[7];
  c.m_nNullBit = data[4];
  mq::ByteView value(data + 8, size - 8);

  mq::ValueContext ctx;
  ctx.sql2005Plus = (data[1] & 4) != 0;
  ctx.output = mq::ValueOutput::kBoth;
  mq::StoredValue v;
  v.bytes = value;
  v.source = static_cast<mq::ValueSource>((data[1] >> 3) % 3);
  mq::ValueText t = mq::ConvertValue(c, v, ctx);
  if (t.param.has_value() != (t.sql == "?")) __builtin_trap();

  (void)mq::DecodeBinaryXml(value);
  (void)mq::FormatSqlVariantLiteral(value);
  (void)mq::DecodeCodePage(value, kCodePages[data[6] % (sizeof kCodePages / sizeof kCodePages[0])]);
  (void)mq::Utf16LeToUtf8(value);
  (void)mq::FileStreamFileName(value);
  return 0;
}
