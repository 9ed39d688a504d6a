/*
 * Turns the stored bytes of a column into two texts, one for the grid and one for an INSERT
 * statement, where the INSERT side is either a literal or "?" with a bound parameter. ConvertValue
 * sends nulls to NullValueText and hands other values to a Converter, which switches on the system
 * type and fills a single result. The context says which texts are wanted, how the row was stored
 * and which collation stands in when a column has none. The functions for empty, absent and
 * missing sparse values reuse these two paths and then adjust the grid text.
 */
#include "rows/value_text.h"

#include <algorithm>

#include <cstdio>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "platform/group_batch_text.h"
#include "platform/sql_literal.h"
#include "values/code_page.h"
#include "values/date_text.h"
#include "values/decimal.h"
#include "values/hex_text.h"
#include "values/number_text.h"
#include "values/read_le.h"
#include "values/sql_variant.h"
#include "rows/binary_xml.h"
#include "rows/compressed/var_decimal.h"

namespace mq {

// The CLR type id counts as known whether or not SqlTypeName has a name for it.
bool IsKnownSqlType(uint8_t typeId) {
  return SqlTypeName(typeId) != nullptr || typeId == uint8_t(SqlTypeId::kClr);
}

// Fixed-length types such as char, nchar and binary fall to the default with the unknown ids and
// give false.
bool IsVariableIndexType(uint8_t typeId) {
  switch (static_cast<SqlTypeId>(typeId)) {
    case SqlTypeId::kImage: case SqlTypeId::kText: case SqlTypeId::kSqlVariant: case SqlTypeId::kNText:
    case SqlTypeId::kVarBinary: case SqlTypeId::kVarChar: case SqlTypeId::kNVarChar: case SqlTypeId::kClr:
    case SqlTypeId::kXml:
      return true;
    default:
      return false;
  }
}

// Gives the literal that stands in for a null in a NOT NULL column, or a null pointer for an
// unknown type. The check for known types has to come first, because the default case would hand
// an unknown id an empty string literal.
const char* NotNullFiller(uint8_t typeId) {
  if (!IsKnownSqlType(typeId)) return nullptr;
  switch (static_cast<SqlTypeId>(typeId)) {
    case SqlTypeId::kTinyInt: case SqlTypeId::kSmallInt: case SqlTypeId::kInt:
    case SqlTypeId::kSmallDateTime: case SqlTypeId::kReal: case SqlTypeId::kMoney: case SqlTypeId::kDateTime:
    case SqlTypeId::kFloat: case SqlTypeId::kBit:
    case SqlTypeId::kDecimal: case SqlTypeId::kNumeric: case SqlTypeId::kSmallMoney: case SqlTypeId::kBigInt:
    case SqlTypeId::kTimestamp:
      return "0";
    // The server converts neither '' nor 0 to these types.
    case SqlTypeId::kImage: case SqlTypeId::kVarBinary: case SqlTypeId::kBinary: case SqlTypeId::kClr:
      return "0x";
    case SqlTypeId::kUniqueIdentifier:
      return "'00000000-0000-0000-0000-000000000000'";
    default:
      return "''";
  }
}

// Picks the parameter type for a column's values. Types without a case here, among them timestamp,
// xml, CLR and sql_variant, give kNullValue.
uint16_t GroupValueType(const StructColumn& column) {
  using namespace param_type;
  // A raw length of 0xFFFF marks a (max) column, whose m_nMaxLength says nothing about how long a
  // value may be.
  const bool max = column.m_nMaxLengthRaw == 0xFFFF;
  switch (static_cast<SqlTypeId>(column.m_nSystemTypeId)) {
    case SqlTypeId::kBit: case SqlTypeId::kTinyInt: case SqlTypeId::kSmallInt: case SqlTypeId::kInt:
    case SqlTypeId::kBigInt:
      return kBigInt;
    case SqlTypeId::kReal: case SqlTypeId::kFloat:
      return kFloat;
    case SqlTypeId::kMoney: case SqlTypeId::kSmallMoney:
      // Money is an integer count of ten-thousandths, hence the fixed scale of 4.
      return Numeric(4);
    case SqlTypeId::kDecimal: case SqlTypeId::kNumeric:
      // SQL Server decimals have at most 38 digits, so a larger scale can only come from bad
      // metadata and gets no numeric type.
      return column.m_nScale <= 38 ? Numeric(column.m_nScale) : kNullValue;
    case SqlTypeId::kSmallDateTime: case SqlTypeId::kDateTime: case SqlTypeId::kDate: case SqlTypeId::kTime:
    case SqlTypeId::kDateTime2: case SqlTypeId::kDateTimeOffset: case SqlTypeId::kUniqueIdentifier:
      return kVarChar;
    case SqlTypeId::kChar: case SqlTypeId::kVarChar:
      // 8-bit text is sent as nvarchar, whose sized form ends at 4000 characters. A varchar(5000)
      // column may hold more than that and so needs the max type.
      return max || column.m_nMaxLength > 4000 ? kNVarCharMax : kNVarChar;
    case SqlTypeId::kNChar: case SqlTypeId::kNVarChar:
      // The length here is in bytes, two per unit: nvarchar(4000) has 8000 and still fits the
      // sized type.
      return max || column.m_nMaxLength > 8000 ? kNVarCharMax : kNVarChar;
    case SqlTypeId::kText: case SqlTypeId::kNText:
      return kNVarCharMax;
    case SqlTypeId::kBinary: case SqlTypeId::kVarBinary:
      return max || column.m_nMaxLength > 8000 ? kVarBinaryMax : kVarBinary;
    case SqlTypeId::kImage:
      return kVarBinaryMax;
    default:
      return kNullValue;
  }
}

namespace {

// Collation id 3 is sent as a Unicode literal whatever its code page.
constexpr uint32_t kLiteralCollation = 3;
// SQL_Latin1_General_CP1_CI_AS: large text values of this collation go as literals.
constexpr uint32_t kDefaultSqlCollation = 0x3400D008u;
// Longest value a row can hold in place.
constexpr size_t kInRowLimit = 8192;
// Longest in-row varbinary value.
constexpr size_t kVarBinaryLimit = 8000;
// Grid texts of these types show their first characters only.
constexpr size_t kGridPrefix = 30;

// The first n bytes of v, zero-padded when v is shorter.
std::string Padded(ByteView v, size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n && i < v.size(); ++i) s[i] = static_cast<char>(v[i]);
  return s;
}

// The result is a view of the same bytes, not a copy, so it lasts only as long as v's storage.
ByteView Prefix(ByteView v, size_t n) { return n < v.size() ? ByteView(v.data(), n) : v; }

bool IsAscii(const std::string& s) {
  // The cast matters where char is signed: bytes from 0x80 up would compare as negative and pass
  // for ASCII. An empty string counts as ASCII.
  for (char c : s)
    if (static_cast<uint8_t>(c) >= 0x80) return false;
  return true;
}

// The driver ends a statement's text at a NUL: a NUL of the value is joined in apart.
std::string UnicodeLiteral(const std::string& text) { return SqlLiteral(text, LiteralKind::kNationalNulApart); }

// The XML decoder's text with every "'" it doubled single again.
std::string UndoubledQuotes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    out.push_back(text[i]);
    // Skips the second quote of a pair, so a''b becomes a'b and four quotes become two. A lone
    // quote is kept.
    if (text[i] == '\'' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
  }
  return out;
}

