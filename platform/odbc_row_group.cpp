// Rows of a table sent in groups: one request carries many rows, and the server still
// accepts or refuses each row on its own. What became of each row is read from what
// the server says of that row itself, never from counts of rows affected: servers
// differ in which ends of statements and procedures carry a count (under NOCOUNT none
// does), and the driver's per-row status of a parameter array follows those counts.
//
// A group is one batch, its values written inline (no markers), one line per row:
//   set nocount on;declare @refused table(r int,n int,s int,t int,m nvarchar(4000))
//   begin try exec sp_executesql N'<statements>',N'@P1 nvarchar(4000),...',<values> end try
//     begin catch insert @refused values(<k>,error_number(),...,error_message()) end catch
//   select r,n,s,t,m from @refused order by r
// (the second and third lines are one line, for each row k from 1). The row's
// statements (IDENTITY_INSERT ON, the INSERT with its k-th marker named @Pk, OFF, one a
// line) run one level down, through sp_executesql, so that a refusal, a compile error
// of the INSERT included, is caught by the row's CATCH and ends only that row; each
// statement stands alone (autocommit). Values go as the driver writes a bound one:
// N'...' (UTF-16 unit for unit, platform/sql_literal.h), 0x... or NULL, declared nvarchar(4000) and
// varbinary(8000) as the one-row path binds them.
//
// Each row's outcome:
// - refused: its place is in the result set; the refusal is the record the driver gives
//   for the same error of a single INSERT (its SQLSTATE, number and prefixed message);
// - saved: the result set was read to its end and the row is not in it;
// - not run: the server refused the batch itself (its error, no result set, the
//   connection still there, nothing cancelled): none of it ran;
// - unknown: the reply ended before the whole result set in any other way (a lost
//   connection, a cancel): the row may or may not be on the server.
// Servers older than 2005 have no TRY...CATCH: their rows go one per request. Values a
// group would not carry whole (long values, text holding U+0000 or a lone surrogate) are
// not grouped: bound to a row sent alone, they go as they are.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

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

void AppendAscii(std::u16string& out, std::string_view s) {
  for (char c : s) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
}

