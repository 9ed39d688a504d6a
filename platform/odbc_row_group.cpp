// Rows of a table sent in groups: one request carries many rows, and the server still
// accepts or refuses each row on its own.
//
// How (FreeTDS 1.3): the rows go as one parameter array (SQL_ATTR_PARAMSET_SIZE) over
// the fixed text "exec sp_executesql ?,N'<declarations>',?,...". The first parameter
// is the row's own statements (IDENTITY_INSERT ON, the INSERT with its markers named
// @P1.., OFF, one a line), the others its values. The driver writes the whole array
// as one batch of "exec sp_executesql" calls, values inline as N'...' and 0x...
// literals, and reads each call's end (DONEPROC) into the row's entry of the status
// array and its row count into the sum that SQLRowCount gives. Each call is a batch
// of its own on the server: IDENTITY_INSERT ON holds for the INSERT after it, and a
// refusal ends only its own row.
//
// What the driver's status array cannot be trusted with, and how it is read:
// - When the reply ends before every row had its end (a batch-aborting error, a lost
//   connection, Stop), the driver marks the entry after the last end as a success:
//   that entry counts only when the return code, the rows processed and the row count
//   all say every row ended.
// - Its diagnostic records are those of all rows, in order: a refused row's records
//   start at an error (an SQLSTATE not of class 01) and run to the next one.
// Values the driver would not write whole inline (long values, text holding U+0000)
// are not grouped: those rows go alone.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstring>

#include "platform/odbc_calls.h"
#include "platform/odbc_connection.h"

namespace mq {

using namespace odbc_detail;

// The parameters of one array: one per column that any of its rows binds (by the
// column's name), in order of first appearance, so that rows whose NULL columns are
// written as NULL, and so bind fewer values, share the array; a row passes NULL for a
// column it does not bind.
struct ArrayColumns {
  std::vector<std::pair<std::string, bool>> columns;  // name (with its repeat in the row), text

  // The positions of the row's parameters, adding the columns not seen yet; false
  // when a column's kind differs from the array's (nothing is added).
  bool Place(const std::vector<SqlParam>& params, std::vector<size_t>* at) {
    std::vector<std::pair<std::string, bool>> next = columns;
    at->clear();
    for (size_t k = 0; k < params.size(); ++k) {
      std::string key = params[k].name;
      for (size_t j = 0; j < k; ++j) key += params[j].name == params[k].name ? "\x01" : "";
      size_t c = 0;
      while (c < next.size() && next[c].first != key) ++c;
      if (c == next.size()) next.emplace_back(key, params[k].IsText());
      if (next[c].second != params[k].IsText()) return false;
      at->push_back(c);
    }
    columns = std::move(next);
    return true;
  }