// Does one conversion. It keeps references to the column, value and context, so it must not
// outlive them, and Run moves the result out, so it can be run only once. The grid_ and sql_ flags
// mainly save work: several types fill both texts regardless, so a caller must not expect an
// unrequested text to be empty.
class Converter {
 public:
  Converter(const StructColumn& c, const StoredValue& v, const ValueContext& ctx)
      : col_(c), v_(v), ctx_(ctx), bytes_(v.bytes),
        grid_(static_cast<uint8_t>(ctx.output) & static_cast<uint8_t>(ValueOutput::kGrid)),
        sql_(static_cast<uint8_t>(ctx.output) & static_cast<uint8_t>(ValueOutput::kInsert)) {}

  ValueText Run() {
    switch (static_cast<SqlTypeId>(col_.m_nSystemTypeId)) {
      case SqlTypeId::kBit: {
        // Bit columns share a byte, and the low three bits of m_nNullBit pick the position. With
        // m_nNullBit 10 the shift is 2, so a byte of 0x04 gives 1.
        int bit = static_cast<int>(ReadLe(bytes_, 0, 1) >> (col_.m_nNullBit & 7)) & 1;
        if (Compressed()) r_.grid = bit ? "1" : "0";
        else r_.grid = bit ? "TRUE" : "FALSE";
        r_.sql = bit ? "1" : "0";
        break;
      }
      case SqlTypeId::kTinyInt: Both(std::to_string(ReadLe(bytes_, 0, 1))); break;
      // The cast restores the sign: bytes FF FF read as 65535 and come out as -1. Tinyint needs no
      // cast because it is unsigned.
      case SqlTypeId::kSmallInt: Both(std::to_string(static_cast<int16_t>(ReadLe(bytes_, 0, 2)))); break;
      case SqlTypeId::kInt: Both(std::to_string(static_cast<int32_t>(ReadLe(bytes_, 0, 4)))); break;
      case SqlTypeId::kBigInt: Both(std::to_string(static_cast<int64_t>(ReadLe(bytes_, 0, 8)))); break;
      case SqlTypeId::kReal: Number(FormatRealText(static_cast<uint32_t>(ReadLe(bytes_, 0, 4)))); break;
      case SqlTypeId::kFloat: Number(FormatFloatText(ReadLe(bytes_, 0, 8))); break;
      // Going through int32_t extends the sign to 64 bits, so negative smallmoney values can share
      // Money with the wider type.
      case SqlTypeId::kSmallMoney: Money(static_cast<int32_t>(ReadLe(bytes_, 0, 4))); break;
      case SqlTypeId::kMoney: Money(static_cast<int64_t>(ReadLe(bytes_, 0, 8))); break;
      case SqlTypeId::kSmallDateTime:
        Dated(FormatSmallDateTime(static_cast<uint16_t>(ReadLe(bytes_, 0, 2)), static_cast<uint16_t>(ReadLe(bytes_, 2, 2)),
                                  Parts(), Sparse()));
        break;
      case SqlTypeId::kDateTime:
        // The day count is the signed second half of the eight bytes. A count out of range sets
        // the damage text and leaves before either value text is written.
        if (!DateTimeDaysInRange(static_cast<int32_t>(ReadLe(bytes_, 4, 4)))) {
          r_.damage = "datetime day count " + std::to_string(static_cast<int32_t>(ReadLe(bytes_, 4, 4))) +
                      " lies outside 1753-01-01 .. 9999-12-31";
          break;
        }
        Dated(FormatDateTime(static_cast<uint32_t>(ReadLe(bytes_, 0, 4)), static_cast<int32_t>(ReadLe(bytes_, 4, 4)),
                             Parts()));
        // Must follow Dated, which assigns the grid text and would overwrite this one.
        if (CompressedEmptyEntry() && grid_) r_.grid = "01/01/1900 00:00:00.000 AM";
        break;
      case SqlTypeId::kDate: {
        CivilDate d = DateFromDayCount(static_cast<uint32_t>(ReadLe(bytes_, 0, 3)), false, 40);
        Dated({grid_ ? MonthFirstText(d) : std::string(), sql_ ? IsoDateText(d) : std::string()});
        break;
      }
      case SqlTypeId::kTime: {
        // The read is capped at eight bytes, the width of a 64-bit integer, whatever length the
        // metadata claims.
        std::string clock = ClockText(ReadLe(bytes_, 0, Clamp(col_.m_nMaxLength, 8)), col_.m_nScale);
        r_.grid = clock.empty() ? "" : " " + clock;
        // Built from the grid text, so the leading space ends up inside the quotes too, and an
        // empty clock gives ''.
        r_.sql = "'" + r_.grid + "'";
        break;
      }
      case SqlTypeId::kDateTime2: {
        // The last three bytes are the day count and those before it the time: length 8 gives t =
        // 5, length 6 gives t = 3. Without the test for 3, a length of 2 would go negative, turn
        // into a huge size_t and clamp to 5 instead of 0.
        size_t t = Clamp(col_.m_nMaxLength >= 3 ? col_.m_nMaxLength - 3 : 0, 5);
        Dated(FormatDateTime2(static_cast<uint32_t>(ReadLe(bytes_, t, 3)), ReadLe(bytes_, 0, t), col_.m_nScale,
                              Parts()));
        break;
      }
      case SqlTypeId::kDateTimeOffset: {
        // Laid out like datetime2 with a two-byte offset at the end. For length 10, t is 5, the
        // days are bytes 5 to 7 and the offset is bytes 8 and 9.
        size_t t = Clamp(col_.m_nMaxLength >= 5 ? col_.m_nMaxLength - 5 : 0, 5);
        Dated(FormatDateTimeValue(static_cast<uint32_t>(ReadLe(bytes_, t, 3)), ReadLe(bytes_, 0, t),
                                  static_cast<uint16_t>(ReadLe(bytes_, t + 3, 2)), col_.m_nScale, Parts()));
        break;
      }
      case SqlTypeId::kUniqueIdentifier:
        r_.grid = FormatGuid(bytes_);
        r_.sql = "'" + r_.grid + "'";
        break;
      case SqlTypeId::kDecimal:
      case SqlTypeId::kNumeric:
        // The compressed form is decoded from its bytes alone, while the ordinary form needs the
        // column's length, precision and scale.
        if (Compressed()) Both(VarDecimalToString(bytes_));
        else Both(FormatDecimalValue(bytes_, col_.m_nMaxLength, col_.m_nPrecision, col_.m_nScale));
        break;
      case SqlTypeId::kTimestamp:
        r_.grid = "<Binary Data>";
        // SQL Server generates timestamp values itself and refuses explicit ones, so the stored
        // bytes are not written out.
        r_.sql = "NULL";
        break;
      case SqlTypeId::kChar: Char(); break;
      case SqlTypeId::kNChar: NChar(); break;
      case SqlTypeId::kBinary: if (Compressed()) CompressedBinary(); else Binary(); break;
      case SqlTypeId::kVarChar: VarChar(); break;
      case SqlTypeId::kNVarChar: NVarChar(); break;
      case SqlTypeId::kVarBinary: VarBinary(); break;
      case SqlTypeId::kText: Text(); break;
      case SqlTypeId::kNText: NText(); break;
      case SqlTypeId::kImage: Image(); break;
      case SqlTypeId::kXml: Xml(); break;
      case SqlTypeId::kClr: Clr(); break;
      case SqlTypeId::kSqlVariant: Variant(); break;
      default:
        // No conversion for this type: the value cannot be written.
        r_ = NullValueText(col_, ctx_);
        // Only the grid text is dropped. The result keeps isNull and the null literal, or the
        // filler for a NOT NULL column.
        r_.grid.clear();
        break;
    }
    // r_ is a member, so without the explicit move it would be copied, parameter bytes included.
    return std::move(r_);
  }

