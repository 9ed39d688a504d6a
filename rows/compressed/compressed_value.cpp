#include "rows/compressed/compressed_value.h"

#include "engine/catalog.h"

namespace mq {

namespace {

constexpr CompressedTypeCase kCases[] = {
    {48, CompressedForm::kUnsigned, 1, true},        // tinyint
    {52, CompressedForm::kBiased, 2, true},          // smallint
    {56, CompressedForm::kBiased, 4, true},          // int
    {127, CompressedForm::kBiased, 8, true},         // bigint
    {60, CompressedForm::kBiased, 8, true},          // money
    {122, CompressedForm::kBiased, 4, true},         // smallmoney
    {104, CompressedForm::kBit, 1, false},           // bit
    {106, CompressedForm::kVarDecimal, 0, true},     // decimal
    {108, CompressedForm::kVarDecimal, 0, true},     // numeric
    {59, CompressedForm::kFloatHigh, 4, true},       // real
    {62, CompressedForm::kFloatHigh, 8, true},       // float
    {40, CompressedForm::kDate, 3, true},            // date
    {41, CompressedForm::kTime, 0, true},            // time
    {42, CompressedForm::kDateTime2, 0, true},       // datetime2
    {43, CompressedForm::kDateTimeOffset, 0, true},  // datetimeoffset
    {58, CompressedForm::kSmallDateTime, 4, true},   // smalldatetime
    {61, CompressedForm::kDateTime, 8, true},        // datetime
    {34, CompressedForm::kLarge, 0, false},          // image
    {35, CompressedForm::kLarge, 0, false},          // text
    {99, CompressedForm::kLarge, 0, false},          // ntext
    {165, CompressedForm::kBinary, 0, true},         // varbinary
    {240, CompressedForm::kClr, 0, true},            // CLR types
    {241, CompressedForm::kXml, 0, true},            // xml
    {98, CompressedForm::kVariant, 0, true},         // sql_variant
    {175, CompressedForm::kBytes, 0, true},          // char
    {167, CompressedForm::kVarText, 0, true},        // varchar
    {239, CompressedForm::kUnicode, 0, true},        // nchar
    {231, CompressedForm::kUnicode, 0, true},        // nvarchar
    {173, CompressedForm::kBytes, 0, true},          // binary
    {189, CompressedForm::kBytes, 0, false},         // timestamp
    {36, CompressedForm::kGuid, 16, true},           // uniqueidentifier
};

// Longest varbinary value in a row.
constexpr size_t kVarBinaryInRow = 8000;
// Longest value of any type in a row.
constexpr size_t kInRowLimit = 8192;

uint64_t BigEndian(ByteView b) {
  uint64_t v = 0;
  for (size_t i = 0; i < b.size(); ++i) v = (v << 8) | b[i];
  return v;
}

uint64_t LittleEndian(ByteView b, size_t from, size_t n) {
  uint64_t v = 0;
  for (size_t i = 0; i < n; ++i) v |= uint64_t(b[from + i]) << (8 * i);
  return v;
}

void PutLe(PlainValue* out, size_t at, uint64_t v, size_t n) {
  for (size_t i = 0; i < n; ++i) out->bytes[at + i] = uint8_t(v >> (8 * i));
}

// The signed value of a biased n-byte big-endian field (0 for no bytes).
int64_t Unbias(ByteView b) {
  if (b.empty()) return 0;
  uint64_t bias = uint64_t(0x80) << (8 * (b.size() - 1));
  return static_cast<int64_t>(BigEndian(b) - bias);
}

bool FitsSigned(int64_t v, size_t width) {
  if (width >= 8) return true;
  int64_t limit = int64_t(1) << (8 * width - 1);
  return v >= -limit && v < limit;
}

bool FitsUnsigned(uint64_t v, size_t width) { return width >= 8 || v < (uint64_t(1) << (8 * width)); }

// Bytes of the time of day in a plain value of a column of these types, as the plain
// decoder takes them from the declared length.
size_t TimeWidth(const StructColumn& c, size_t fixedPart) {
  size_t len = c.m_nMaxLength > fixedPart ? c.m_nMaxLength - fixedPart : 0;
  return len < 5 ? len : 5;
}

}  // namespace

const CompressedTypeCase* FindCompressedCase(uint8_t typeId) {
  for (const auto& c : kCases)
    if (c.typeId == typeId) return &c;
  return nullptr;
}

PlainStatus ToPlainValue(const CompressedTypeCase& tc, const StructColumn& column, ByteView in, bool bitOne,
                         PlainValue* out) {
  *out = PlainValue();
  const size_t n = in.size();
  switch (tc.form) {
    case CompressedForm::kUnsigned: {
      if (n > 8) return PlainStatus::kTooLong;
      uint64_t v = BigEndian(in);
      if (!FitsUnsigned(v, tc.plainWidth)) return PlainStatus::kTooLong;
      PutLe(out, 0, v, tc.plainWidth);
      out->size = tc.plainWidth;
      return PlainStatus::kOk;
    }
    case CompressedForm::kBiased:
    case CompressedForm::kDateTime: {
      if (n > 8) return PlainStatus::kTooLong;
      int64_t v = Unbias(in);
      if (!FitsSigned(v, tc.plainWidth)) return PlainStatus::kTooLong;
      // datetime: ticks in the low half and days in the high half are also the plain
      // value's two little-endian words.
      PutLe(out, 0, uint64_t(v), tc.plainWidth);
      out->size = tc.plainWidth;
      return PlainStatus::kOk;
    }
    case CompressedForm::kBit:
      out->bytes[0] = bitOne ? uint8_t(1u << (column.m_nNullBit & 7)) : 0;
      out->size = 1;
      return PlainStatus::kOk;
    case CompressedForm::kVarDecimal:
    case CompressedForm::kLarge:
    case CompressedForm::kXml:
    case CompressedForm::kVariant:
      return PlainStatus::kPassThrough;
    case CompressedForm::kBinary:
      return n > kVarBinaryInRow ? PlainStatus::kOversized : PlainStatus::kPassThrough;
    case CompressedForm::kClr: {
      // The row's bytes count up to the declared length only.
      size_t declared = column.m_nMaxLengthRaw == 0xFFFF ? 0xFFFF : column.m_nMaxLength;
      return (n < declared ? n : declared) >= kInRowLimit ? PlainStatus::kTooLong : PlainStatus::kPassThrough;
    }
    case CompressedForm::kFloatHigh: {
      // Only the last bytes count when there are more than the pattern holds.
      size_t take = n < tc.plainWidth ? n : tc.plainWidth;
      for (size_t i = 0; i < take; ++i) out->bytes[tc.plainWidth - take + i] = in[n - take + i];
      out->size = tc.plainWidth;
      return PlainStatus::kOk;
    }
    case CompressedForm::kDate: {
      if (n > 4) return PlainStatus::kTooLong;
      uint64_t days = LittleEndian(in, 0, n);
      if (!FitsUnsigned(days, 3)) return PlainStatus::kTooLong;
      PutLe(out, 0, days, 3);
      out->size = 3;
      return PlainStatus::kOk;
    }
    case CompressedForm::kTime: {
      if (n > 8) return PlainStatus::kTooLong;
      size_t w = TimeWidth(column, 0);
      uint64_t t = LittleEndian(in, 0, n);
      if (!FitsUnsigned(t, w)) return PlainStatus::kTooLong;
      PutLe(out, 0, t, w);
      out->size = w;
      return PlainStatus::kOk;
    }
    case CompressedForm::kDateTime2:
    case CompressedForm::kDateTimeOffset: {
      const size_t fixedPart = tc.form == CompressedForm::kDateTime2 ? 3 : 5;
      const size_t maxBytes = fixedPart + 5;
      size_t w = TimeWidth(column, fixedPart);
      if (n == 0) {  // no bytes: the zero value
        out->size = w + fixedPart;
        return PlainStatus::kOk;
      }
      if (n < fixedPart || n > maxBytes) return PlainStatus::kTooLong;
      uint64_t t = LittleEndian(in, 0, n - fixedPart);
      if (!FitsUnsigned(t, w)) return PlainStatus::kTooLong;
      PutLe(out, 0, t, w);
      for (size_t i = 0; i < fixedPart; ++i) out->bytes[w + i] = in[n - fixedPart + i];
      out->size = w + fixedPart;
      return PlainStatus::kOk;
    }
    case CompressedForm::kSmallDateTime:
      // The value holds the last bytes of the field in both forms: a page's assembled
      // bytes are the row's compressed value.
      if (n > 4) return PlainStatus::kTooLong;
      for (size_t i = 0; i < n; ++i) out->bytes[4 - n + i] = in[i];
      out->size = 4;
      return PlainStatus::kOk;
    case CompressedForm::kBytes:
      return PlainStatus::kPassThrough;
    case CompressedForm::kVarText:
      return n >= kInRowLimit ? PlainStatus::kOversizedText : PlainStatus::kPassThrough;
    case CompressedForm::kUnicode:
      // Odd lengths only come from the compression scheme: UTF-16 units pair up.
      if (n % 2) return PlainStatus::kScsu;
      return n >= kInRowLimit ? PlainStatus::kOversizedText : PlainStatus::kPassThrough;
    case CompressedForm::kGuid:
      if (n > tc.plainWidth) return PlainStatus::kTooLong;
      for (size_t i = 0; i < n; ++i) out->bytes[i] = in[i];
      out->size = tc.plainWidth;
      return PlainStatus::kOk;
  }
  return PlainStatus::kTooLong;
}

}  // namespace mq
