// Rows of a table sent in groups: one request carries many rows, and the server still
// accepts or refuses each row on its own. What became of each row is read from what
// the server says of that row itself, never from counts of rows affected: servers
// differ in which ends of statements and procedures carry a count (under NOCOUNT none
// does), and the driver's per-row status of a parameter array follows those counts.
//
// What every row of a table repeats is said once per connection, so that the server
// compiles it once: the session's table of refused rows, and for each shape of a row's
// statements a temporary procedure. It runs the statements (IDENTITY_INSERT ON, the
// INSERT, OFF) through sp_executesql in the row's TRY, one level down, so that a refusal,
// a compile error of the INSERT included, is caught by the row's CATCH and ends only that
// row; the statements are one text whatever the row, each value of the value list a
// parameter (see below for its type), so the server compiles them once and keeps one
// plan:
//   create table #mq_refused(r int,n int,s int,t int,m nvarchar(4000))
//   create procedure #mq_row<N> @k int,@p1 <type>,@p3 <type> as
//   begin try exec sp_executesql N'<ON>
//   insert into T ([a],[b],[c]) values (@p1,NULL,@p3);
//   <OFF>',N'@p1 <type>,@p3 <type>',@p1,@p3 end try
//   begin catch insert #mq_refused values(@k,error_number(),error_severity(),error_state(),error_message()) end catch
// (each a request of its own). A NULL of a column the table gives no type goes in the
// statements, as the INSERT has it: a typed NULL would not go into every column an
// untyped one goes into. A row's shape is its statements around the value list, the
// types of its values and where its NULLs stand; a row with a NULL where a shape has a
// parameter goes by that shape
// once the shape's INSERT has stored a row (its parameter's type then goes into the
// column, so a NULL of it does), and a new shape takes such a shape's types where its row
// has a NULL, so that rows whose NULLs stand apart share shapes. A group is then one
// batch, one line per row k, the connection's rows numbered on from group to group (a
// row the table still holds when its delete failed is then never one of this group's):
//   set nocount on;delete #mq_refused
//   exec #mq_row<N> <k>,<value>,<value>
//   select r,n,s,t,m from #mq_refused order by r
// Each value is the constant the INSERT alone has, a "?" written as the driver writes a
// bound value: N'...' (UTF-16 unit for unit, platform/sql_literal.h), 0x... or NULL;
// each statement stands alone (autocommit). Neither the batch nor a procedure holds a
// text that differs per row, and none is run by EXEC(...).
// A group is bounded by its request's bytes as sent (GroupRequestBytes): each row's line
// in UTF-16 as written above, counted when the row is taken with its procedure's number
// and k at their widest and each NULL passed, the first and last lines, the batch's
// headers and its packets'.
//
// A value's parameter takes it whole, so that the INSERT converts it to its column as it
// would the constant. It has its column's type where the table gives one that takes the
// value whole (rows/value_text.h: bigint, float, numeric(38,<the column's scale>), the
// wider text and binary types), a NULL of that column going as a NULL of that type: a
// table's rows then share one shape however their numbers are written. Otherwise it has
// the type of its own constant: a number without a point is int (numeric(38,0) past
// int, as the server types such a constant), with a point numeric(38,<its scale>), with
// an exponent float; N'...' nvarchar(4000), or nvarchar(max) past 4000 units; '...'
// varchar(8000) (ASCII only: a parameter of a temporary procedure may have another
// collation than the database), or varchar(max) past 8000; 0x... varbinary(8000), or
// varbinary(max) past 8000 bytes; a "?" as the driver binds it (nvarchar(4000),
// varbinary(8000)). A row holding any other value (an expression, a text that is not
// ASCII between plain quotes) goes alone, as does a row of more typed values than the
// server's 2,100 parameters leave its procedure's sp_executesql call beside @k and the
// call's two texts. The row's INSERT is read once, when it is
// taken (CanGroupRow): where each value lies and what it is.
//
// Each row's outcome:
// - refused: its place is in the result set; the refusal is the record the driver gives
//   for the same error of a single INSERT (its SQLSTATE, number and prefixed message);
// - saved: the result set was read to its end, no error escaped a row's CATCH, and the
//   row is not in the result set;
// - not run: the session's table or the row's procedure could not be made, and the
//   batch was not sent (its error a lost connection when the connection was lost then).
//   Nothing in a reply proves that no row of a sent batch ran (the driver reads the
//   procedures' ends under NOCOUNT as the end of the reply once it has returned
//   anything before them, so no first result or message can say the batch started): a
//   batch that was sent is never sent again;
// - unknown: any other ending (an error that escaped a CATCH, one that ended the
//   session, a lost connection, a cancel): the row may or may not be on the server.
//   After a server's error the session's table is read again by a request of its own,
//   which also says the session is still there: the driver manager ends the reply at an
//   error that comes first (under NOCOUNT ON an error of any row does), so that the
//   refused rows' set is never offered; those rows are refused all the same.
// Servers older than 2005 have no TRY...CATCH: their rows go one per request. Values a
// group would not carry whole (long values, text holding U+0000 or a lone surrogate) are
// not grouped: bound to a row sent alone, they go as they are; nor is an INSERT whose
// value list does not end it.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "platform/odbc_calls.h"
#include "platform/odbc_connection.h"
#include "platform/sql_literal.h"
#include "platform/utf16_text.h"