 private:
  static size_t Clamp(size_t n, size_t max) { return n < max ? n : max; }
  bool Compressed() const { return ctx_.style == ValueStyle::kCompressed; }
  bool Sparse() const { return ctx_.style == ValueStyle::kSparse; }
  // A compressed row's empty entry, whose texts some types write their own way.
  bool CompressedEmptyEntry() const { return Compressed() && v_.emptyEntry; }
  void Money(int64_t tenThousandths) {
    if (CompressedEmptyEntry()) Both("0");
    else Both(FormatMoneyText(tenThousandths, !Compressed()));
  }
  void Both(std::string s) {
    // The copy has to come before the move below, which leaves s without its text.
    r_.grid = s;
    r_.sql = std::move(s);
  }
  void Number(std::string s) {
    // Damaged bits can hold an infinity or NaN, which no literal expresses.
    r_.sql = IsFiniteNumberText(s) ? s : NullValueText(col_, ctx_).sql;
    // Moved last because the line above still reads s. The grid goes on showing an infinity or NaN
    // that the INSERT had to replace.
    r_.grid = std::move(s);
  }
  unsigned Parts() const { return (grid_ ? kDateGrid : 0u) | (sql_ ? kDateLiteral : 0u); }
  void Dated(DateTimeTexts t) {
    r_.grid = std::move(t.grid);
    // Without the test, a conversion for the grid alone would still leave an empty pair of quotes
    // in sql.
    if (sql_) r_.sql = "'" + t.literal + "'";
  }
  // "?" with a parameter named after the column.
  void Param(std::string bytes, SqlParamType type) {
    // The placeholder and the parameter are set together. The fuzz entry traps on a result that
    // has one without the other.
    r_.sql = "?";
    SqlParam p;
    p.name = col_.m_strColumnName;
    p.type = type;
    p.bytes = std::move(bytes);
    r_.param = std::move(p);
  }
  // The bytes are UTF-16LE whatever the type says, so kChar or kLongVarChar does not mean 8-bit
  // data in p.bytes.
  void TextParam(const std::string& utf8, SqlParamType type) { Param(Utf8ToUtf16Le(utf8), type); }
  // A Unicode value goes as the file holds its units, a lone surrogate included (its
  // text shows U+FFFD); an odd last byte is not a unit.
  void UnitsParam(ByteView units, SqlParamType type) {
    // Clearing the lowest bit rounds the size down to whole units: 5 bytes become 4.
    Param(ByteView(units.data(), units.size() & ~size_t{1}).ToString(), type);
  }
  // The grid text from a value's text (its first `prefix` code points when prefix is
  // set) up to its first NUL; the text is moved when the INSERT does not need it. A
  // value is data: the INSERT takes it whole, NULs included.
  void GridFrom(std::string& text, size_t prefix = 0) {
    if (!grid_) return;
    // When there is no NUL, find gives npos, the largest size_t, and min picks the other length.
    // The text "ab", NUL, "cd" gives n = 2.
    size_t n = std::min(prefix ? Utf8PrefixBytes(text, prefix) : text.size(), text.find('\0'));
    if (sql_) {
      r_.grid.assign(text, 0, n);
    } else {
      // From here the caller's text is used up, so callers build their INSERT side before calling
      // this.
      text.resize(n);
      r_.grid = std::move(text);
    }
  }
  // A column with collation id 0 takes the collation of the database.
  uint32_t Collation() const { return col_.m_nCollationId != 0 ? col_.m_nCollationId : ctx_.databaseCollationId; }
  // 8-bit text goes as a parameter in code page 1252, else as a Unicode literal.
  void EightBitSave(const std::string& text, bool asParam, SqlParamType type) {
    if (!sql_) return;
    if (asParam) TextParam(text, type);
    else r_.sql = UnicodeLiteral(text);
  }
  bool InRow() const { return v_.source == ValueSource::kInRow; }
  // Declared length in bytes; a (max) column has none below the row limit.
  size_t Declared() const { return col_.m_nMaxLengthRaw == 0xFFFF ? 0xFFFF : col_.m_nMaxLength; }

