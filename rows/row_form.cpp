#include "rows/row_form.h"

#include <algorithm>
#include <cctype>

#include "platform/group_batch_text.h"
#include "platform/sql_literal.h"
#include "rows/insert_statement.h"

namespace mq {

using namespace param_type;

namespace {

// Where an INSERT's value list starts: "insert into T ([a],[b]) values (" <list> ");";
// npos when it does not end the INSERT.
size_t ValueListStart(std::string_view insert) {
  using insert_text::kEnd, insert_text::kValueList;
  if (insert.size() < kEnd.size() || insert.substr(insert.size() - kEnd.size()) != kEnd) return std::string_view::npos;
  size_t at = std::string_view::npos;
  FindOutsideLiterals(insert, [&](size_t i) {
    if (insert[i] != ' ' || insert.compare(i, kValueList.size(), kValueList) != 0) return false;
    at = i + kValueList.size();
    return true;
  });
  return at <= insert.size() - kEnd.size() ? at : std::string_view::npos;
}

// Whether text is one quoted constant from `open` (the offset of its first quote) to
// its end; *body gets what stands between the quotes.
bool IsQuotedConstant(std::string_view text, size_t open, std::string_view* body) {
  if (text.size() < open + 2 || text[open] != '\'' || text.back() != '\'') return false;
  for (size_t i = open + 1; i + 1 < text.size(); ++i) {
    if (text[i] != '\'') continue;
    if (text[i + 1] != '\'') return false;  // the constant ends before the text does
    ++i;
  }
  *body = text.substr(open + 1, text.size() - open - 2);
  return true;
}

// The UTF-16 units of UTF-8 text (each byte that starts no character a unit of its own).
size_t Utf16Units(std::string_view utf8) {
  size_t units = 0;
  for (char c : utf8) {
    const auto b = static_cast<uint8_t>(c);
    units += (b & 0xC0) != 0x80;
    units += b >= 0xF0;
  }
  return units;
}

// The type a number constant has as a parameter that takes it whole (see the header);
// 0 when text is not one.
uint16_t NumberType(std::string_view text) {
  size_t i = text.empty() || text[0] != '-' ? 0 : 1;
  auto digits = [&] {
    size_t from = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return text.substr(from, i - from);
  };
  std::string_view whole = digits(), fraction;
  const bool point = i < text.size() && text[i] == '.';
  if (point) {
    ++i;
    fraction = digits();
  }
  if (whole.empty() && fraction.empty()) return 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return !digits().empty() && i == text.size() ? kFloat : 0;
  }
  if (i != text.size()) return 0;
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.size() + fraction.size() > 38) return 0;
  if (point) return Numeric(fraction.size());
  return whole.size() < 10 || (whole.size() == 10 && whole <= "2147483647") ? kInt : Numeric(0);
}

