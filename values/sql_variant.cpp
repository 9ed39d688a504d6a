/*
 * Decodes a stored sql_variant into text and type properties, then wraps that text in a convert
 * expression. DecodeSqlVariant takes the base type from byte 0 and asks PropertyBytes where the
 * value begins; properties are read from the whole view, the value from what remains.
 * FormatSqlVariantLiteral relies on the fields which the decoder's case for the same base type
 * filled, so the two switches and PropertyBytes have to change together.
 */
#include "values/sql_variant.h"

#include <algorithm>

#include "platform/sql_literal.h"
#include "platform/utf16_text.h"
#include "values/code_page.h"
#include "values/date_text.h"
#include "values/decimal.h"
#include "values/hex_text.h"
#include "values/number_text.h"
#include "values/read_le.h"
#include "values/sql_types.h"

namespace mq {

namespace {

std::string Num(long long v) { return std::to_string(v); }

// Damaged bits can hold an infinity or NaN, which no literal expresses: NULL of the type.
std::string FiniteOrNull(std::string number) { return IsFiniteNumberText(number) ? number : "NULL"; }

// Bytes of properties between the version byte and the value.
size_t PropertyBytes(SqlTypeId base) {
  // These counts must match the offsets DecodeSqlVariant reads. The character types hold a 2-byte
  // length at offset 2 and a 4-byte collation at offset 4, 6 bytes in all, so their value starts
  // at byte 8.
  switch (base) {
    case SqlTypeId::kVarBinary: case SqlTypeId::kBinary: return 2;
    case SqlTypeId::kVarChar: case SqlTypeId::kChar: case SqlTypeId::kNVarChar: case SqlTypeId::kNChar: return 6;
    case SqlTypeId::kDecimal: case SqlTypeId::kNumeric: return 2;
    case SqlTypeId::kTime: case SqlTypeId::kDateTime2: case SqlTypeId::kDateTimeOffset: return 1;
    default: return 0;
  }
}

// Magnitude digits of a decimal with the point put in at scale, "-" when the sign byte is 0.
std::string DecimalDigits(ByteView data, int scale) {
  uint128 mag = 0;
  // Byte 0 is the sign, so the magnitude starts at index 1, lowest byte first. Stopping at index
  // 16 keeps the largest shift at 120, inside the 128 bits.
  for (size_t i = 1; i < data.size() && i <= 16; ++i) mag |= uint128(data[i]) << (8 * (i - 1));
  std::string digits = UInt128Text(mag);
  if (scale > 0) {
    // Pads until the fraction has all its digits: magnitude 5 at scale 3 becomes 005, the integer
    // part is empty, and the result is 0.005. With 12345 at scale 2 nothing is padded and the
    // result is 123.45.
    if (digits.size() < static_cast<size_t>(scale)) digits.insert(0, scale - digits.size(), '0');
    std::string intPart = digits.substr(0, digits.size() - scale);
    digits = (intPart.empty() ? "0" : intPart) + "." + digits.substr(digits.size() - scale);
  }
  // The sign goes in last, since padding zeros are inserted at the front and would otherwise land
  // before it.
  if (ReadLe(data, 0, 1) == 0) digits.insert(digits.begin(), '-');
  return digits;
}

}  // namespace

SqlVariantValue DecodeSqlVariant(ByteView value) {
  SqlVariantValue v;
  if (value.empty()) return v;
  v.baseType = value[0];
  const auto base = static_cast<SqlTypeId>(v.baseType);
  // The 2 covers the base type and version bytes: an int starts at byte 2, a decimal at byte 4.
  const ByteView data = value.From(2 + PropertyBytes(base));
  const size_t len = data.size();
  v.dataLength = len;
  // Holds unless the default case takes it back.
  v.known = true;
  switch (base) {
    case SqlTypeId::kTinyInt: case SqlTypeId::kBit: v.text = Num(ReadLe(data, 0, 1)); break;
    // ReadLe returns an unsigned number, so the cast to the signed type of the stored width brings
    // the sign back: bytes FF FF read as 65535 and become -1.
    case SqlTypeId::kSmallInt: v.text = Num(static_cast<int16_t>(ReadLe(data, 0, 2))); break;
    case SqlTypeId::kInt: v.text = Num(static_cast<int32_t>(ReadLe(data, 0, 4))); break;
    case SqlTypeId::kBigInt: v.text = Num(static_cast<int64_t>(ReadLe(data, 0, 8))); break;
    case SqlTypeId::kMoney: v.text = FormatMoneyText(static_cast<int64_t>(ReadLe(data, 0, 8))); break;
    case SqlTypeId::kSmallMoney: v.text = FormatMoneyText(static_cast<int32_t>(ReadLe(data, 0, 4))); break;
    case SqlTypeId::kReal: v.text = FormatRealText(static_cast<uint32_t>(ReadLe(data, 0, 4))); break;
    case SqlTypeId::kFloat: v.text = FormatFloatText(ReadLe(data, 0, 8)); break;
    case SqlTypeId::kDecimal:
    case SqlTypeId::kNumeric:
      v.precision = static_cast<uint8_t>(ReadLe(value, 2, 1));
      v.scale = static_cast<uint8_t>(ReadLe(value, 3, 1));
      v.text = base == SqlTypeId::kDecimal ? DecimalDigits(data, v.scale)
                                           : FormatDecimalValue(data, static_cast<uint16_t>(len), v.precision, v.scale);
      break;
    case SqlTypeId::kDateTime:
      // The time of day comes first and the day count second. The day count is signed because
      // dates before 1900 are stored as negative days.
      v.text = FormatDateTime(static_cast<uint32_t>(ReadLe(data, 0, 4)), static_cast<int32_t>(ReadLe(data, 4, 4))).literal;
      break;
    case SqlTypeId::kSmallDateTime:
      v.text = FormatSmallDateTime(static_cast<uint16_t>(ReadLe(data, 0, 2)), static_cast<uint16_t>(ReadLe(data, 2, 2)))
                   .literal;
      break;
    case SqlTypeId::kDate:
      v.text = IsoDateText(DateFromDayCount(static_cast<uint32_t>(ReadLe(data, 0, 3)), false, 40));
      break;
    case SqlTypeId::kTime:
      v.scale = static_cast<uint8_t>(ReadLe(value, 2, 1));
      // A time takes 3 to 5 bytes depending on its scale, so the width comes from the data; the
      // cap keeps further bytes out of the number.
      v.text = ClockText(ReadLe(data, 0, len < 5 ? len : 5), v.scale);
      break;
    case SqlTypeId::kDateTime2: {
      v.scale = static_cast<uint8_t>(ReadLe(value, 2, 1));
      // The date is the last three bytes and the time is what precedes it: 8 bytes give t = 5, 6
      // bytes give t = 3. Under three bytes t is 0, which avoids an unsigned wrap and makes the
      // time read as zero.
      size_t t = len >= 3 ? len - 3 : 0;
      if (t > 5) t = 5;
      v.text = FormatDateTime2(static_cast<uint32_t>(ReadLe(data, t, 3)), ReadLe(data, 0, t), v.scale).literal;
      break;
    }
    case SqlTypeId::kDateTimeOffset: {
      v.scale = static_cast<uint8_t>(ReadLe(value, 2, 1));
      // Same split as datetime2 with a 2-byte zone offset at the end: in 10 bytes the time is at
      // 0-4, the date at 5-7 and the offset at 8-9.
      size_t t = len >= 5 ? len - 5 : 0;
      if (t > 5) t = 5;
      v.text = FormatDateTimeValue(static_cast<uint32_t>(ReadLe(data, t, 3)), ReadLe(data, 0, t),
                                   static_cast<uint16_t>(ReadLe(data, t + 3, 2)), v.scale)
                   .literal;
      break;
    }
    case SqlTypeId::kUniqueIdentifier: v.text = FormatGuid(data); break;
    case SqlTypeId::kChar:
    case SqlTypeId::kVarChar:
      v.maxLength = static_cast<uint16_t>(ReadLe(value, 2, 2));
      // The code page follows the collation stored inside the value, so two values of one column
      // can decode differently.
      v.text = DecodeCodePage(data, CollationCodePage(static_cast<uint32_t>(ReadLe(value, 4, 4))));
      break;
    case SqlTypeId::kNChar:
    case SqlTypeId::kNVarChar:
      v.maxLength = static_cast<uint16_t>(ReadLe(value, 2, 2));
      v.text = Utf16LeToUtf8(data);
      // The literal is written from the units: a lone surrogate has no UTF-8 form.
      v.units = UnitsOf(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
      // Without a zero unit find returns npos, which min turns into the current size; resizing to
      // npos itself would throw. dataLength still counts the bytes after the cut.
      v.units.resize(std::min(v.units.find(u'\0'), v.units.size()));
      break;
    case SqlTypeId::kBinary:
    case SqlTypeId::kVarBinary:
      v.maxLength = static_cast<uint16_t>(ReadLe(value, 2, 2));
      v.text = HexText(data);
      break;
    default:
      // baseType and dataLength stay set, so a caller can still tell which type was met.
      v.known = false;
      break;
  }
  return v;
}

std::string FormatSqlVariantLiteral(ByteView value) {
  const SqlVariantValue v = DecodeSqlVariant(value);
  if (!v.known) return "";
  const std::string& text = v.text;
  switch (static_cast<SqlTypeId>(v.baseType)) {
    case SqlTypeId::kTinyInt: return "convert(tinyint," + text + ")";
    case SqlTypeId::kSmallInt: return "convert(smallint," + text + ")";
    case SqlTypeId::kInt: return "convert(int," + text + ")";
    case SqlTypeId::kBigInt: return "convert(bigint," + text + ")";
    case SqlTypeId::kBit: return "convert(bit," + text + ")";
    case SqlTypeId::kMoney: return "Convert(money,('" + text + "'))";
    case SqlTypeId::kSmallMoney: return "Convert(smallmoney,('" + text + "'))";
    // A number that is not finite gives convert(real,NULL), which keeps the base type.
    case SqlTypeId::kReal: return "convert(real," + FiniteOrNull(text) + ")";
    case SqlTypeId::kFloat: return "convert(float," + FiniteOrNull(text) + ")";
    // Precision and scale are spelled out because T-SQL reads a bare decimal as decimal(18,0),
    // which would round the fraction away.
    case SqlTypeId::kDecimal: return "convert(decimal(" + Num(v.precision) + " ," + Num(v.scale) + ")," + text + ")";
    case SqlTypeId::kNumeric: return "convert(numeric(" + Num(v.precision) + "," + Num(v.scale) + ")," + text + ")";
    case SqlTypeId::kDateTime: return "Convert(datetime,('" + text + "'))";
    case SqlTypeId::kSmallDateTime: return "Convert(smalldatetime,('" + text + "'))";
    case SqlTypeId::kDate: return "convert(date,'" + text + "')";
    case SqlTypeId::kTime: return "convert(time,'" + (text.empty() ? text : " " + text) + "')";
    case SqlTypeId::kDateTime2: return "convert(datetime2,'" + text + "')";
    case SqlTypeId::kDateTimeOffset: return "convert(datetimeoffset,'" + text + "')";
    case SqlTypeId::kUniqueIdentifier: return "convert(uniqueidentifier,'" + text + "')";
    case SqlTypeId::kChar:
    case SqlTypeId::kVarChar: {
      const bool fixed = v.baseType == uint8_t(SqlTypeId::kChar);
      // The declared length is written, not that of the text: abc stored as varchar(50) stays
      // varchar(50).
      const std::string type = std::string(fixed ? "char(" : "varchar(") + Num(v.maxLength) + ")";
      if (text.empty()) return "convert(" + type + ",'')";
      return std::string(fixed ? "Convert(" : "convert(") + type + "," + SqlLiteral(text, LiteralKind::kEightBit) + ")";
    }
    case SqlTypeId::kNChar:
    case SqlTypeId::kNVarChar: {
      const bool fixed = v.baseType == uint8_t(SqlTypeId::kNChar);
      // maxLength is in bytes and T-SQL counts two-byte units here, so 40 gives nvarchar(20).
      const std::string type = std::string(fixed ? "nchar(" : "nvarchar(") + Num(v.maxLength / 2) + ")";
      if (text.empty()) return std::string(fixed ? "Convert(" : "convert(") + type + ",'')";
      return "convert(" + type + "," + SqlLiteral(std::u16string_view(v.units)) + ")";
    }
    // Unlike the character types, the binary ones are sized by the bytes present, not by
    // maxLength: three bytes give binary(3).
    case SqlTypeId::kBinary: return "convert(binary(" + Num(static_cast<long long>(v.dataLength)) + ")," + text + ")";
    case SqlTypeId::kVarBinary:
      // T-SQL does not accept a declared length of 0, so an empty value is written without one.
      if (v.dataLength == 0) return "convert(varbinary,0x)";
      return "convert(varbinary(" + Num(static_cast<long long>(v.dataLength)) + ")," + text + ")";
    default:
      return "";
  }
}

}  // namespace mq
