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
// parameter of the type the value has (a "?" as the driver binds it: nvarchar(4000),
// varbinary(8000)), so the server compiles them once and keeps one plan:
//   create table #mq_refused(r int,n int,s int,t int,m nvarchar(4000))
//   create procedure #mq_row<N> @k int,@p1 <type>,@p3 <type> as
//   begin try exec sp_executesql N'<ON>
//   insert into T ([a],[b],[c]) values (@p1,NULL,@p3);
//   <OFF>',N'@p1 <type>,@p3 <type>',@p1,@p3 end try
//   begin catch insert #mq_refused values(@k,error_number(),error_severity(),error_state(),error_message()) end catch
// (each a request of its own). A NULL of the value list stays in the statements, as the
// INSERT has it: a typed NULL would not go into every column an untyped one goes into. A
// row's shape is its statements around the value list, the types of its values and where
// its NULLs stand; a row with a NULL where a shape has a parameter goes by that shape
// once the shape's INSERT has stored a row (its parameter's type then goes into the
// column, so a NULL of it does), and a new shape takes such a shape's types where its row
// has a NULL, so that rows whose NULLs stand apart share shapes. A group is then one
// batch, one line per row k from 1:
//   set nocount on;delete #mq_refused
//   exec #mq_row<N> <k>,<value>,<value>
//   select r,n,s,t,m from #mq_refused order by r
// Each value is the constant the INSERT alone has, a "?" written as the driver writes a
// bound value: N'...' (UTF-16 unit for unit, platform/sql_literal.h), 0x... or NULL;
// each statement stands alone (autocommit). Neither the batch nor a procedure holds a
// text that differs per row, and none is run by EXEC(...).
//
// A value's parameter takes it whole and as the INSERT's constant would go: a number
// without a point is int (numeric(38,0) past int, as the server types such a constant),
// with a point numeric(38,<its scale>), with an exponent float; N'...' nvarchar(4000),
// or nvarchar(max) past 4000 units; '...' varchar(8000) (ASCII only: a parameter of a
// temporary procedure may have another collation than the database), or varchar(max)
// past 8000; 0x... varbinary(8000), or varbinary(max) past 8000 bytes. A row holding any
// other value (an expression, a text that is not ASCII between plain quotes) goes alone.
//
// Each row's outcome:
// - refused: its place is in the result set; the refusal is the record the driver gives
//   for the same error of a single INSERT (its SQLSTATE, number and prefixed message);
// - saved: the result set was read to its end, no error escaped a row's CATCH, and the
//   row is not in the result set;
// - not run: the session's table or the row's procedure could not be made, and the
//   batch was not sent. Nothing in a reply proves that no row of a sent batch ran (the
//   driver reads the procedures' ends under NOCOUNT as the end of the reply once it has
//   returned anything before them, so no first result or message can say the batch
//   started): a batch that was sent is never sent again;
// - unknown: any other ending (an error that escaped a CATCH, one that ended the
//   session, a lost connection, a cancel): the row may or may not be on the server.
// Servers older than 2005 have no TRY...CATCH: their rows go one per request. Values a
// group would not carry whole (long values, text holding U+0000 or a lone surrogate) are
// not grouped: bound to a row sent alone, they go as they are; nor is an INSERT whose
// value list does not end it.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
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

const std::vector<SqlParam>& ParamsOf(const GroupedRow& row) {
  static const std::vector<SqlParam> kNone;
  return row.params ? *row.params : kNone;
}

void AppendValue(std::u16string& out, const SqlParam& p) {
  if (p.isNull) {
    out += u"NULL";
  } else if (p.IsText()) {
    AppendUnicodeLiteral(out, UnitsOf(p.bytes));
  } else {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += u"0x";
    for (char c : p.bytes) {
      out.push_back(static_cast<char16_t>(kHex[static_cast<uint8_t>(c) >> 4]));
      out.push_back(static_cast<char16_t>(kHex[static_cast<uint8_t>(c) & 0xF]));
    }
  }
}