namespace mq {

using namespace odbc_detail;

namespace {

// The first server version with TRY...CATCH (2005).
constexpr int kFirstTryCatchVersion = 9;

// The typed values a row shape's call passes: the server's parameters, less @k and the
// two texts of its sp_executesql call.
constexpr size_t kMostTypedValues = kGroupParams - 3;

const std::vector<SqlParam>& ParamsOf(const GroupedRow& row) {
  static const std::vector<SqlParam> kNone;
  return row.params ? *row.params : kNone;
}

// A parameter's type as a code: its kind in the low byte, a numeric's scale above.
constexpr uint16_t kNullValue = 0;  // a NULL the statements write
constexpr uint16_t kInt = 1, kBigInt = 2, kNumeric = 3, kFloat = 4, kVarChar = 5, kVarCharMax = 6, kNVarChar = 7,
                   kNVarCharMax = 8, kVarBinary = 9, kVarBinaryMax = 10;
constexpr uint16_t Numeric(size_t scale) { return static_cast<uint16_t>(kNumeric | scale << 8); }
constexpr uint16_t KindOf(uint16_t type) { return type & 0xFF; }

std::string TypeText(uint16_t type) {
  switch (KindOf(type)) {
    case kNullValue: return {};
    case kInt: return "int";
    case kBigInt: return "bigint";
    case kNumeric: return "numeric(38," + std::to_string(type >> 8) + ")";
    case kFloat: return "float";
    case kVarChar: return "varchar(8000)";
    case kVarCharMax: return "varchar(max)";
    case kNVarChar: return "nvarchar(4000)";
    case kNVarCharMax: return "nvarchar(max)";
    case kVarBinary: return "varbinary(8000)";
    case kVarBinaryMax: return "varbinary(max)";
  }
  return {};
}

// The code of a column's value type as RowSaveTexts gives it; 0 for one no group passes.
uint16_t TypeCode(std::string_view text) {
  for (uint16_t kind = kInt; kind <= kVarBinaryMax; ++kind)
    if (kind != kNumeric && TypeText(kind) == text) return kind;
  constexpr std::string_view kHead = "numeric(38,";
  if (text.substr(0, kHead.size()) != kHead || text.back() != ')') return 0;
  std::string_view scale = text.substr(kHead.size(), text.size() - kHead.size() - 1);
  if (scale.empty() || scale.size() > 2 || !std::all_of(scale.begin(), scale.end(), ::isdigit)) return 0;
  const int s = std::atoi(std::string(scale).c_str());
  return s <= 38 ? Numeric(static_cast<size_t>(s)) : 0;
}

// Appends a "?"'s value as the driver writes a bound value: N'...' or 0x... (scratch:
// a buffer kept between values).
void AppendValue(std::u16string& out, const SqlParam& p, std::u16string& scratch) {
  if (p.isNull) {
    out += u"NULL";
  } else if (p.IsText()) {
    scratch.resize(p.bytes.size() / 2);
    std::memcpy(scratch.data(), p.bytes.data(), scratch.size() * 2);
    AppendUnicodeLiteral(out, scratch);
  } else {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    size_t at = out.size();
    out.resize(at + 2 + 2 * p.bytes.size());
    out[at++] = u'0';
    out[at++] = u'x';
    for (char c : p.bytes) {
      out[at++] = kHex[static_cast<uint8_t>(c) >> 4];
      out[at++] = kHex[static_cast<uint8_t>(c) & 0xF];
    }
  }
}

// Appends n in decimal.
void AppendNumber(std::u16string& out, size_t n) {
  char16_t digits[20];
  size_t i = sizeof digits / sizeof digits[0];
  do {
    digits[--i] = static_cast<char16_t>(u'0' + n % 10);
    n /= 10;
  } while (n != 0);
  out.append(digits + i, digits + sizeof digits / sizeof digits[0]);
}

// Where an INSERT's value list starts: "insert into T ([a],[b]) values (" <list> ");";
// npos when it does not end the INSERT.
size_t ValueListStart(std::string_view insert) {
  constexpr std::string_view kValues = " values (", kEnd = ");";
  if (insert.size() < kEnd.size() || insert.substr(insert.size() - kEnd.size()) != kEnd) return std::string_view::npos;
  size_t at = std::string_view::npos;
  FindOutsideLiterals(insert, [&](size_t i) {
    if (insert[i] != ' ' || insert.compare(i, kValues.size(), kValues) != 0) return false;
    at = i + kValues.size();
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
      return (own == kInt || KindOf(own) == kNumeric) && (own >> 8) <= (column >> 8) &&
             wholeDigits() <= 38 - static_cast<size_t>(column >> 8);
    case kFloat: return own == kInt || KindOf(own) == kNumeric;
    case kNVarChar: return own == kVarChar && item.size() - 2 <= kMaxShortTextChars;
    case kNVarCharMax: return own == kNVarChar || own == kVarChar || own == kVarCharMax;
    case kVarCharMax: return own == kVarChar;
    case kVarBinaryMax: return own == kVarBinary;
    default: return false;
  }
}

// Moves *i past the bracketed name at text[*i] ("]]" inside stands for "]"); false when
// none stands there.
bool SkipBracketed(std::string_view text, size_t* i) {
  if (*i >= text.size() || text[*i] != '[') return false;
  for (size_t j = *i + 1; j < text.size(); ++j) {
    if (text[j] != ']') continue;
    if (j + 1 < text.size() && text[j + 1] == ']') {
      ++j;
      continue;
    }
    *i = j + 1;
    return true;
  }
  return false;
}

// The bracketed names of an INSERT head's column list ("insert into [s].[T] ([a],[b])
// values ("); empty when the head is not one.
std::vector<std::string_view> ColumnNames(std::string_view head) {
  constexpr std::string_view kInto = "insert into ", kTail = ") values (";
  if (head.substr(0, kInto.size()) != kInto) return {};
  size_t i = kInto.size();
  do {
    if (!SkipBracketed(head, &i)) return {};
  } while (i < head.size() && head[i] == '.' && ++i);
  if (head.compare(i, 2, " (") != 0) return {};
  i += 2;
  std::vector<std::string_view> names;
  for (;;) {
    const size_t start = i;
    if (!SkipBracketed(head, &i)) return {};
    names.push_back(head.substr(start, i - start));
    if (i >= head.size() || head[i] != ',') break;
    ++i;
  }
  if (head.substr(i) != kTail) return {};
  return names;
}

// A group batch's first and last lines, and the start of each row's line.
constexpr std::u16string_view kBatchHead = u"set nocount on;delete #mq_refused\n";
constexpr std::u16string_view kBatchTail = u"select r,n,s,t,m from #mq_refused order by r";
constexpr std::u16string_view kRowCall = u"exec #mq_row";

constexpr std::string_view kRefusedTable = "create table #mq_refused(r int,n int,s int,t int,m nvarchar(4000))";

// The procedure of a row shape (see the header): before and after its value list, and
// types, one per value, 0 for a NULL the statements write.
std::u16string ProcedureText(int number, std::string_view before, std::string_view after,
                             const std::vector<uint16_t>& types) {
  std::string declared, passed, list;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) list += ',';
    if (types[i] == kNullValue) {
      list += "NULL";
      continue;
    }
    const std::string name = "@p" + std::to_string(i + 1);
    list += name;
    declared += "," + name + " " + TypeText(types[i]);
    passed += "," + name;
  }
  std::u16string text =
      Utf16Of("create procedure #mq_row" + std::to_string(number) + " @k int" + declared + " as\nbegin try exec sp_executesql ");
  AppendUnicodeLiteral(text, Utf16Of(std::string(before) + list + std::string(after)));
  if (!declared.empty()) {
    text.push_back(u',');
    AppendUnicodeLiteral(text, Utf16Of(declared.substr(1)));
  }
  text += Utf16Of(passed +
                  " end try\nbegin catch insert #mq_refused "
                  "values(@k,error_number(),error_severity(),error_state(),error_message()) end catch");
  return text;
}

// The SQLSTATE the driver gives a server error of this number (FreeTDS 1.3's table for
// SQL Server in its ODBC 3 form, as far as a row's INSERT can meet it); "42000" for
// the others.
const char* SqlStateOfServerError(int64_t number) {
  struct Entry {
    int64_t number;
    const char* state;
  };
  static constexpr Entry kStates[] = {
      {109, "21S01"}, {110, "21S01"}, {168, "HY019"}, {206, "22018"}, {207, "42S22"}, {208, "42S02"},
      {210, "22007"}, {213, "21S01"}, {220, "HY019"}, {232, "HY019"}, {233, "23000"}, {234, "HY019"},
      {235, "22018"}, {236, "HY019"}, {238, "HY019"}, {241, "22007"}, {242, "22007"}, {244, "HY019"},
      {245, "22018"}, {246, "HY019"}, {247, "22018"}, {248, "HY019"}, {249, "22018"}, {256, "22018"},
      {257, "22018"}, {273, "23000"}, {295, "22007"}, {296, "22007"}, {298, "22007"}, {305, "22018"},
      {409, "22018"}, {515, "23000"}, {517, "22007"}, {518, "22018"}, {519, "HY019"}, {520, "HY019"},
      {521, "HY019"}, {522, "HY019"}, {523, "HY019"}, {524, "HY019"}, {529, "22018"}, {530, "23000"},
      {535, "22007"}, {542, "22007"}, {544, "23000"}, {547, "23000"}, {550, "23000"}, {1007, "HY019"},
      {1505, "23000"}, {1508, "23000"}, {1911, "42S22"}, {2601, "23000"}, {2615, "23000"}, {2626, "23000"},
      {2627, "23000"}, {3604, "23000"}, {3605, "23000"}, {3606, "HY019"}, {3607, "22012"}, {3725, "23000"},
      {3726, "23000"}, {4415, "23000"}, {4712, "23000"}, {4924, "42S22"}, {4926, "42S22"}, {8115, "HY019"},
      {8134, "22012"}, {8152, "22001"},
  };

  for (const Entry& e : kStates)
    if (e.number == number) return e.state;
  return "42000";
}

// A record that says the request did not end as the server's reply: the connection is
// gone, or the request was cancelled or timed out.
bool EndedBeforeTheReply(const Diagnostic& d) {
  return d.sqlState.rfind("08", 0) == 0 || d.sqlState == "HY008" || d.sqlState == "HYT00" || d.sqlState == "HY000";
}

constexpr const char* kLostWhileMade = "The connection ended before the rows were sent";

// Whether the driver says the connection is gone, or cannot say it is not.
bool ConnectionDead(SQLHDBC dbc) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  return !Succeeded(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) || dead != SQL_CD_FALSE;
}