  void Char() {
    uint32_t cp = CollationCodePage(Collation());
    // Bytes beyond the declared length are cut off before decoding, so neither text shows them.
    std::string text = DecodeCodePage(Prefix(bytes_, col_.m_nMaxLength), cp, false);
    EightBitSave(text, cp == 1252 && col_.m_nCollationId != kLiteralCollation, SqlParamType::kChar);
    GridFrom(text);
    // The grid shows one line per row.
    for (char& c : r_.grid)
      if (c == '\n' || c == '\r') c = ' ';
  }

  // Units that hold no character (fewer than two bytes, or too many for a row): an empty
  // text. Every unit has one, so the INSERT needs no text of them.
  static bool NoUnits(ByteView units, bool tooLong) { return tooLong || units.size() < 2; }

  void NChar() {
    ByteView units = Prefix(bytes_, col_.m_nMaxLength);
    if (sql_) {
      if (NoUnits(units, false)) r_.sql = "''";
      else UnitsParam(units, SqlParamType::kWChar);
    }
    if (!grid_) return;
    std::string text = Utf16LeToUtf8(units, false);
    // Text that is empty or starts with a NUL has nothing to show, so the grid gets a blank, or
    // nothing for a compressed row. The INSERT above still carries every whole unit.
    if (text.empty() || text[0] == '\0') r_.grid = Compressed() ? "" : " ";
    else GridFrom(text);
  }