// Where an INSERT's value list lies: "insert into T ([a],[b]) values (" <list> ");".
bool SplitInsert(std::string_view insert, std::string_view* head, std::string_view* values) {
  constexpr std::string_view kValues = " values (", kEnd = ");";
  if (insert.size() < kEnd.size() || insert.substr(insert.size() - kEnd.size()) != kEnd) return false;
  size_t at = std::string_view::npos;
  FindOutsideLiterals(insert, [&](size_t i) {
    if (insert[i] != ' ' || insert.compare(i, kValues.size(), kValues) != 0) return false;
    at = i + kValues.size();
    return true;
  });
  if (at == std::string_view::npos || at > insert.size() - kEnd.size()) return false;
  *head = insert.substr(0, at);
  *values = insert.substr(at, insert.size() - kEnd.size() - at);
  return true;
}

// The items of a value list: split at its commas outside literals and parentheses.
std::vector<std::string_view> ListItems(std::string_view list) {
  std::vector<std::string_view> items;
  size_t start = 0;
  int depth = 0;
  FindOutsideLiterals(list, [&](size_t i) {
    if (list[i] == '(') ++depth;
    if (list[i] == ')') --depth;
    if (list[i] == ',' && depth == 0) {
      items.push_back(list.substr(start, i - start));
      start = i + 1;
    }
    return false;
  });
  items.push_back(list.substr(start));
  return items;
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

// The type a number constant has as a parameter that takes it whole (see the header);
// empty when text is not one.
std::string NumberType(std::string_view text) {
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
  if (whole.empty() && fraction.empty()) return {};
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    return !digits().empty() && i == text.size() ? "float" : "";
  }
  if (i != text.size()) return {};
  whole.remove_prefix(std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.size() + fraction.size() > 38) return {};
  if (point) return "numeric(38," + std::to_string(fraction.size()) + ")";
  return whole.size() < 10 || (whole.size() == 10 && whole <= "2147483647") ? "int" : "numeric(38,0)";
}

// The type of the parameter that takes a constant of a value list whole; empty when the
// item is no such constant.
std::string ConstantType(std::string_view item) {
  std::string_view body;
  if (item.size() >= 2 && item[0] == 'N' && IsQuotedConstant(item, 1, &body))
    return body.size() <= kMaxShortTextChars || Utf16Of(body).size() <= kMaxShortTextChars ? "nvarchar(4000)"
                                                                                         : "nvarchar(max)";
  if (IsQuotedConstant(item, 0, &body)) {
    if (std::any_of(body.begin(), body.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) return {};
    return body.size() <= kMaxShortBinaryBytes ? "varchar(8000)" : "varchar(max)";
  }
  if (item.substr(0, 2) == "0x") {
    std::string_view hex = item.substr(2);
    for (char c : hex)
      if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    return (hex.size() + 1) / 2 <= kMaxShortBinaryBytes ? "varbinary(8000)" : "varbinary(max)";
  }
  return NumberType(item);
}

// A value of a row as its group passes it: the type of its parameter and the constant
// the batch gives it; no type for a NULL, which the procedures write.
struct RowValue {
  std::string type;
  std::u16string constant;
};

// A row's statements around its value list, and its values; false when the row cannot
// be grouped.
struct RowParts {
  std::string before, after;
  std::vector<RowValue> values;
};

// Without constants, only the values' types are found (whether the row can be grouped).
bool SplitRow(std::string_view identityOn, std::string_view insert, std::string_view identityOff,
              const std::vector<SqlParam>& params, bool constants, RowParts* out) {
  std::string_view head, list;
  if (!SplitInsert(insert, &head, &list)) return false;
  if (constants) {
    out->before.clear();
    if (!identityOn.empty()) out->before.append(identityOn).push_back('\n');
    out->before.append(head);
    out->after.assign(");");
    if (!identityOff.empty()) out->after.append("\n").append(identityOff);
  }
  out->values.clear();
  size_t marker = 0;
  for (std::string_view item : ListItems(list)) {
    RowValue v;
    if (item == "?") {
      if (marker >= params.size()) return false;
      const SqlParam& p = params[marker++];
      v.type = p.IsText() ? "nvarchar(4000)" : "varbinary(8000)";
      if (constants) AppendValue(v.constant, p);
    } else if (item != "NULL") {
      v.type = ConstantType(item);
      if (v.type.empty()) return false;
      if (constants) v.constant = Utf16Of(item);
    }
    out->values.push_back(std::move(v));
  }
  return marker == params.size();
}

constexpr std::string_view kRefusedTable = "create table #mq_refused(r int,n int,s int,t int,m nvarchar(4000))";

// The procedure of a row shape (see the header): types, one per value, empty for a NULL
// the statements write.
std::u16string ProcedureText(int number, const RowParts& row, const std::vector<std::string>& types) {
  std::string declared, passed, list;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) list += ',';
    if (types[i].empty()) {
      list += "NULL";
      continue;
    }
    const std::string name = "@p" + std::to_string(i + 1);
    list += name;
    declared += "," + name + " " + types[i];
    passed += "," + name;
  }
  std::u16string text =
      Utf16Of("create procedure #mq_row" + std::to_string(number) + " @k int" + declared + " as\nbegin try exec sp_executesql ");
  AppendUnicodeLiteral(text, Utf16Of(row.before + list + row.after));
  if (!declared.empty()) {
    text.push_back(u',');
    AppendUnicodeLiteral(text, Utf16Of(declared.substr(1)));
  }
  text += Utf16Of(passed +
                  " end try\nbegin catch insert #mq_refused "
                  "values(@k,error_number(),error_severity(),error_state(),error_message()) end catch");
  return text;
}

