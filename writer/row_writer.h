// RowWriter: the rows of a table saved to the target server. For each decoded row:
// SET IDENTITY_INSERT ... ON when the table has an identity column, the INSERT (with
// its parameters bound), then ... OFF; a refusal of one does not stop the next. A
// refused INSERT reaches the save's tally (the table's first in full in the log, then
// only counted). A row whose INSERT the server accepted is counted, with the
// record-count report, and the memory report at every hundredth.
//
// When the connection takes rows in groups, rows are held and sent together (up to
// kGroupRows rows, kGroupParams parameters, kGroupBytes of request as sent),
// and each row's outcome is taken in order; a row the connection cannot group, and
// a row of a group that did not run, goes alone through RunTargetStatement, one
// statement per request. A row whose outcome is unknown (the reply ended before it
// was known) is never sent again: it is counted as one that may or may not be on the
// server. Held rows are dropped, not sent, when a stop or a lost connection comes first;
// after a lost connection every row met, and every row of a group not run, is counted
// as not sent: each row ends saved, refused, unknown or not sent.
//
// A row that holds NULL in a column whose row says NOT NULL (DecodedRow::nullsInNotNull)
// would be refused by the table as created: before it goes, the rows held are sent and
// the column is made nullable (ALTER COLUMN, its type as the CREATE declares it), once
// per column, with a line in the log; so too a NOT NULL column whose place in the records
// is not known (DecodedRow::unplacedInNotNull), whose rows all hold NULL there. Likewise
// a row that holds a value longer than its column's row declares
// (DecodedRow::longerThanColumn): the column is made as long as the value before the row
// goes, and again for a longer one. A server refuses such an ALTER
// while an index or UNIQUE constraint depends on the column: each such one is dropped,
// the column altered, and after the table's rows (Finish) it is made again by the
// statement that made it, each step logged. A primary key is never dropped (its columns
// cannot hold NULL on any server). Where the server refuses the ALTER, the rows it was
// for are refused and counted as any refused row; an ALTER whose reply was lost with the
// connection is counted as a statement that may or may not have run.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/connection.h"
#include "platform/group_row_form.h"
#include "rows/row_sink.h"
#include "rows/table_row_reader.h"
#include "writer/table_statements_2005.h"

namespace mq {

struct AppState;
struct OpenedDatabase;
struct SaveTarget;
struct StructTable;
class TablePageSource;

class RowWriter : public RowSink {
 public:
  // tableText: the bracketed table, as refusals name it.
  RowWriter(const AppState& app, SaveTarget& target, int32_t tableId, std::string tableText)
      : app_(app), target_(target), tableId_(tableId), tableText_(std::move(tableText)) {}
  // The writer of table's rows, on the target's connection; db gives the types its
  // columns are declared by (kept: db itself may go).
  RowWriter(const OpenedDatabase& db, SaveTarget& target, const StructTable& table);
  void Begin(const RowSaveTexts* texts) override;
  // A stop request or a lost connection seen before the row's statements abandons it.
  void Take(DecodedRow& row) override;
  // Sends the rows held.
  void Flush() override;
  // After the table's rows: the indexes and constraints dropped for an ALTER made again.
  void Finish();

  // INSERTs the server accepted and refused since Begin.
  int64_t written() const { return written_; }
  int64_t count() const override { return written_; }
  int64_t refused() const { return refused_; }
  // Rows sent whose outcome is unknown.
  int64_t unknown() const { return unknown_; }

 private:
  const AppState& app_;
  SaveTarget& target_;
  int32_t tableId_;
  std::string tableText_;
  RowSaveTexts texts_;
  int64_t written_ = 0;
  int64_t refused_ = 0;
  int64_t unknown_ = 0;

  struct HeldRow {
    std::string insert;
    std::vector<SqlParam> params;
    GroupRowForm form;
  };
  // The columns of a row's nullsInNotNull or unplacedInNotNull not yet made nullable:
  // made so, the log saying why.
  void MakeNullable(const std::vector<size_t>& columns, const char* why);
  // The columns of the row's longerThanColumn declared shorter than its value: made as
  // long as it.
  void MakeLonger(const std::vector<std::pair<size_t, uint16_t>>& columns);
  // The column at place at as the table now declares it: its row, made nullable or
  // longer by the statements sent.
  StructColumn Declared(size_t at) const;
  // Sends the ALTER COLUMN that declares the column at place at as Declared says, with
  // its log line ("... is made <done>: <why>"), after the rows held.
  void AlterColumn(size_t at, const std::string& why, const char* done);
  // One column's ALTER (done: "nullable" or "longer"): a refusal for the indexes that
  // depend on it drops them and sends it again.
  void AlterAroundKeys(const StructColumn& column, const std::string& text, const std::string& what,
                       const std::string& done);
  // The ALTER's outcome, reported: a refusal logged and counted, a lost reply counted
  // as unknown.
  void ReportAlter(const Status& error, const std::string& what);
  struct KeyStatements {
    std::string name;    // "Index [ix]", "Unique constraint [uq]"
    std::string drop;
    std::string create;  // as the table's save sent it
  };
  // The indexes and UNIQUE constraints of the table created with it whose columns hold column.
  std::vector<KeyStatements> KeysOnColumn(const StructColumn& column) const;
  bool InPrimaryKey(const StructColumn& column) const;
  // The row's statements one per request, as RunTargetStatement runs them.
  void SaveAlone(const std::string& insert, const std::vector<SqlParam>& params);
  void Accepted();
  // Rows the connection was lost before: counted in the tally, never sent.
  void NotSent(int64_t n);
  const StructTable* table_ = nullptr;  // nullptr: no column is made nullable
  TableStatementContext columnTypes_;
  std::vector<bool> madeNullable_;      // by place in the table's column list
  std::vector<uint16_t> declaredLength_;  // by place: the length made longer to, 0 if not
  std::vector<KeyStatements> dropped_;  // to be made again after the rows
  std::vector<HeldRow> held_;
  size_t heldParams_ = 0;
  size_t heldBytes_ = 0;
};

// Reads the rows of table from source and saves them through writer (whose connection
// the caller has opened); rows is the count of rows the server accepted.
RowsRead SaveRows(TablePageSource& source, const StructTable& table, RowWriter& writer);

}  // namespace mq