  void Binary() {
    r_.grid = "<BinaryData>";
    if (!sql_) return;
    // The value is padded to the full column width: binary(4) holding 12 34 goes as 12 34 00 00. A
    // zero width leaves no bytes to bind and is written as a literal.
    if (col_.m_nMaxLength == 0) r_.sql = "0x";
    else Param(Padded(bytes_, col_.m_nMaxLength), SqlParamType::kBinary);
  }

  // A compressed row holds binary values without their trailing zeros: they go as
  // stored.
  void CompressedBinary() {
    if (v_.emptyEntry) return Both("00");
    r_.grid = "<BinaryData>";
    if (!sql_) return;
    if (bytes_.empty()) r_.sql = "0x";
    else Param(bytes_.ToString(), SqlParamType::kBinary);
  }

  void VarChar() {
    // Only in-row values are checked, since text stored elsewhere may be longer. A varchar(10)
    // value of 12 bytes is rejected whole rather than cut. For a (max) column Declared gives
    // 0xFFFF, so the row limit is the test that decides.
    if (InRow() && (bytes_.size() > Declared() || bytes_.size() >= kInRowLimit)) {
      Both("''");  // a length the column cannot hold: damaged
      return;
    }
    uint32_t cp = CollationCodePage(Collation());
    std::string text = DecodeCodePage(bytes_, cp, false);
    if (text.empty()) r_.sql = "''";
    else if (Compressed() && sql_) TextParam(text, SqlParamType::kLongVarWChar);
    else EightBitSave(text, cp == 1252 && col_.m_nCollationId != kLiteralCollation, SqlParamType::kLongVarChar);
    // A prefix of 0 means no limit, so sparse and compressed rows show the text up to its first
    // NUL.
    GridFrom(text, Sparse() || Compressed() ? 0 : kGridPrefix);
  }