struct RefusedRow {
  int64_t row = 0, number = 0;
  std::string message;
};

constexpr size_t Digits(size_t n) { return n < 10 ? 1 : 1 + Digits(n / 10); }

// The UTF-16 units of a "?"'s value as AppendValue writes it.
size_t ValueUnits(const SqlParam& p) {
  if (p.isNull) return 4;
  return p.IsText() ? 3 + LiteralBodyUnits(p.bytes) : 2 + 2 * p.bytes.size();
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

// Reads where an INSERT's values lie (unless placed: form holds them, PlacesHold) and
// what each is, and the bytes of the row's line in a group batch at its longest: its
// procedure's number and its place at their widest, each NULL passed; false when the row
// cannot be grouped (a value no parameter takes whole, markers and params out of step).
bool ReadRowForm(std::string_view insert, const std::vector<SqlParam>& params, GroupRowForm* form, bool placed) {
  if (!placed && !PlaceValues(insert, form)) return false;
  size_t marker = 0;
  size_t units = kRowCall.size() + Digits(INT_MAX) + 1 + Digits(INT_MAX) + 1;
  for (GroupRowForm::Value& v : form->values) {
    const std::string_view text = insert.substr(v.at, v.size);
    v.param = -1;
    v.type = kNullValue;
    if (text == "?") {
      if (marker >= params.size()) return false;
      v.param = static_cast<int32_t>(marker);
      v.type = params[marker].IsText() ? kNVarChar : kVarBinary;
      units += 1 + ValueUnits(params[marker++]);
    } else if (text != "NULL") {
      v.type = ConstantType(text);
      if (v.type == kNullValue) return false;
      units += 1 + Utf16Units(text);
    } else {
      units += 1 + text.size();
    }
  }
  if (marker != params.size()) return false;
  form->sentBytes = 2 * units;
  return true;
}

}  // namespace

