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
// parameter of the type the row's form gives it (rows/row_form.h), so the server compiles
// them once and keeps one plan (the texts: platform/group_batch_text.h):
//   create table #mq_refused(r int,n int,s int,t int,m nvarchar(4000))
//   create procedure #mq_row<N> @k int,@p1 <type>,@p3 <type> as
//   begin try exec sp_executesql N'<ON>
//   insert into T ([a],[b],[c]) values (@p1,NULL,@p3);
//   <OFF>',N'@p1 <type>,@p3 <type>',@p1,@p3 end try
//   begin catch insert #mq_refused values(@k,error_number(),error_severity(),error_state(),error_message()) end catch
// (each a request of its own). A row's shape is its statements around the value list,
// the types of its values and where its NULLs stand; a row with a NULL where a shape has
// a parameter goes by that shape once the shape's INSERT has stored a row (its
// parameter's type then goes into the column, so a NULL of it does), and a new shape
// takes such a shape's types where its row has a NULL, so that rows whose NULLs stand
// apart share shapes. A group is then one batch, one line per row k, the connection's
// rows numbered on from group to group (a row the table still holds when its delete
// failed is then never one of this group's):
//   set nocount on;delete #mq_refused
//   exec #mq_row<N> <k>,<value>,<value>
//   select r,n,s,t,m from #mq_refused order by r
// Each value is the constant the INSERT alone has, a "?" written as the driver writes a
// bound value: N'...' (UTF-16 unit for unit, platform/sql_literal.h), 0x... or NULL;
// each statement stands alone (autocommit). Neither the batch nor a procedure holds a
// text that differs per row, and none is run by EXEC(...).
// A group is bounded by its request's bytes as sent (GroupRequestBytes): each row's line
// as its form counts it, the first and last lines, the batch's headers and its packets'.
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

#include "platform/group_row_form.h"
#include "platform/group_row_rules.h"
#include "platform/odbc_calls.h"
#include "platform/odbc_connection.h"
#include "platform/sql_literal.h"
#include "platform/utf16_text.h"

namespace mq {

using namespace odbc_detail;
using namespace param_type;

namespace {

// The first server version with TRY...CATCH (2005).
constexpr int kFirstTryCatchVersion = 9;

const std::vector<SqlParam>& ParamsOf(const GroupedRow& row) {
  static const std::vector<SqlParam> kNone;
  return row.params ? *row.params : kNone;
}

// A record that says the request did not end as the server's reply: the connection is
// gone, or the request was cancelled or timed out.
bool EndedBeforeTheReply(const Diagnostic& d) {
  return d.sqlState.rfind("08", 0) == 0 || d.sqlState == "HY008" || d.sqlState == "HYT00" || d.sqlState == "HY000";
}

constexpr const char* kLostWhileMade = "The connection ended before the rows were sent";
constexpr const char* kRefusedRowsNotRead = "The refused rows of the group could not be read";

// Whether the driver says the connection is gone, or cannot say it is not.
bool ConnectionDead(SQLHDBC dbc) {
  SQLUINTEGER dead = SQL_CD_FALSE;
  return !Succeeded(SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) || dead != SQL_CD_FALSE;
}

struct RefusedRow {
  int64_t row = 0, number = 0;
  std::string message;
};

}  // namespace

bool OdbcConnection::CanGroupRow(const std::vector<SqlParam>& params) const {
  if (serverVersion_ < kFirstTryCatchVersion || refusedTable_ < 0 || params.size() + 1 > kGroupParams) return false;
  for (const SqlParam& p : params) {
    if (p.isNull) continue;
    SQLSMALLINT type = SqlTypeOf(p);
    if (type != SQL_WVARCHAR && type != SQL_VARBINARY) return false;
    if (p.IsText() && HoldsUnitApart(p.bytes)) return false;
  }
  return true;
}

size_t OdbcConnection::GroupRequestBytes(size_t rowBytes) const { return GroupBatchBytes(rowBytes, packetBytes_); }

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

// Reads the session's table of refused rows by a request of its own; false, with what
// the driver said of it in *records, when its set did not come whole.
static bool ReadRefusedTable(SQLHSTMT stmt, std::vector<RefusedRow>* refused, std::vector<Diagnostic>* records) {
  std::u16string text(kBatchTail);
  bool read = false;
  for (SQLRETURN more = SQLExecDirectW(stmt, Wide(text), static_cast<SQLINTEGER>(text.size())); more != SQL_NO_DATA;
       more = SQLMoreResults(stmt)) {
    SQLSMALLINT columns = 0;
    if (!Succeeded(more)) {
      std::vector<Diagnostic> d = DiagnosticsOf(SQL_HANDLE_STMT, stmt);
      records->insert(records->end(), d.begin(), d.end());
      break;
    }
    if (!read && Succeeded(SQLNumResultCols(stmt, &columns)) && columns == 5) read = ReadRefusedRows(stmt, refused, records);
  }
  SQLFreeStmt(stmt, SQL_CLOSE);
  return read;
}

OdbcConnection::RowShapes& OdbcConnection::ShapesOf(std::string_view on, std::string_view head, std::string_view off) {
  // Rows of one table come one after another: the last rows' shapes, without a look-up.
  const size_t size = on.size() + head.size() + off.size() + 2;
  if (lastShapes_ != nullptr && lastKey_.size() == size && lastKey_.compare(0, on.size(), on) == 0 &&
      lastKey_.compare(on.size() + 1, head.size(), head) == 0 &&
      lastKey_.compare(on.size() + head.size() + 2, off.size(), off) == 0)
    return *lastShapes_;
  std::string key;
  key.reserve(size);
  key.append(on).append(1, '\0').append(head).append(1, '\0').append(off);
  RowShapes& shapes = rowShapes_[key];
  lastKey_ = std::move(key);
  lastShapes_ = &shapes;
  return shapes;
}

int OdbcConnection::RowProcedure(RowShapes& shapes, std::vector<uint16_t>* types,
                                 const std::function<bool(int, const std::vector<uint16_t>&)>& make) {
  if (refusedTable_ == 0) {
    std::u16string text = Utf16Of(kRefusedTable);
    refusedTable_ = RunToEnd(SQLExecDirectW(stmt_, Wide(text), static_cast<SQLINTEGER>(text.size()))).ok() ? 1 : -1;
  }
  if (refusedTable_ < 0) return 0;
  if (const RowShape* shape = ShapeForRow(shapes, storedBy_, types)) return shape->number;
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
    RowShapes& shapes = ShapesOf(row.identityOn, head, row.identityOff);
    types.clear();
    for (const GroupRowForm::Value& v : form->values) types.push_back(v.type);
    const int number = RowProcedure(shapes, &types, [&](int n, const std::vector<uint16_t>& declared) {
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
      if (v.own == kNullValue) batch += u"NULL";  // a NULL its shape takes as a parameter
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
      // A select the server refuses while the session lives leaves this group's rows
      // unknown, its error named beside the batch's, and the next group goes as before.
      std::vector<RefusedRow> again;
      std::vector<Diagnostic> selectRecords;
      if (ReadRefusedTable(stmt_, &again, &selectRecords)) {
        refused = std::move(again);
        whole = true;
      } else if (ConnectionDead(dbc_)) {
        dead = true;
      } else {
        records.push_back({"HY000", 0, kRefusedRowsNotRead});
        records.insert(records.end(), selectRecords.begin(), selectRecords.end());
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