  void NVarChar() {
    ByteView b = bytes_;
    // Unlike VarChar, an in-row value that is too long is cut, not rejected: nvarchar(5) keeps 10
    // of 14 bytes. After the cut, the limit below can only be reached by a column whose declared
    // length is itself that large, such as a (max) one.
    if (InRow()) b = Prefix(b, Declared());
    const bool tooLong = InRow() && b.size() >= kInRowLimit;
    if (sql_) {
      if (NoUnits(b, tooLong)) r_.sql = "''";
      else UnitsParam(b, SqlParamType::kLongVarWChar);
    }
    if (!grid_) return;
    std::string text = tooLong ? std::string() : Utf16LeToUtf8(b, false);
    GridFrom(text);
  }

  void VarBinary() {
    r_.grid = Sparse() || Compressed() ? "<VarBinaryData>" : "VarBinaryData";
    if (CompressedEmptyEntry()) r_.grid.clear();
    if (!sql_) return;
    // An in-row value over the limit is replaced by 0x as a whole, not shortened. The parameter
    // type then depends on where the value was stored.
    if (bytes_.empty() || (InRow() && bytes_.size() > kVarBinaryLimit)) r_.sql = "0x";
    else Param(bytes_.ToString(), InRow() ? SqlParamType::kVarBinary : SqlParamType::kLongVarBinary);
  }

