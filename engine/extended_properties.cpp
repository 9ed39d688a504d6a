// Extended properties (system table 49): a name and an optional sql_variant value
// attached to an object, column, parameter, schema, type or index.
#include <cstdio>

#include "engine/catalog_2005.h"
#include "engine/catalog_walk.h"
#include "engine/code_page.h"
#include "engine/date_text.h"
#include "engine/decimal.h"
#include "engine/engine.h"
#include "engine/hex_text.h"
#include "engine/number_text.h"

namespace mq {
namespace {

// "00012.50" -> "12.50"; the sign stays in front.
std::string TrimLeadingZeros(const std::string& s) {
  // The scan starts behind a minus sign and stops at the last character or at a zero standing
  // before the point: "-000.50" becomes "-0.50" and "000" becomes "0".
  size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
  size_t i = start;
  while (i + 1 < s.size() && s[i] == '0' && s[i + 1] != '.') ++i;
  return s.substr(0, start) + s.substr(i);
}

// The stored size of a time of day by its scale: 3 bytes for 0 to 2, 4 for 3 and 4, and 5 above
// that.
size_t TimeBytes(uint8_t scale) { return scale <= 2 ? 3 : scale <= 4 ? 4 : 5; }

}  // namespace

// Text of a stored sql_variant value (base type, version, properties, value bytes).
std::string ExtendedPropertyValueText(ByteView v) {
  // Byte 0 names the base type and the type's own data starts at byte 2. Reads past the end give
  // no value, and the cases below turn that into an empty string.
  auto type = v.U8(0);
  if (!type) return std::string();
  switch (*type) {
    case 48: case 104: return v.U8(2) ? std::to_string(*v.U8(2)) : std::string();
    case 52: return v.I16(2) ? std::to_string(*v.I16(2)) : std::string();
    case 56: return v.I32(2) ? std::to_string(*v.I32(2)) : std::string();
    case 127: return v.I64(2) ? std::to_string(*v.I64(2)) : std::string();
    case 59: return v.U32(2) ? FormatRealText(*v.U32(2)) : std::string();
    case 62: return v.U64(2) ? FormatFloatText(*v.U64(2)) : std::string();
    // Money is stored as two 32-bit halves, the high one first. High 1 and low 0 give 4294967296;
    // high -1 and low 0xFFFFFFFF give -1. Going through unsigned types keeps the low half from
    // being sign-extended over the high one.
    case 60: {
      auto hi = v.I32(2);
      auto lo = v.U32(6);
      if (!hi || !lo) return std::string();
      return FormatMoneyText(int64_t((uint64_t(uint32_t(*hi)) << 32) | *lo));
    }
    case 122: return v.I32(2) ? FormatMoneyText(*v.I32(2)) : std::string();
    // Precision and scale take bytes 2 and 3, and the number follows from byte 4, with at least
    // one byte of it required.
    case 106: case 108: {
      auto precision = v.U8(2);
      auto scale = v.U8(3);
      if (!precision || !scale || v.size() <= 4) return std::string();
      return TrimLeadingZeros(FormatDecimalValue(v.From(4), uint16_t(v.size() - 4), *precision, *scale));
    }
    // The first and last characters of the formatted GUID are cut off.
    case 36: {
      std::string g = FormatGuid(v.From(2));
      return g.size() > 2 ? g.substr(1, g.size() - 2) : g;
    }
    case 61: {
      auto ticks = v.U32(2);
      auto days = v.I32(6);
      return ticks && days ? FormatDateTime(*ticks, *days).literal : std::string();
    }
    case 58: {
      auto minutes = v.U16(2);
      auto days = v.U16(4);
      return minutes && days ? FormatSmallDateTime(*minutes, *days).literal : std::string();
    }
    case 40: {
      auto d = v.UIntN(2, 3);
      return d ? IsoDateText(DateFromDayCount(uint32_t(*d), false, 40)) : std::string();
    }
    // These three share a layout: scale at byte 2, the time from byte 3, then a 3-byte day count
    // and a 2-byte offset as far as the type has them. With scale 7 the time takes 5 bytes, so the
    // days start at byte 8 and the offset at byte 11.
    case 41: case 42: case 43: {
      auto scale = v.U8(2);
      if (!scale) return std::string();
      size_t tb = TimeBytes(*scale);
      auto ticks = v.UIntN(3, tb);
      if (!ticks) return std::string();
      if (*type == 41) {
        std::string clock = ClockText(*ticks, *scale);
        return clock.empty() ? "00:00:00" : clock;
      }
      auto days = v.UIntN(3 + tb, 3);
      if (!days) return std::string();
      if (*type == 42) return FormatDateTime2(uint32_t(*days), *ticks, *scale).literal;
      auto offset = v.U16(3 + tb + 3);
      return offset ? FormatDateTimeValue(uint32_t(*days), *ticks, *offset, *scale).literal : std::string();
    }
    // The collation sits at byte 4 and picks the code page; the text starts at byte 8. Unicode
    // strings skip the same bytes but need no code page.
    case 167: case 175: {
      auto collation = v.U32(4);
      return DecodeCodePage(v.From(8), collation ? CollationCodePage(*collation) : 1252);
    }
    case 231: case 239: return Utf16LeToUtf8(v.From(8));
    // Binary values have just two bytes of properties, so their data starts at byte 4.
    case 165: case 173: return HexText(v.From(4));
    default: return std::string();
  }
}

namespace {

// Reads property rows into the engine's list for both methods below. With simpleValues the value
// is taken as text straight away; without it the value is decoded by its base type. Rows passed
// over are counted as well, and none is reported as damage.
void ReadPropertyPages(CDivOvurizedTool& e, const std::vector<StructFilePages>& pages, bool simpleValues) {
  AppState& app = e.app();
  WalkCatalogPages(e, pages, [&](const CatalogRecord& rec) {
    ByteView r = rec.bytes;
    // The fixed part must end at byte 13: a 4-byte row header, the 1-byte class and two 4-byte
    // ids.
    if (r.U16(2).value_or(0) != 13) return RowVerdict::kCounted;
    ByteReader rd(r, 4);
    uint8_t cls = rd.U8();
    int32_t major = rd.I32();
    int32_t minor = rd.I32();
    if (!rd.ok()) return RowVerdict::kCounted;
    // The classes kept are object or column (1), parameter (2), schema (3), type (6) and index
    // (7).
    if (cls != 1 && cls != 2 && cls != 3 && cls != 6 && cls != 7) return RowVerdict::kCounted;
    StructExtProperty p;
    p.m_nClass = cls;
    p.m_nMajorId = major;
    p.m_nMinorId = minor;
    size_t vars = VariableColumnCount(r);
    // The name is the first variable column and the value the second. A row with only the name is
    // a property without a value.
    if (vars == 1 || vars == 2) {
      p.m_strName = VariableColumnName(r, 0);
      auto value = vars == 2 ? VariableColumn(r, 1) : std::nullopt;
      // A missing value and one of zero length are both marked null; this check also lets the code
      // below read byte 0.
      if (!value || value->bytes.empty()) {
        p.m_bValueIsNull = true;
      } else if (!simpleValues) {
        p.m_strValue = ExtendedPropertyValueText(value->bytes);
      } else {
        uint8_t type = value->bytes[0];
        p.m_strValue = type == 167 ? DecodeCodePage(value->bytes.From(8), 1252) : Utf16LeToUtf8(value->bytes.From(8));
      }
    }
    e.m_listExtProperties.push_back(std::move(p));
    // Raised together with the list, so that the count follows the rows added here.
    ++app.m_nExtPropertyCount;
    return RowVerdict::kCounted;
  });
}

}  // namespace

// Both methods append to the same list and clear nothing, so calling one twice would list its
// properties twice.
void CDivOvurizedTool::ReadExtendedProperties() { ReadPropertyPages(*this, m_arrExtPropertyPages, false); }
void CDivOvurizedTool::ReadExtendedProperties2() { ReadPropertyPages(*this, m_arrExtPropertyPages2, true); }

}  // namespace mq