void AppendValue(std::u16string& out, const SqlParam& p) {
  if (p.isNull) {
    AppendAscii(out, "NULL");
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

// The row's statements, one a line: its k-th marker named @Pk.
std::string RowText(const GroupedRow& row) {
  std::string text;
  if (!row.identityOn.empty()) text.append(row.identityOn).push_back('\n');
  std::string_view sql = row.insert;
  size_t copied = 0, k = 0;
  FindOutsideLiterals(sql, [&](size_t i) {
    if (sql[i] != '?') return false;
    text.append(sql.substr(copied, i - copied));
    text += "@P" + std::to_string(++k);
    copied = i + 1;
    return false;
  });
  text.append(sql.substr(copied));
  if (!row.identityOff.empty()) text.append("\n").append(row.identityOff);
  return text;
}

std::u16string GroupBatch(const std::vector<GroupedRow>& rows) {
  std::u16string batch = u"set nocount on;declare @refused table(r int,n int,s int,t int,m nvarchar(4000))\n";
  for (size_t k = 0; k < rows.size(); ++k) {
    batch += u"begin try exec sp_executesql ";
    AppendUnicodeLiteral(batch, Utf16Of(RowText(rows[k])));
    const std::vector<SqlParam>& params = ParamsOf(rows[k]);
    if (!params.empty()) {
      std::string declarations;
      for (size_t i = 0; i < params.size(); ++i)
        declarations += (i ? ",@P" : "@P") + std::to_string(i + 1) +
                        (params[i].IsText() ? " nvarchar(4000)" : " varbinary(8000)");
      batch.push_back(u',');
      AppendUnicodeLiteral(batch, Utf16Of(declarations));
      for (const SqlParam& p : params) {
        batch.push_back(u',');
        AppendValue(batch, p);
      }
    }
    AppendAscii(batch, " end try begin catch insert @refused values(" + std::to_string(k + 1) +
                           ",error_number(),error_severity(),error_state(),error_message()) end catch\n");
  }
  batch += u"select r,n,s,t,m from @refused order by r";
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
  (void)insert;
  if (serverVersion_ < kFirstTryCatchVersion) return false;
  if (params.size() + 1 > kGroupParams) return false;
  for (const SqlParam& p : params) {
    if (p.isNull) continue;
    SQLSMALLINT type = SqlTypeOf(p);
    if (type != SQL_WVARCHAR && type != SQL_VARBINARY) return false;
    if (p.IsText() && HoldsUnitApart(p.bytes)) return false;
  }
  return true;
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

void OdbcConnection::SendRowGroup(const std::vector<GroupedRow>& rows, std::vector<GroupedRowOutcome>* outcomes) {
  outcomes->assign(rows.size(), GroupedRowOutcome());
  if (stmt_ == nullptr || rows.empty()) return;
  std::u16string batch = GroupBatch(rows);
  std::vector<Diagnostic> records;
  std::vector<RefusedRow> refused;
  bool whole = false;
  // Every result is read: the counts and ends the server sends (they differ between
  // servers and options) are passed over; the refused rows are the set of five columns.
  SQLRETURN rc = SQLExecDirectW(stmt_, Wide(batch), static_cast<SQLINTEGER>(batch.size()));
  for (SQLRETURN more = rc; more != SQL_NO_DATA;) {
    if (more == SQL_ERROR) {
      std::vector<Diagnostic> d = DiagnosticsOf(SQL_HANDLE_STMT, stmt_);
      records.insert(records.end(), d.begin(), d.end());
      if (d.empty() || std::any_of(d.begin(), d.end(), EndedBeforeTheReply)) break;
    } else if (!Succeeded(more)) {
      break;
    } else {
      SQLSMALLINT columns = 0;
      if (!whole && Succeeded(SQLNumResultCols(stmt_, &columns)) && columns == 5)
        whole = ReadRefusedRows(stmt_, &refused, &records);
    }
    more = SQLMoreResults(stmt_);
  }
  SQLFreeStmt(stmt_, SQL_CLOSE);

  if (whole) {
    for (GroupedRowOutcome& o : *outcomes) o.kind = GroupedRowOutcome::Kind::kSaved;
    for (const RefusedRow& r : refused) {
      if (r.row < 1 || static_cast<size_t>(r.row) > rows.size()) continue;
      GroupedRowOutcome& o = (*outcomes)[static_cast<size_t>(r.row) - 1];
      o.kind = GroupedRowOutcome::Kind::kRefused;
      o.error = Status::ServerError({{SqlStateOfServerError(r.number), r.number, "[FreeTDS][SQL Server]" + r.message}});
    }
    return;
  }
  SQLUINTEGER dead = SQL_CD_FALSE;
  if (!Succeeded(SQLGetConnectAttr(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr))) dead = SQL_CD_TRUE;
  const bool refusedByServer = std::any_of(records.begin(), records.end(), [](const Diagnostic& d) {
    return d.nativeError != 0 && d.sqlState.rfind("01", 0) != 0;
  });
  if (dead == SQL_CD_FALSE && refusedByServer && std::none_of(records.begin(), records.end(), EndedBeforeTheReply))
    return;  // the batch itself was refused: not run
  if (dead != SQL_CD_FALSE)
    records.push_back({"08S01", 0, "The connection ended before the outcome of the rows was known"});
  else if (records.empty())
    records.push_back({"HY000", 0, "The reply ended before the outcome of the rows was known"});
  Status error = Status::ServerError(std::move(records));
  for (GroupedRowOutcome& o : *outcomes) {
    o.kind = GroupedRowOutcome::Kind::kUnknown;
    o.error = error;
  }
}

}  // namespace mq