  void Text() {
    std::string text;
    // An in-row value at or over the row limit is not decoded. Its text stays empty and the INSERT
    // gets ''.
    if (!(InRow() && bytes_.size() >= kInRowLimit))
      text = DecodeCodePage(bytes_, CollationCodePage(Collation()), false);
    if (sql_ && text.empty()) {
      r_.sql = "''";
    } else if (sql_) {
      uint32_t raw = col_.m_nCollationId;
      // The column's own id is tested rather than Collation(), because 0, meaning none of its own,
      // is one of the cases. Text in 0x3400D008 stored off the row goes as a literal on 2005 and
      // later, while the same text in the row goes as a parameter if its code page is 1252.
      bool literalOnly = !InRow() && ctx_.sql2005Plus &&
                         (raw == kDefaultSqlCollation || raw == 0 || raw == kLiteralCollation);
      EightBitSave(text, !literalOnly && CollationCodePage(Collation()) == 1252, SqlParamType::kLongVarWChar);
    }
    GridFrom(text);
  }

  void NText() {
    const bool tooLong = InRow() && bytes_.size() >= kInRowLimit;
    if (sql_) {
      if (NoUnits(bytes_, tooLong)) r_.sql = "''";
      else UnitsParam(bytes_, SqlParamType::kLongVarWChar);
    }
    if (!grid_) return;
    std::string text = tooLong ? std::string() : Utf16LeToUtf8(bytes_, false);
    // Only the grid is shortened. The INSERT above has already taken all units.
    GridFrom(text, kGridPrefix);
  }

  void Image() {
    r_.grid = "<Binary Data>";
    if (!sql_) return;
    if (bytes_.empty()) r_.sql = "0x";
    else Param(bytes_.ToString(), SqlParamType::kLongVarBinary);
  }

  void Xml() {
    if (CompressedEmptyEntry()) {
      Both("''");
      return;
    }
    std::string text = DecodeBinaryXml(bytes_);
    r_.grid = Compressed() ? text : Utf8Prefix(text, kGridPrefix);
    if (!sql_) return;
    // The decoder doubles every apostrophe it writes.
    r_.sql = SqlLiteral(UndoubledQuotes(text), IsAscii(text) ? LiteralKind::kEightBit : LiteralKind::kNational);
  }

  void Clr() {
    switch (col_.m_nUserTypeId) {
      case 128: r_.grid = "HierarchyID Data"; break;
      case 129: r_.grid = "Geometry Data"; break;
      case 130: r_.grid = "Geography Data"; break;
      default: r_.grid.clear(); break;
    }
    if (CompressedEmptyEntry()) {
      r_.grid = "/";
      r_.sql = "'/'";
      return;
    }
    if (!sql_) return;
    // An in-row value is cut to the declared length, while one stored elsewhere is written whole.
    // Either way it becomes a hex literal, with no parameter.
    ByteView b = InRow() ? Prefix(bytes_, Declared()) : bytes_;
    r_.sql = HexText(b);
  }

  void Variant() {
    std::string lit = bytes_.empty() ? std::string() : FormatSqlVariantLiteral(bytes_);
    r_.grid = lit;
    // When the formatter gives nothing, the grid stays empty but the INSERT still needs an
    // expression in that place.
    r_.sql = lit.empty() ? "''" : lit;
  }

  const StructColumn& col_;
  const StoredValue& v_;
  const ValueContext& ctx_;
  ByteView bytes_;
  bool grid_, sql_;
  ValueText r_;
};

}  // namespace

// Gathers what a conversion needs from the application state, so that Converter depends on the
// context alone.
ValueContext RowValueContext(const AppState& app, ValueStyle style, ValueOutput output) {
  ValueContext ctx;
  ctx.sql2005Plus = app.m_version.sql2005Plus;
  ctx.sql2008Plus = app.m_version.sql2008Plus;
  ctx.databaseCollationId = app.m_nDatabaseCollationId;
  ctx.style = style;
  ctx.output = output;
  return ctx;
}

