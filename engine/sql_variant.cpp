#include "engine/sql_variant.h"

#include <cstdio>

#include "engine/code_page.h"
#include "engine/date_text.h"
#include "engine/decimal.h"
#include "engine/hex_text.h"
#include "engine/number_text.h"
#include "engine/read_le.h"

namespace mq {

namespace {

std::string Num(long long v) { return std::to_string(v); }

// Damaged bits can hold an infinity or NaN, which no literal expresses: NULL of the type.
std::string FiniteOrNull(std::string number) { return IsFiniteNumberText(number) ? number : "NULL"; }

}  // namespace

std::string FormatSqlVariantLiteral(ByteView value) {
  if (value.empty()) return "";
  const uint8_t base = value[0];
  size_t props = 0;
  switch (base) {
    case 165: case 173: props = 2; break;
    case 167: case 175: case 231: case 239: props = 6; break;
    case 106: case 108: props = 2; break;
    case 41: case 42: case 43: props = 1; break;
    default: break;
  }
  const ByteView data = value.From(2 + props);
  const size_t len = data.size();
  switch (base) {
    case 48: return "convert(tinyint," + Num(ReadLe(data, 0, 1)) + ")";
    case 52: return "convert(smallint," + Num(static_cast<int16_t>(ReadLe(data, 0, 2))) + ")";
    case 56: return "convert(int," + Num(static_cast<int32_t>(ReadLe(data, 0, 4))) + ")";
    case 127: return "convert(bigint," + Num(static_cast<int64_t>(ReadLe(data, 0, 8))) + ")";
    case 104: return "convert(bit," + Num(ReadLe(data, 0, 1)) + ")";
    case 60: return "Convert(money,('" + FormatMoneyText(static_cast<int64_t>(ReadLe(data, 0, 8))) + "'))";
    case 122: return "Convert(smallmoney,('" + FormatMoneyText(static_cast<int32_t>(ReadLe(data, 0, 4))) + "'))";
    case 59: return "convert(real," + FiniteOrNull(FormatRealText(static_cast<uint32_t>(ReadLe(data, 0, 4)))) + ")";
    case 62: return "convert(float," + FiniteOrNull(FormatFloatText(ReadLe(data, 0, 8))) + ")";
    case 106: {
      int precision = static_cast<int>(ReadLe(value, 2, 1)), scale = static_cast<int>(ReadLe(value, 3, 1));
      uint128 mag = 0;
      for (size_t i = 1; i < len && i <= 16; ++i) mag |= uint128(data[i]) << (8 * (i - 1));
      std::string digits = UInt128Text(mag);
      if (scale > 0) {
        if (digits.size() < static_cast<size_t>(scale)) digits.insert(0, scale - digits.size(), '0');
        std::string intPart = digits.substr(0, digits.size() - scale);
        digits = (intPart.empty() ? "0" : intPart) + "." + digits.substr(digits.size() - scale);
      }
      if (ReadLe(data, 0, 1) == 0) digits.insert(digits.begin(), '-');
      return "convert(decimal(" + Num(precision) + " ," + Num(scale) + ")," + digits + ")";
    }
    case 108: {
      uint8_t precision = static_cast<uint8_t>(ReadLe(value, 2, 1)), scale = static_cast<uint8_t>(ReadLe(value, 3, 1));
      return "convert(numeric(" + Num(precision) + "," + Num(scale) + ")," +
             FormatDecimalValue(data, static_cast<uint16_t>(len), precision, scale) + ")";
    }
    case 61:
      return "Convert(datetime,('" +
             FormatDateTime(static_cast<uint32_t>(ReadLe(data, 0, 4)), static_cast<int32_t>(ReadLe(data, 4, 4))).literal +
             "'))";
    case 58:
      return "Convert(smalldatetime,('" +
             FormatSmallDateTime(static_cast<uint16_t>(ReadLe(data, 0, 2)), static_cast<uint16_t>(ReadLe(data, 2, 2)))
                 .literal +
             "'))";
    case 40:
      return "convert(date,'" + IsoDateText(DateFromDayCount(static_cast<uint32_t>(ReadLe(data, 0, 3)), false, 40)) +
             "')";
    case 41: {
      uint8_t scale = static_cast<uint8_t>(ReadLe(value, 2, 1));
      std::string clock = ClockText(ReadLe(data, 0, len < 5 ? len : 5), scale);
      return "convert(time,'" + (clock.empty() ? clock : " " + clock) + "')";
    }
    case 42: {
      uint8_t scale = static_cast<uint8_t>(ReadLe(value, 2, 1));
      size_t t = len >= 3 ? len - 3 : 0;
      if (t > 5) t = 5;
      return "convert(datetime2,'" +
             FormatDateTime2(static_cast<uint32_t>(ReadLe(data, t, 3)), ReadLe(data, 0, t), scale).literal + "')";
    }
    case 43: {
      uint8_t scale = static_cast<uint8_t>(ReadLe(value, 2, 1));
      size_t t = len >= 5 ? len - 5 : 0;
      if (t > 5) t = 5;
      return "convert(datetimeoffset,'" +
             FormatDateTimeValue(static_cast<uint32_t>(ReadLe(data, t, 3)), ReadLe(data, 0, t), static_cast<uint16_t>(ReadLe(data, t + 3, 2)), scale)
                 .literal +
             "')";
    }
    case 36: return "convert(uniqueidentifier,'" + FormatGuid(data) + "')";
    case 175:
    case 167: {
      long long n = static_cast<long long>(ReadLe(value, 2, 2));
      uint32_t collation = static_cast<uint32_t>(ReadLe(value, 4, 4));
      std::string text = DecodeCodePage(data, CollationCodePage(collation));
      const char* type = base == 175 ? "char(" : "varchar(";
      if (text.empty()) return std::string("convert(") + type + Num(n) + "),'')";
      return std::string(base == 175 ? "Convert(" : "convert(") + type + Num(n) + "),'" + EscapeQuotes(text) + "')";
    }
    case 239:
    case 231: {
      long long n = static_cast<long long>(ReadLe(value, 2, 2)) / 2;
      std::string text = Utf16LeToUtf8(data);
      const char* type = base == 239 ? "nchar(" : "nvarchar(";
      if (text.empty()) return std::string(base == 239 ? "Convert(" : "convert(") + type + Num(n) + "),'')";
      return std::string("convert(") + type + Num(n) + "),N'" + EscapeQuotes(text) + "')";
    }
    case 173: return "convert(binary(" + Num(static_cast<long long>(len)) + ")," + HexText(data) + ")";
    case 165:
      if (len == 0) return "convert(varbinary,0x)";
      return "convert(varbinary(" + Num(static_cast<long long>(len)) + ")," + HexText(data) + ")";
    default:
      return "";
  }
}

}  // namespace mq