std::u16string GroupBatch(const std::vector<RowParts>& rows, const std::vector<int>& procedures) {
  std::u16string batch = u"set nocount on;delete #mq_refused\n";
  for (size_t k = 0; k < rows.size(); ++k) {
    batch += Utf16Of("exec #mq_row" + std::to_string(procedures[k]) + " " + std::to_string(k + 1));
    for (const RowValue& v : rows[k].values) {
      if (v.type.empty()) continue;
      batch.push_back(u',');
      batch += v.constant;
    }
    batch.push_back(u'\n');
  }
  batch += u"select r,n,s,t,m from #mq_refused order by r";
  return batch;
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

struct RefusedRow {
  int64_t row = 0, number = 0;
  std::string message;
};

}  // namespace

bool OdbcConnection::CanGroupRow(const std::string& insert, const std::vector<SqlParam>& params) const {
  if (serverVersion_ < kFirstTryCatchVersion || refusedTable_ < 0) return false;
  for (const SqlParam& p : params) {
    if (p.isNull) continue;
    SQLSMALLINT type = SqlTypeOf(p);
    if (type != SQL_WVARCHAR && type != SQL_VARBINARY) return false;
    if (p.IsText() && HoldsUnitApart(p.bytes)) return false;
  }
  RowParts parts;
  if (!SplitRow({}, insert, {}, params, false, &parts)) return false;
  // A procedure takes at most as many parameters as a call: the row's values and its place.
  size_t typed = 1;
  for (const RowValue& v : parts.values) typed += !v.type.empty();
  return typed <= kGroupParams && params.size() + 1 <= kGroupParams;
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

int OdbcConnection::RowProcedure(const std::string& around, std::vector<std::string>* types,
                                 const std::function<bool(int, const std::vector<std::string>&)>& make) {
  if (refusedTable_ == 0) {
    std::u16string text = Utf16Of(kRefusedTable);
    refusedTable_ = RunToEnd(SQLExecDirectW(stmt_, Wide(text), static_cast<SQLINTEGER>(text.size()))).ok() ? 1 : -1;
  }
  if (refusedTable_ < 0) return 0;
  std::vector<RowShape>& shapes = rowShapes_[around];
  auto stored = [&](const RowShape& shape) {
    return shape.number > 0 && static_cast<size_t>(shape.number) < storedBy_.size() && storedBy_[static_cast<size_t>(shape.number)];
  };
  auto takes = [&](const RowShape& shape) {
    if (shape.types.size() != types->size()) return false;
    for (size_t i = 0; i < types->size(); ++i)
      if (shape.types[i] != (*types)[i] && !((*types)[i].empty() && stored(shape))) return false;
    return true;
  };
  for (const RowShape& shape : shapes)
    if (takes(shape)) {
      *types = shape.types;
      return shape.number;
    }
  for (const RowShape& shape : shapes)
    if (stored(shape) && shape.types.size() == types->size())
      for (size_t i = 0; i < types->size(); ++i)
        if ((*types)[i].empty()) (*types)[i] = shape.types[i];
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
  if (stmt_ == nullptr || rows.empty()) return;
  Busy busy(*this);
  std::vector<RowParts> parts(rows.size());
  std::vector<int> procedures;
  for (size_t k = 0; k < rows.size(); ++k) {
    const GroupedRow& row = rows[k];
    if (!SplitRow(row.identityOn, row.insert, row.identityOff, ParamsOf(row), true, &parts[k])) return;  // not run
    std::vector<std::string> types;
    for (const RowValue& v : parts[k].values) types.push_back(v.type);
    procedures.push_back(RowProcedure(parts[k].before + '\0' + parts[k].after, &types,
                                      [&](int number, const std::vector<std::string>& declared) {
                                        std::u16string text = ProcedureText(number, parts[k], declared);
                                        return RunToEnd(SQLExecDirectW(stmt_, Wide(text),
                                                                       static_cast<SQLINTEGER>(text.size())))
                                            .ok();
                                      }));
    if (procedures.back() == 0) return;  // not run
    // A NULL its shape takes as a parameter.
    for (size_t i = 0; i < types.size(); ++i)
      if (parts[k].values[i].type.empty() && !types[i].empty()) {
        parts[k].values[i].type = types[i];
        parts[k].values[i].constant = u"NULL";
      }
  }
  std::u16string batch = GroupBatch(parts, procedures);
  std::vector<Diagnostic> records;
  std::vector<RefusedRow> refused;
  bool whole = false;
  // Every result is read: the counts and ends the server sends (they differ between
  // servers and options) are passed over; the refused rows are the set of five columns.
  SQLRETURN rc = SQLExecDirectW(stmt_, Wide(batch), static_cast<SQLINTEGER>(batch.size()));
  for (SQLRETURN more = rc; more != SQL_NO_DATA;) {
    if (more == SQL_ERROR || more == SQL_SUCCESS_WITH_INFO) {
      std::vector<Diagnostic> d = DiagnosticsOf(SQL_HANDLE_STMT, stmt_);
      records.insert(records.end(), d.begin(), d.end());
      if (more == SQL_ERROR && (d.empty() || std::any_of(d.begin(), d.end(), EndedBeforeTheReply))) break;
    } else if (!Succeeded(more)) {
      break;
    }
    if (Succeeded(more)) {
      SQLSMALLINT columns = 0;
      if (Succeeded(SQLNumResultCols(stmt_, &columns)) && columns == 5 && !whole)
        whole = ReadRefusedRows(stmt_, &refused, &records);
    }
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
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!Succeeded(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) dead = SQL_CD_TRUE;
    if (dead == SQL_CD_FALSE && serverError) {
      // An error the CATCH did not take may have ended the session (class 20 or more):
      // a small request says whether it is still there.
      std::u16string probe = u"select 1";
      Status alive = RunToEnd(SQLExecDirectW(stmt_, Wide(probe), static_cast<SQLINTEGER>(probe.size())));
      // A server that is still there does not refuse it.
      if (!alive.ok())
        dead = SQL_CD_TRUE;
    }
    if (dead != SQL_CD_FALSE)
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
    if (r.row < 1 || static_cast<size_t>(r.row) > rows.size()) continue;
    GroupedRowOutcome& o = (*outcomes)[static_cast<size_t>(r.row) - 1];
    o.kind = GroupedRowOutcome::Kind::kRefused;
    o.error = Status::ServerError({{SqlStateOfServerError(r.number), r.number, "[FreeTDS][SQL Server]" + r.message}});
  }
  // What a shape's INSERT stored, its types go into their columns.
  for (size_t k = 0; k < rows.size(); ++k)
    if ((*outcomes)[k].kind == GroupedRowOutcome::Kind::kSaved) storedBy_[static_cast<size_t>(procedures[k])] = true;
}

}  // namespace mq