ValueText ConvertValue(const StructColumn& column, const StoredValue& value, const ValueContext& ctx) {
  // Nulls are settled before the bytes are looked at, so the cases in Run need no null check of
  // their own.
  if (value.isNull) return NullValueText(column, ctx);
  return Converter(column, value, ctx).Run();
}

ValueText EmptyValueText(const StructColumn& column, const ValueContext& ctx) {
  // Takes the normal path with a default-made value, so the result is whatever the column type's
  // own case makes of it.
  return ConvertValue(column, StoredValue(), ctx);
}

ValueText NullValueText(const StructColumn& column, const ValueContext& ctx) {
  ValueText t;
  t.isNull = true;
  t.grid = ctx.style == ValueStyle::kCompressed ? "NULL" : " NULL";
  const char* filler = NotNullFiller(column.m_nSystemTypeId);
  // Bit 0 of the status marks a NOT NULL column. There a null int is written as 0, while a
  // nullable one is written as NULL. The filler is tested too because it is a null pointer for
  // unknown types, which then get NULL. The grid says NULL in either case.
  t.sql = (column.m_nColumnStatus & 1) && filler ? filler : "NULL";
  return t;
}

ValueText AbsentValueText(const StructColumn& column, const ValueContext& ctx) {
  // Only the grid text is changed below, so the INSERT text and isNull are those of an ordinary
  // null.
  ValueText t = NullValueText(column, ctx);
  switch (static_cast<SqlTypeId>(column.m_nSystemTypeId)) {
    case SqlTypeId::kVarChar: t.grid = ctx.style == ValueStyle::kSparse ? "" : "NULL"; break;
    case SqlTypeId::kVarBinary:
      t.grid = ctx.style == ValueStyle::kSparse ? "<VarBinaryData>" : "<NULL>";
      break;
    case SqlTypeId::kClr: t.grid = "0x"; break;
    default: break;
  }
  return t;
}

ValueText MissingSparseValueText(const StructColumn& column, const ValueContext& ctx) {
  ValueText t;
  t.isNull = true;
  // No filler is used here, unlike in NullValueText: SQL Server requires sparse columns to be
  // nullable.
  t.sql = "NULL";
  switch (static_cast<SqlTypeId>(column.m_nSystemTypeId)) {
    case SqlTypeId::kImage: case SqlTypeId::kVarBinary: case SqlTypeId::kBinary: case SqlTypeId::kClr: {
      // The binary types show their placeholder whatever the row holds.
      ValueContext gridOnly = ctx;
      // Works on a copy of the context and asks for the grid alone, since only that text is kept
      // and a parameter would be built for nothing.
      gridOnly.output = ValueOutput::kGrid;
      t.grid = ConvertValue(column, StoredValue(), gridOnly).grid;
      break;
    }
    default:
      t.grid = "NULL";
      break;
  }
  return t;
}

std::string FileStreamFileName(ByteView inRowValue) {
  auto type = inRowValue.U8(0);
  if (!type) return "";
  // The first byte decides where the 12 name bytes start: at 36 for type 3, at 1 for the others. A
  // value too short for them gives an empty name.
  auto name = inRowValue.Sub(*type == 3 ? 36 : 1, 12);
  if (!name) return "";
  char buf[40];
  // Ten of the twelve bytes are used, as two 32-bit numbers and one 16-bit number, little-endian.
  // Bytes 1D 00 00 00, 2A 00 00 00, 03 00 give 0000001d-0000002a-0003, which is 22 characters and
  // fits the buffer.
  std::snprintf(buf, sizeof buf, "%08x-%08x-%04x", static_cast<unsigned>(ReadLe(*name, 0, 4)),
                static_cast<unsigned>(ReadLe(*name, 4, 4)), static_cast<unsigned>(ReadLe(*name, 8, 2)));
  return buf;
}

}  // namespace mq