bool OdbcConnection::CanGroupRow(const std::string& insert, const std::vector<SqlParam>& params,
                                 GroupRowForm* form) const {
  if (serverVersion_ < kFirstTryCatchVersion || refusedTable_ < 0) return false;
  for (const SqlParam& p : params) {
    if (p.isNull) continue;
    SQLSMALLINT type = SqlTypeOf(p);
    if (type != SQL_WVARCHAR && type != SQL_VARBINARY) return false;
    if (p.IsText() && HoldsUnitApart(p.bytes)) return false;
  }
  if (form == nullptr || !ReadRowForm(insert, params, form, PlacesHold(insert, *form))) return false;
  size_t typed = 0;
  for (const GroupRowForm::Value& v : form->values) typed += v.type != kNullValue;
  return typed <= kMostTypedValues && params.size() + 1 <= kGroupParams;
}

size_t OdbcConnection::GroupRequestBytes(size_t rowBytes) const {
  // The batch's text after its headers (22 bytes: their length, and the transaction's
  // header), carried in packets of an 8-byte header each.
  constexpr size_t kAllHeaders = 22, kPacketHeader = 8;
  const size_t message = kAllHeaders + 2 * (kBatchHead.size() + kBatchTail.size()) + rowBytes;
  const size_t carried = packetBytes_ - kPacketHeader;
  return message + kPacketHeader * ((message + carried - 1) / carried);
}