// The type of the parameter that takes a constant of a value list whole; 0 when the
// item is no such constant.
uint16_t ConstantType(std::string_view item) {
  std::string_view body;
  if (item.size() >= 2 && item[0] == 'N' && IsQuotedConstant(item, 1, &body))
    return body.size() <= kMaxShortTextChars || Utf16Units(body) <= kMaxShortTextChars ? kNVarChar : kNVarCharMax;
  if (IsQuotedConstant(item, 0, &body)) {
    if (std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return 0;
    return body.size() <= kMaxShortBinaryBytes ? kVarChar : kVarCharMax;
  }
  if (item.substr(0, 2) == "0x") {
    std::string_view hex = item.substr(2);
    for (char c : hex)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return 0;
    return (hex.size() + 1) / 2 <= kMaxShortBinaryBytes ? kVarBinary : kVarBinaryMax;
  }
  return NumberType(item);
}

// Whether a parameter of type `column` (its column's) takes a value whose own type is
// `own` (item: its constant) whole, so that the INSERT converts it to the column as it
// would the constant: a bigint an int, or a number without a point that fits; a
// numeric(38,s) a number whose scale is at most s and whose digits before the point fit
// 38-s; a float any number; the wider text and binary types the narrower ones.
bool Takes(uint16_t column, uint16_t own, std::string_view item) {
  if (column == own) return true;
  auto wholeDigits = [&] {
    std::string_view n = item.substr(item[0] == '-');
    n = n.substr(0, n.find('.'));
    n.remove_prefix(std::min(n.find_first_not_of('0'), n.size()));
    return n.size();
  };
  switch (KindOf(column)) {
    case kBigInt: {
      if (own == kInt) return true;
      if (own != Numeric(0) || item.find('.') != std::string_view::npos) return false;
      const size_t n = wholeDigits();
      if (n != 19) return n < 19;
      return item.substr(item.size() - 19) <= (item[0] == '-' ? "9223372036854775808" : "9223372036854775807");
    }
    case kNumeric:
      return (own == kInt || KindOf(own) == kNumeric) && ScaleOf(own) <= ScaleOf(column) &&
             wholeDigits() <= 38 - ScaleOf(column);
    case kFloat: return own == kInt || KindOf(own) == kNumeric;
    case kNVarChar: return own == kVarChar && item.size() - 2 <= kMaxShortTextChars;
    case kNVarCharMax: return own == kNVarChar || own == kVarChar || own == kVarCharMax;
    case kVarCharMax: return own == kVarChar;
    case kVarBinaryMax: return own == kVarBinary;
    default: return false;
  }
}

// Whether form holds the places of insert's values as its builder wrote them: the list
// after listAt, its values one after another, a comma between two, and ");" after it.
bool PlacesHold(std::string_view insert, const GroupRowForm& form) {
  if (form.listAt == 0 || form.values.empty() || insert.size() < form.listAt + 2 ||
      insert.substr(insert.size() - 2) != ");")
    return false;
  size_t next = form.listAt;
  for (const GroupRowForm::Value& v : form.values) {
    if (v.at != next || v.at + v.size > insert.size() - 2) return false;
    next = v.at + v.size + 1;
    if (next - 1 < insert.size() - 2 && insert[next - 1] != ',') return false;
  }
  return next - 1 == insert.size() - 2;
}

// Finds where an INSERT's value list starts and where each of its values lies: split at
// the commas outside literals and parentheses; false when there is no value list.
bool PlaceValues(std::string_view insert, GroupRowForm* form) {
  const size_t at = ValueListStart(insert);
  if (at == std::string_view::npos) return false;
  form->listAt = static_cast<uint32_t>(at);
  form->values.clear();
  const std::string_view list = insert.substr(at, insert.size() - 2 - at);
  form->values.reserve(static_cast<size_t>(std::count(list.begin(), list.end(), ',')) + 1);
  size_t start = 0;
  auto item = [&](size_t end) {
    GroupRowForm::Value v;
    v.at = static_cast<uint32_t>(at + start);
    v.size = static_cast<uint32_t>(end - start);
    form->values.push_back(v);
    start = end + 1;
  };
  int depth = 0;
  FindOutsideLiterals(list, [&](size_t i) {
    if (list[i] == '(') ++depth;
    if (list[i] == ')') --depth;
    if (list[i] == ',' && depth == 0) item(i);
    return false;
  });
  item(list.size());
  return true;
}

}  // namespace

bool ReadRowForm(std::string_view insert, const std::vector<SqlParam>& params, GroupRowForm* form) {
  if (!PlacesHold(insert, *form) && !PlaceValues(insert, form)) return false;
  // Each value's own type, and the bytes of the row's line in a group batch at its
  // longest: its procedure's number and its k at their widest, each NULL passed.
  size_t marker = 0, owned = 0;
  size_t units = RowLineUnits();
  for (GroupRowForm::Value& v : form->values) {
    const std::string_view text = insert.substr(v.at, v.size);
    v.param = -1;
    v.own = kNullValue;
    if (text == "?") {
      if (marker >= params.size()) return false;
      v.param = static_cast<int32_t>(marker);
      v.own = params[marker].IsText() ? kNVarChar : kVarBinary;
      units += 1 + ValueUnits(params[marker++]);
    } else if (text != "NULL") {
      v.own = ConstantType(text);
      if (v.own == kNullValue) return false;
      units += 1 + Utf16Units(text);
    } else {
      units += 1 + text.size();
    }
    owned += v.own != kNullValue;
  }
  if (marker != params.size() || owned > kMostTypedValues) return false;
  form->sentBytes = 2 * units;
  // Each value as its column's type takes it, else as its own constant's; a NULL of a
  // column with a type as a NULL of it, while the call stays within its parameters.
  size_t typed = 0;
  for (GroupRowForm::Value& v : form->values) {
    const bool byColumn = v.column != kNullValue &&
                          (v.own == kNullValue || Takes(v.column, v.own, insert.substr(v.at, v.size)));
    v.type = byColumn ? v.column : v.own;
    typed += v.type != kNullValue;
  }
  if (typed > kMostTypedValues)
    for (GroupRowForm::Value& v : form->values)
      if (v.own == kNullValue) v.type = kNullValue;
  return true;
}

}  // namespace mq