  // Their declarations, as the driver writes them for one statement.
  std::string Declarations() const {
    std::string out;
    for (size_t i = 0; i < columns.size(); ++i)
      out += (i ? ",@P" : "@P") + std::to_string(i + 1) + (columns[i].second ? " nvarchar(4000)" : " varbinary(8000)");
    return out;
  }
};

namespace {

const std::vector<SqlParam>& ParamsOf(const GroupedRow& row) {
  static const std::vector<SqlParam> kNone;
  return row.params ? *row.params : kNone;
}

// The row's statements, one a line, as the first parameter of its call: its k-th
// marker named after its parameter's place in the array (@P1 for the first).
std::u16string RowText(const GroupedRow& row, const std::vector<size_t>& at) {
  std::string text;
  if (!row.identityOn.empty()) text.append(row.identityOn).push_back('\n');
  std::string_view sql = row.insert;
  size_t copied = 0, k = 0;
  FindOutsideLiterals(sql, [&](size_t i) {
    if (sql[i] != '?') return false;
    text.append(sql.substr(copied, i - copied));
    text += "@P" + std::to_string((k < at.size() ? at[k] : k) + 1);
    ++k;
    copied = i + 1;
    return false;
  });
  text.append(sql.substr(copied));
  if (!row.identityOff.empty()) text.append("\n").append(row.identityOff);
  return Utf16Of(text);
}

bool IsErrorRecord(const Diagnostic& d) { return d.sqlState.rfind("01", 0) != 0; }

// One column of the parameter array: every row's value of one parameter.
struct ParamColumn {
  std::string buffer;  // n elements of `width` bytes
  size_t width = 2;
  std::vector<SQLLEN> indicators;
};

}  // namespace

bool OdbcConnection::CanGroupRow(const std::string& insert, const std::vector<SqlParam>& params) const {
  (void)insert;
  if (params.size() + 1 > kGroupParams) return false;
  for (const SqlParam& p : params) {
    if (p.isNull) continue;
    SQLSMALLINT type = SqlTypeOf(p);
    if (type != SQL_WVARCHAR && type != SQL_VARBINARY) return false;
    if (p.IsText())
      for (size_t i = 0; i + 1 < p.bytes.size(); i += 2)
        if (p.bytes[i] == '\0' && p.bytes[i + 1] == '\0') return false;
  }
  return true;
}

void OdbcConnection::SendRowGroup(const std::vector<GroupedRow>& rows, std::vector<GroupedRowOutcome>* outcomes) {
  outcomes->assign(rows.size(), GroupedRowOutcome());
  if (stmt_ == nullptr) return;
  // The driver binds one set of types for the whole array: a row whose column kinds
  // differ, or that would take the array past the parameter bound, starts another.
  for (size_t start = 0; start < rows.size();) {
    ArrayColumns columns;
    std::vector<std::vector<size_t>> places;
    size_t end = start;
    while (end < rows.size()) {
      ArrayColumns next = columns;
      std::vector<size_t> at;
      if (!next.Place(ParamsOf(rows[end]), &at)) break;
      if (end > start && (end - start + 1) * (next.columns.size() + 1) > kGroupParams) break;
      columns = std::move(next);
      places.push_back(std::move(at));
      ++end;
    }
    SendArray(&rows[start], end - start, columns, places, &(*outcomes)[start]);
    start = end;
  }
}

void OdbcConnection::SendArray(const GroupedRow* rows, size_t n, const ArrayColumns& columns,
                               const std::vector<std::vector<size_t>>& places, GroupedRowOutcome* outcomes) {
  const size_t m = columns.columns.size();

  // Column-wise arrays: the rows' texts, then each parameter's values.
  std::vector<std::u16string> texts(n);
  size_t textUnits = 1;
  for (size_t r = 0; r < n; ++r) {
    texts[r] = RowText(rows[r], places[r]);
    textUnits = std::max(textUnits, texts[r].size());
  }
  ParamColumn textColumn;
  textColumn.width = textUnits * 2;
  textColumn.buffer.assign(n * textColumn.width, '\0');
  textColumn.indicators.resize(n);
  for (size_t r = 0; r < n; ++r) {
    std::memcpy(&textColumn.buffer[r * textColumn.width], texts[r].data(), texts[r].size() * 2);
    textColumn.indicators[r] = static_cast<SQLLEN>(texts[r].size() * 2);
  }
  std::vector<ParamColumn> values(m);
  for (ParamColumn& c : values) c.indicators.assign(n, SQL_NULL_DATA);
  for (size_t r = 0; r < n; ++r)
    for (size_t k = 0; k < places[r].size(); ++k)
      values[places[r][k]].width = std::max(values[places[r][k]].width, ParamsOf(rows[r])[k].bytes.size());
  for (ParamColumn& c : values) c.buffer.assign(n * c.width, '\0');
  for (size_t r = 0; r < n; ++r) {
    for (size_t k = 0; k < places[r].size(); ++k) {
      const SqlParam& p = ParamsOf(rows[r])[k];
      ParamColumn& c = values[places[r][k]];
      std::memcpy(&c.buffer[r * c.width], p.bytes.data(), p.bytes.size());
      c.indicators[r] = p.isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(p.bytes.size());
    }
  }

  std::vector<SQLUSMALLINT> status(n, SQL_PARAM_UNUSED);
  SQLULEN processed = 0;
  SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
  SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(n)), 0);
  SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, status.data(), 0);
  SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, &processed, 0);
  bool bound = Succeeded(SQLBindParameter(stmt_, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WLONGVARCHAR, textUnits, 0,
                                          textColumn.buffer.data(), static_cast<SQLLEN>(textColumn.width),
                                          textColumn.indicators.data()));
  std::string call = "exec sp_executesql ?";
  if (m != 0) call += ",N'" + columns.Declarations() + "'";
  for (size_t j = 0; j < m && bound; ++j) {
    const bool text = columns.columns[j].second;
    call += ",?";
    bound = Succeeded(SQLBindParameter(stmt_, static_cast<SQLUSMALLINT>(j + 2), SQL_PARAM_INPUT,
                                       text ? SQL_C_WCHAR : SQL_C_BINARY, text ? SQL_WVARCHAR : SQL_VARBINARY,
                                       text ? kMaxShortTextChars : kMaxShortBinaryBytes, 0, values[j].buffer.data(),
                                       static_cast<SQLLEN>(values[j].width), values[j].indicators.data()));
  }

  SQLRETURN rc = SQL_ERROR;
  std::vector<Diagnostic> records;
  SQLLEN rowCount = -1;
  if (bound) {
    std::u16string wide = Utf16Of(call);
    rc = SQLExecDirectW(stmt_, Wide(wide), static_cast<SQLINTEGER>(wide.size()));
    records = DiagnosticsOf(SQL_HANDLE_STMT, stmt_);
    // The driver manager answers SQLRowCount only after a call that succeeded.
    if (Succeeded(rc) && !Succeeded(SQLRowCount(stmt_, &rowCount))) rowCount = -1;
    // Whatever follows the last row's end (nothing, as a rule) is read and dropped,
    // so that closing sends no attention.
    for (SQLRETURN more = rc; more != SQL_NO_DATA && (Succeeded(more) || more == SQL_ERROR);) {
      more = SQLMoreResults(stmt_);
      if (more == SQL_ERROR) {
        std::vector<Diagnostic> d = DiagnosticsOf(SQL_HANDLE_STMT, stmt_);
        records.insert(records.end(), d.begin(), d.end());
        if (d.empty()) break;
      }
    }
  }
  SQLFreeStmt(stmt_, SQL_CLOSE);
  SQLFreeStmt(stmt_, SQL_RESET_PARAMS);
  SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(1)), 0);
  SQLSetStmtAttr(stmt_, SQL_ATTR_PARAM_STATUS_PTR, nullptr, 0);
  SQLSetStmtAttr(stmt_, SQL_ATTR_PARAMS_PROCESSED_PTR, nullptr, 0);
  if (!bound) return;

  // The rows whose end the driver read.
  size_t ended = std::min<size_t>(processed, n);
  auto saved = [&](size_t r) { return status[r] == SQL_PARAM_SUCCESS || status[r] == SQL_PARAM_SUCCESS_WITH_INFO; };
  size_t successes = 0, refusals = 0;
  for (size_t r = 0; r < ended; ++r) {
    successes += saved(r);
    refusals += status[r] == SQL_PARAM_ERROR;
  }
  const bool complete = Succeeded(rc) && ended == n &&
                        (rowCount >= 0 ? static_cast<size_t>(rowCount) >= successes : refusals == 0);
  if (!complete && ended > 0 && saved(ended - 1)) --ended;

  // Each refused row takes the records from its error up to the next row's; a refusal
  // beyond the errors reported (the reply's own end) is not one.
  std::vector<size_t> starts;
  for (size_t i = 0; i < records.size(); ++i)
    if (IsErrorRecord(records[i])) starts.push_back(i);
  size_t k = 0;
  for (size_t r = 0; r < ended; ++r) {
    if (saved(r)) {
      outcomes[r].kind = GroupedRowOutcome::Kind::kSaved;
    } else if (status[r] == SQL_PARAM_ERROR && k < starts.size()) {
      size_t from = starts[k], to = k + 1 < starts.size() ? starts[k + 1] : records.size();
      ++k;
      outcomes[r].kind = GroupedRowOutcome::Kind::kRefused;
      outcomes[r].error = Status::ServerError(std::vector<Diagnostic>(records.begin() + static_cast<std::ptrdiff_t>(from),
                                                                      records.begin() + static_cast<std::ptrdiff_t>(to)));
    } else {
      break;  // not confirmed: neither it nor any later row is known to have run
    }
  }
}

}  // namespace mq