// Reads the refused rows' result set to its end; false when it did not come whole.
static bool ReadRefusedRows(SQLHSTMT stmt, std::vector<RefusedRow>* refused, std::vector<Diagnostic>* records) {
  for (;;) {
    SQLRETURN rc = SQLFetch(stmt);
    if (rc == SQL_NO_DATA) return true;
    if (!Succeeded(rc)) {
      std::vector<Diagnostic> d = DiagnosticsOf(SQL_HANDLE_STMT, stmt);
      records->insert(records->end(), d.begin(), d.end());
      return false;
    }
    RefusedRow r;
    SQLINTEGER row = 0, number = 0;
    SQLLEN indicator = 0;
    if (!Succeeded(SQLGetData(stmt, 1, SQL_C_SLONG, &row, 0, &indicator)) || indicator == SQL_NULL_DATA) return false;
    if (!Succeeded(SQLGetData(stmt, 2, SQL_C_SLONG, &number, 0, &indicator))) return false;
    r.row = row;
    r.number = indicator == SQL_NULL_DATA ? 0 : number;
    // The message, in pieces: each call gives what follows the last one.
    std::vector<SQLWCHAR> wide, piece(2048);
    for (;;) {
      SQLLEN length = 0;
      SQLRETURN got = SQLGetData(stmt, 5, SQL_C_WCHAR, piece.data(), static_cast<SQLLEN>(piece.size() * 2), &length);
      if (!Succeeded(got) || length == SQL_NULL_DATA) break;
      size_t units = length == SQL_NO_TOTAL || length < 0 ? piece.size() - 1
                                                          : std::min(static_cast<size_t>(length) / 2, piece.size() - 1);
      wide.insert(wide.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(units));
      if (got == SQL_SUCCESS) break;
    }
    r.message = Utf8Of(wide.data(), wide.size());
    refused->push_back(std::move(r));
  }
}

// Reads the session's table of refused rows by a request of its own; false when its
// set did not come whole.
static bool ReadRefusedTable(SQLHSTMT stmt, std::vector<RefusedRow>* refused) {
  std::vector<Diagnostic> records;
  std::u16string text(kBatchTail);
  bool read = false;
  for (SQLRETURN more = SQLExecDirectW(stmt, Wide(text), static_cast<SQLINTEGER>(text.size())); more != SQL_NO_DATA;
       more = SQLMoreResults(stmt)) {
    SQLSMALLINT columns = 0;
    if (!Succeeded(more)) break;
    if (!read && Succeeded(SQLNumResultCols(stmt, &columns)) && columns == 5) read = ReadRefusedRows(stmt, refused, &records);
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  return read;
}

OdbcConnection::RowShapes& OdbcConnection::ShapesOf(std::string_view on, std::string_view head, std::string_view off,
                                                    const std::vector<ColumnValueType>* valueTypes) {
  // Rows of one table come one after another: the last rows' shapes, without a look-up.
  const size_t size = on.size() + head.size() + off.size() + 2;
  if (lastShapes_ != nullptr && lastKey_.size() == size && lastKey_.compare(0, on.size(), on) == 0 &&
      lastKey_.compare(on.size() + 1, head.size(), head) == 0 &&
      lastKey_.compare(on.size() + head.size() + 2, off.size(), off) == 0)
    return *lastShapes_;
  std::string key;
  key.reserve(size);
  key.append(on).append(1, '\0').append(head).append(1, '\0').append(off);
  auto [it, made] = rowShapes_.try_emplace(key);
  if (made && valueTypes != nullptr) {
    for (std::string_view name : ColumnNames(head)) {
      auto column = std::find_if(valueTypes->begin(), valueTypes->end(),
                                 [&](const ColumnValueType& c) { return c.column == name; });
      it->second.columns.push_back(column == valueTypes->end() ? 0 : TypeCode(column->type));
    }
  }
  lastKey_ = std::move(key);
  lastShapes_ = &it->second;
  return it->second;
}

int OdbcConnection::RowProcedure(RowShapes& set, std::vector<uint16_t>* types,
                                 const std::function<bool(int, const std::vector<uint16_t>&)>& make) {
  if (refusedTable_ == 0) {
    std::u16string text = Utf16Of(kRefusedTable);
    refusedTable_ = RunToEnd(SQLExecDirectW(stmt_, Wide(text), static_cast<SQLINTEGER>(text.size()))).ok() ? 1 : -1;
  }
  if (refusedTable_ < 0) return 0;
  std::vector<RowShape>& shapes = set.shapes;
  auto stored = [&](const RowShape& shape) {
    return shape.number > 0 && static_cast<size_t>(shape.number) < storedBy_.size() && storedBy_[static_cast<size_t>(shape.number)];
  };
  auto takes = [&](const RowShape& shape) {
    if (shape.types.size() != types->size()) return false;
    for (size_t i = 0; i < types->size(); ++i)
      if (shape.types[i] != (*types)[i] && !((*types)[i] == kNullValue && stored(shape))) return false;
    return true;
  };
  for (const RowShape& shape : shapes)
    if (takes(shape)) {
      *types = shape.types;
      return shape.number;
    }
  size_t typed = static_cast<size_t>(std::count_if(types->begin(), types->end(), [](uint16_t t) { return t != kNullValue; }));
  for (const RowShape& shape : shapes)
    if (stored(shape) && shape.types.size() == types->size())
      for (size_t i = 0; i < types->size() && typed < kMostTypedValues; ++i)
        if ((*types)[i] == kNullValue && shape.types[i] != kNullValue) {
          (*types)[i] = shape.types[i];
          ++typed;
        }
  if (storedBy_.empty()) storedBy_.push_back(false);  // numbers start at 1
  RowShape shape{*types, static_cast<int>(storedBy_.size())};
  storedBy_.push_back(false);
  // A shape the server would not take is not tried again: its rows go alone.
  if (!make(shape.number, shape.types)) shape.number = 0;
  shapes.push_back(shape);
  return shape.number;
}

void OdbcConnection::SendRowGroup(const std::vector<GroupedRow>& rows, std::vector<GroupedRowOutcome>* outcomes) {
  outcomes->assign(rows.size(), GroupedRowOutcome());
  // Every row comes with the form CanGroupRow read of it; a group holding one without is not run.
  if (stmt_ == nullptr || rows.empty() ||
      std::any_of(rows.begin(), rows.end(), [](const GroupedRow& row) { return row.form == nullptr; }))
    return;
  Busy busy(*this);
  std::vector<int> procedures;
  std::u16string batch(kBatchHead), units;
  size_t about = batch.size() + kBatchTail.size();
  for (const GroupedRow& row : rows) about += row.form->sentBytes / 2;
  batch.reserve(about);
  std::vector<uint16_t> types;
  // The rows' numbers: on from the last group's, from 1 again where they would pass @k's int.
  if (lastRow_ > INT_MAX - rows.size()) lastRow_ = 0;
  const size_t first = lastRow_ + 1;
  lastRow_ += rows.size();
  for (size_t k = 0; k < rows.size(); ++k) {
    const GroupedRow& row = rows[k];
    const std::vector<SqlParam>& params = ParamsOf(row);
    const GroupRowForm* form = row.form;
    const std::string_view head = row.insert.substr(0, form->listAt);
    RowShapes& set = ShapesOf(row.identityOn, head, row.identityOff, row.valueTypes);
    // Each value as its column's type takes it, else as its own constant's; a NULL of a
    // column with a type as a NULL of it, while the call stays within its parameters.
    types.clear();
    size_t typed = 0;
    for (size_t i = 0; i < form->values.size(); ++i) {
      const GroupRowForm::Value& v = form->values[i];
      const uint16_t column = i < set.columns.size() ? set.columns[i] : 0;
      const bool byColumn = column != 0 && (v.type == kNullValue || Takes(column, v.type, row.insert.substr(v.at, v.size)));
      types.push_back(byColumn ? column : v.type);
      typed += types.back() != kNullValue;
    }
    if (typed > kMostTypedValues)
      for (size_t i = 0; i < types.size(); ++i)
        if (form->values[i].type == kNullValue) types[i] = kNullValue;
    const int number = RowProcedure(set, &types, [&](int n, const std::vector<uint16_t>& declared) {
      std::string before(row.identityOn), after(");");
      if (!before.empty()) before.push_back('\n');
      before.append(head);
      if (!row.identityOff.empty()) after.append("\n").append(row.identityOff);
      std::u16string text = ProcedureText(n, before, after, declared);
      return RunToEnd(SQLExecDirectW(stmt_, Wide(text), static_cast<SQLINTEGER>(text.size()))).ok();
    });
    if (number == 0) {
      // Not run. A connection lost while it was made says so: its rows cannot go alone.
      if (ConnectionDead(dbc_))
        for (GroupedRowOutcome& o : *outcomes) o.error = Status::ServerError({{"08S01", 0, kLostWhileMade}});
      return;
    }
    procedures.push_back(number);
    batch += kRowCall;
    AppendNumber(batch, static_cast<size_t>(number));
    batch.push_back(u' ');
    AppendNumber(batch, first + k);
    for (size_t i = 0; i < types.size(); ++i) {
      if (types[i] == kNullValue) continue;
      const GroupRowForm::Value& v = form->values[i];
      batch.push_back(u',');
      if (v.type == kNullValue) batch += u"NULL";  // a NULL its shape takes as a parameter
      else if (v.param >= 0) AppendValue(batch, params[static_cast<size_t>(v.param)], units);
      else AppendUtf16(batch, row.insert.substr(v.at, v.size));
    }
    batch.push_back(u'\n');
  }
  batch += kBatchTail;
  std::vector<Diagnostic> records;
  std::vector<RefusedRow> refused;
  bool whole = false;
  // Every result is read: the counts and ends the server sends (they differ between
  // servers and options) are passed over; the refused rows are the set of five columns.
  // A set that stands behind an error is passed over: after a server's error the table
  // is read again (below).
  SQLRETURN rc = SQLExecDirectW(stmt_, Wide(batch), static_cast<SQLINTEGER>(batch.size()));
  for (SQLRETURN more = rc; more != SQL_NO_DATA;) {
    if (more == SQL_ERROR || more == SQL_SUCCESS_WITH_INFO) {
      std::vector<Diagnostic> d = DiagnosticsOf(SQL_HANDLE_STMT, stmt_);
      records.insert(records.end(), d.begin(), d.end());
      if (more == SQL_ERROR && (d.empty() || std::any_of(d.begin(), d.end(), EndedBeforeTheReply))) break;
    } else if (!Succeeded(more)) {
      break;
    }
    SQLSMALLINT columns = 0;
    if (!whole && Succeeded(more) && Succeeded(SQLNumResultCols(stmt_, &columns)) && columns == 5)
      whole = ReadRefusedRows(stmt_, &refused, &records);
    more = SQLMoreResults(stmt_);
  }
  SQLFreeStmt(stmt_, SQL_CLOSE);

  // A record of the server's own error (not a message, not the driver's).
  const bool serverError = std::any_of(records.begin(), records.end(), [](const Diagnostic& d) {
    return d.nativeError != 0 && d.sqlState.rfind("01", 0) != 0;
  });
  if (whole && !serverError) {
    for (GroupedRowOutcome& o : *outcomes) o.kind = GroupedRowOutcome::Kind::kSaved;
  } else {
    bool dead = ConnectionDead(dbc_);
    if (!dead && serverError) {
      // An error the CATCH did not take may have ended the session (class 20 or more):
      // reading the session's table again says whether it is still there (a server that
      // is, answers it) and what it holds, the refused rows whatever the reply offered.
      std::vector<RefusedRow> again;
      if (ReadRefusedTable(stmt_, &again)) {
        refused = std::move(again);
        whole = true;
      } else {
        dead = true;
      }
    }
    if (dead)
      records.push_back({"08S01", 0, "The connection ended before the outcome of the rows was known"});
    else if (records.empty())
      records.push_back({"HY000", 0, "The reply ended before the outcome of the rows was known"});
    Status error = Status::ServerError(std::move(records));
    for (GroupedRowOutcome& o : *outcomes) {
      o.kind = GroupedRowOutcome::Kind::kUnknown;
      o.error = error;
    }
    if (!whole) return;
  }
  // The rows the server refused are known whatever else happened.
  for (const RefusedRow& r : refused) {
    // A row of another group (its table's delete failed) is none of these.
    if (r.row < static_cast<int64_t>(first) || static_cast<size_t>(r.row) >= first + rows.size()) continue;
    GroupedRowOutcome& o = (*outcomes)[static_cast<size_t>(r.row) - first];
    o.kind = GroupedRowOutcome::Kind::kRefused;
    o.error = Status::ServerError({{SqlStateOfServerError(r.number), r.number, "[FreeTDS][SQL Server]" + r.message}});
  }
  // What a shape's INSERT stored, its types go into their columns.
  for (size_t k = 0; k < rows.size(); ++k)
    if ((*outcomes)[k].kind == GroupedRowOutcome::Kind::kSaved) storedBy_[static_cast<size_t>(procedures[k])] = true;
}

}  // namespace mq
