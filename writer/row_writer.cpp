/*
 * Turns decoded rows into requests to the target server and accounts for what became of them. Take
 * first has the table altered where the row would not fit it, then holds the row for a group or,
 * if it cannot be grouped, sends it through SaveAlone. Flush sends the held rows and settles their
 * outcomes one by one. The server's table changes while rows are still coming, so madeNullable_
 * and declaredLength_ remember its present shape, and dropped_ remembers the keys that Finish has
 * to make again. The tally's connectionLost is shared by these steps: once it is set, further rows
 * are only counted.
 */
#include "writer/row_writer.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "values/sql_names.h"
#include "writer/error_text.h"
#include "rows/row_form.h"
#include "rows/table_row_reader.h"
#include "writer/statement_runner.h"
#include "writer/table_save.h"
#include "writer/table_statements_2000.h"

namespace mq {

RowWriter::RowWriter(const OpenedDatabase& db, SaveTarget& target, const StructTable& table)
    : RowWriter(db.app, target, table.m_nTableId, TableText(table, db.app.m_version.sql2005Plus)) {
  // Kept as a pointer, so the table must outlive the writer, as must db.app and the target, which
  // are held by reference. With the other constructor table_ stays null, and MakeNullable and
  // MakeLonger do nothing.
  table_ = &table;
  columnTypes_ = EngineTableContext(db, nullptr);
  // Only the types are asked for, and db may go: no stored text is read.
  columnTypes_.definitionText = nullptr;
}

// Rows still held and keys still to be made again are forgotten here, so Finish has to come before
// the next Begin. madeNullable_ and declaredLength_ are kept, since they describe the table on the
// server and not one pass over its rows.
void RowWriter::Begin(const RowSaveTexts* texts) {
  texts_ = texts ? *texts : RowSaveTexts();
  written_ = refused_ = unknown_ = 0;
  held_.clear();
  dropped_.clear();
  heldParams_ = heldBytes_ = 0;
}

void RowWriter::Take(DecodedRow& row) {
  if (row.insert.empty()) return;
  if (app_.StopRequested()) return;
  if (target_.tally.connectionLost) return NotSent(1);
  // The alterations come before the row is held or sent, because AlterColumn flushes the rows read
  // earlier and this row must not be among them. If the connection is lost on the way, SaveAlone
  // or Flush finds that out and counts the row as not sent.
  if (!row.longerThanColumn.empty()) MakeLonger(row.longerThanColumn);
  if (!row.nullsInNotNull.empty())
    MakeNullable(row.nullsInNotNull, "its records hold NULL, though its column row says NOT NULL");
  if (!row.unplacedInNotNull.empty())
    MakeNullable(row.unplacedInNotNull,
                 "which of its records' places holds its values is not known; its values are saved as NULL");
  Connection* c = target_.connection.get();
  if (c == nullptr || !c->IsOpen() || !c->CanGroupRow(row.params) || !ReadRowForm(row.insert, row.params, &row.form)) {
    // Rows reach the server in the order they were read.
    Flush();
    SaveAlone(row.insert, row.params);
    return;
  }
  // Both sizes are taken before the row is moved into held_. A row with 9 parameters counts as 10
  // here.
  size_t params = row.params.size() + 1;  // the row's statements travel as one more
  const size_t bytes = row.form.sentBytes;
  // The limits are tested with this row included, so the group goes out before it would exceed
  // them. A row too large by itself is still held when held_ is empty; as a group of one it then
  // goes through SaveAlone.
  if (!held_.empty() && (heldParams_ + params > kGroupParams || c->GroupRequestBytes(heldBytes_ + bytes) > kGroupBytes))
    Flush();
  held_.push_back({std::move(row.insert), std::move(row.params), std::move(row.form)});
  heldParams_ += params;
  heldBytes_ += bytes;
  if (held_.size() >= kGroupRows) Flush();
}

void RowWriter::Flush() {
  std::vector<HeldRow> rows;
  // Emptied before anything is sent, so each early return below leaves no row behind to be sent by
  // a later Flush.
  rows.swap(held_);
  heldParams_ = heldBytes_ = 0;
  if (rows.empty()) return;
  if (app_.StopRequested()) return;
  if (target_.tally.connectionLost) return NotSent(int64_t(rows.size()));
  if (rows.size() == 1) {
    SaveAlone(rows[0].insert, rows[0].params);
    return;
  }
  // The group holds pointers to the params and forms in rows, so rows must stay as it is until
  // SendRowGroup returns.
  std::vector<GroupedRow> group;
  group.reserve(rows.size());
  for (const HeldRow& r : rows)
    group.push_back({texts_.identityOn, r.insert, &r.params, texts_.identityOff, &r.form});
  std::vector<GroupedRowOutcome> outcomes;
  try {
    target_.connection->SendRowGroup(group, &outcomes);
  } catch (const std::exception&) {
    outcomes.clear();  // the driver failed before it sent anything: each row goes alone
  }
  // Gives each row an outcome even if the driver threw or reported fewer. This relies on a
  // GroupedRowOutcome made by default being kNotRun, which sends the row through SaveAlone.
  outcomes.resize(rows.size());
  SaveTally& tally = target_.tally;
  bool unknownTold = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    switch (outcomes[i].kind) {
      case GroupedRowOutcome::Kind::kSaved:
        Accepted();
        break;
      case GroupedRowOutcome::Kind::kRefused:
        // The error is judged once more in ReportRecordRefused, which can answer kUnknown; the row
        // then counts as unknown and not as refused.
        if (ReportRecordRefused(tally, target_.reporter(), tableId_, tableText_, outcomes[i].error) ==
            StatementOutcome::kUnknown)
          ++unknown_;
        else
          ++refused_;
        break;
      // A stop leaves the remaining rows uncounted, while a lost connection counts them, this one
      // included: with 10 rows and the loss seen at i = 4, six are not sent.
      case GroupedRowOutcome::Kind::kNotRun:
        if (IsConnectionLost(outcomes[i].error)) tally.connectionLost = true;
        if (app_.StopRequested()) return;
        // The connection lost while the group was made, or by a row of it sent alone:
        // the rest of the group is not sent.
        if (tally.connectionLost) return NotSent(int64_t(rows.size() - i));
        SaveAlone(rows[i].insert, rows[i].params);
        break;
      case GroupedRowOutcome::Kind::kUnknown:
        if (IsConnectionLost(outcomes[i].error)) tally.connectionLost = true;
        // The connection lives and no stop came: the server's error is named, once a
        // group, and the next group goes on.
        if (!unknownTold && !tally.connectionLost && !app_.StopRequested()) {
          unknownTold = true;
          // Counted over the whole group at its first unknown row, so the one log line gives the
          // total, while unknown_ and the tally grow by one at each such row.
          const auto unknown = std::count_if(outcomes.begin(), outcomes.end(), [](const GroupedRowOutcome& o) {
            return o.kind == GroupedRowOutcome::Kind::kUnknown;
          });
          target_.reporter().AddLogLine(
              "Not known whether saved : " + std::to_string(unknown) + " record(s) of " + tableText_, false);
          LogErrorText(target_.reporter(), outcomes[i].error);
        }
        ++unknown_;
        tally.CountRecordsUnknown(tableId_, 1);
        break;
    }
  }
}

// The place must be valid in m_listColumns; MakeNullable and MakeLonger check it first. The two
// vectors are tested apart because each stays empty until its own kind of change is first asked
// for.
StructColumn RowWriter::Declared(size_t at) const {
  StructColumn c = table_->m_listColumns[at];
  if (at < declaredLength_.size() && declaredLength_[at] > c.m_nMaxLength) {
    c.m_nMaxLength = c.m_nMaxLengthRaw = declaredLength_[at];
    // An alias type keeps its own length: the longer column is declared by its base type.
    c.m_nUserTypeId = c.m_nSystemTypeId;
  }
  // Bit 0 of the status means NOT NULL: a status of 5 becomes 4, and AlterColumn then declares the
  // column nullable.
  if (at < madeNullable_.size() && madeNullable_[at]) c.m_nColumnStatus = uint8_t(c.m_nColumnStatus & ~1u);
  return c;
}

// The caller records the change first, since Declared reads it from there. ALTER COLUMN declares
// the column anew as a whole, so earlier changes must be repeated: a column of 20 bytes made 50
// long and later nullable is sent as 50 and NULL.
void RowWriter::AlterColumn(size_t at, const std::string& why, const char* done) {
  const StructColumn c = Declared(at);
  const std::string text = AlterColumnStatement(*table_, c, columnTypes_, !(c.m_nColumnStatus & 1));
  if (text.empty()) return;
  // The rows read before it go to the table as it was.
  Flush();
  if (target_.tally.connectionLost) return;
  const std::string column = BracketName(c.m_strColumnName);
  target_.reporter().AddLogLine("Column " + column + " of " + tableText_ + " is made " + done + ": " + why, false);
  // The table's own column is passed, not the copy c: KeysOnColumn and InPrimaryKey compare
  // addresses, and a copy would match no key.
  AlterAroundKeys(table_->m_listColumns[at], text, "column " + column + " of table " + tableText_ + " made " + done,
                  done);
}

void RowWriter::MakeNullable(const std::vector<size_t>& columns, const char* why) {
  if (table_ == nullptr) return;
  madeNullable_.resize(table_->m_listColumns.size());
  for (size_t at : columns) {
    if (at >= madeNullable_.size() || madeNullable_[at]) continue;
    // Set before the ALTER and left set if the server refuses it, so later rows with NULL there do
    // not send it again.
    madeNullable_[at] = true;
    AlterColumn(at, why, "nullable");
    if (target_.tally.connectionLost) return;
  }
}

void RowWriter::MakeLonger(const std::vector<std::pair<size_t, uint16_t>>& columns) {
  if (table_ == nullptr) return;
  declaredLength_.resize(table_->m_listColumns.size());
  for (const auto& [at, length] : columns) {
    // Compared with the longer of the two lengths known. For a column declared with 20 bytes,
    // values of 30, 25 and 40 bytes lead to an ALTER to 30, none, and an ALTER to 40.
    if (at >= declaredLength_.size() || length <= std::max(declaredLength_[at], table_->m_listColumns[at].m_nMaxLength))
      continue;
    declaredLength_[at] = length;
    AlterColumn(at,
                "its records hold a value of " + std::to_string(length) + " bytes, longer than its column row's " +
                    std::to_string(table_->m_listColumns[at].m_nMaxLength),
                "longer");
    if (target_.tally.connectionLost) return;
  }
}

// The server's refusal of an ALTER COLUMN for an index or constraint on the column.
static bool RefusedForDependentKey(const Status& error) {
  // One refusal can bring several diagnostics, so each is looked at. The number is enough alone,
  // as the words differ with the server's language.
  for (const Diagnostic& d : error.diagnostics())
    if (d.nativeError == 5074 || d.message.find("is dependent on column") != std::string::npos) return true;
  return false;
}

void RowWriter::AlterAroundKeys(const StructColumn& column, const std::string& text, const std::string& what,
                                const std::string& done) {
  Status error;
  // Sent as Unreported, because a refusal here may be put right by dropping keys and must not be
  // counted yet. Without an error there is nothing to report or to work around.
  if (RunTargetStatement(target_, text, {}, StatementSubject::Unreported(), &error) == StatementOutcome::kAccepted ||
      error.ok())
    return;
  const std::vector<KeyStatements> keys = KeysOnColumn(column);
  // A primary key column stays NOT NULL whatever is dropped: nothing is.
  if (keys.empty() || InPrimaryKey(column) || !RefusedForDependentKey(error) || IsConnectionLost(error)) {
    ReportAlter(error, what);
    if (!target_.tally.connectionLost && done == "nullable" && InPrimaryKey(column))
      target_.reporter().AddLogLine("Column " + BracketName(column.m_strColumnName) + " of " + tableText_ +
                                        " is in its primary key, which cannot hold NULL: its records holding NULL"
                                        " there are refused",
                                    false);
    return;
  }
  for (const KeyStatements& k : keys) {
    target_.reporter().AddLogLine(k.name + " of " + tableText_ + " is dropped: it depends on column " +
                                      BracketName(column.m_strColumnName) +
                                      ", which is made " + done + "; it is made again after the table's records",
                                  false);
    // Noted before the DROP is sent, so Finish tries to make the key again whatever became of the
    // DROP.
    dropped_.push_back(k);
    std::string subject = k.name + " of table " + tableText_ + " dropped";
    // The name starts a sentence in the log line but not in the subject: "Index [IX_Own]" becomes
    // "index [IX_Own] of table ...".
    subject[0] = char(std::tolower(static_cast<unsigned char>(subject[0])));
    RunTargetStatement(target_, k.drop, subject);
  }
  if (RunTargetStatement(target_, text, {}, StatementSubject::Unreported(), &error) != StatementOutcome::kAccepted &&
      !error.ok())
    ReportAlter(error, what);
}

void RowWriter::ReportAlter(const Status& error, const std::string& what) {
  SaveTally& tally = target_.tally;
  if (IsConnectionLost(error)) tally.connectionLost = true;
  // An error can hold both a server refusal and the loss of the connection. The refusal then
  // counts, since the server did answer; only a loss without one leaves the outcome unknown.
  if (IsConnectionLost(error) && !HasServerRefusal(error)) {
    ReportStatementUnknown(tally, target_.reporter(), what, error);
    return;
  }
  ++tally.statementsRefused;
  LogRefusal(target_.reporter(), what, error);
}

std::vector<RowWriter::KeyStatements> RowWriter::KeysOnColumn(const StructColumn& column) const {
  std::vector<KeyStatements> keys;
  const bool sql2005Plus = columnTypes_.sql2005Plus;
  auto holds = [&](const std::vector<structColindex>& entries) {
    return std::any_of(entries.begin(), entries.end(), [&](const structColindex& e) {
      // FindKeyColumn returns a column of table_, so comparing addresses tells whether it is the
      // very column asked about.
      return FindKeyColumn(*table_, e.m_nKeyColumnId) == &column;
    });
  };
  for (const structIndex& x : table_->m_listIndexes) {
    const std::string create = sql2005Plus ? IndexStatement2005(*table_, x) : IndexStatement2000(*table_, x);
    // An empty statement means there is nothing to make this index again with, so it is not listed
    // for dropping either.
    if (create.empty() || !holds(x.m_arrIndexColumns)) continue;
    keys.push_back({"Index " + BracketName(x.m_strIndexName),
                    "DROP INDEX " + BracketName(x.m_strIndexName) + " ON " + tableText_, create});
  }
  // A UNIQUE constraint is listed apart because SQL Server does not let DROP INDEX remove the
  // index behind one; it takes ALTER TABLE ... DROP CONSTRAINT.
  for (const structUniqueKey& k : table_->m_listUniqueKeys) {
    const std::string create =
        sql2005Plus ? UniqueConstraintStatement2005(*table_, k) : UniqueConstraintStatement2000(*table_, k);
    if (create.empty() || !holds(k.m_arrKeyColumns)) continue;
    keys.push_back({"Unique constraint " + BracketName(k.m_strConstraintName),
                    "ALTER TABLE " + tableText_ + " DROP CONSTRAINT " + BracketName(k.m_strConstraintName), create});
  }
  return keys;
}

bool RowWriter::InPrimaryKey(const StructColumn& column) const {
  const std::vector<StructPk>& key =
      columnTypes_.sql2005Plus ? table_->m_arrPrimaryKey2005 : table_->m_arrPrimaryKey2000;
  return std::any_of(key.begin(), key.end(),
                     [&](const StructPk& k) { return FindKeyColumn(*table_, k.m_nKeyColumnId) == &column; });
}

void RowWriter::Finish() {
  // The last rows go first, while the table still has the shape they were altered for. Swapping
  // dropped_ out means a second Finish makes nothing twice.
  Flush();
  std::vector<KeyStatements> keys;
  keys.swap(dropped_);
  // Made again even after a stop request: the table is not left without them.
  for (const KeyStatements& k : keys) {
    if (!target_.tally.connectionLost)
      target_.reporter().AddLogLine(k.name + " of " + tableText_ + " is made again after the table's records", false);
    std::string subject = k.name + " of table " + tableText_ + " made again";
    subject[0] = char(std::tolower(static_cast<unsigned char>(subject[0])));
    RunTargetStatement(target_, k.create, subject);
  }
}

void RowWriter::SaveAlone(const std::string& insert, const std::vector<SqlParam>& params) {
  if (target_.tally.connectionLost) return NotSent(1);
  // A refused ON shows as the refusal of the INSERT that needed it.
  (void)RunTargetStatement(target_, texts_.identityOn, StatementSubject::Unreported());
  // The OFF after this switch is asked for whatever the INSERT's outcome, since a SQL Server
  // session allows IDENTITY_INSERT to be ON for only one table at a time.
  switch (RunTargetStatement(target_, insert, params, StatementSubject::Record(tableId_, tableText_))) {
    case StatementOutcome::kAccepted:
      Accepted();
      break;
    case StatementOutcome::kUnknown:
      ++unknown_;
      break;
    case StatementOutcome::kNotSent:
      // The connection was lost on the way (at its ON): the row never left.
      if (target_.tally.connectionLost) {
        NotSent(1);
        break;
      }
      // Not sent although the connection lives: the row is counted as refused, so it does not drop
      // out of the counts.
      ++refused_;
      break;
    case StatementOutcome::kRejected:
      ++refused_;
      break;
  }
  (void)RunTargetStatement(target_, texts_.identityOff, StatementSubject::Unreported());
}

void RowWriter::NotSent(int64_t n) { target_.tally.CountRecordsNotReached(tableId_, n); }

void RowWriter::Accepted() {
  // Grows by one even for rows saved as a group, so no multiple of 100 is stepped over.
  const int64_t n = ++written_;
  target_.reporter().UpdateRecordCount(n);
  if (n % 100 == 0) target_.reporter().UpdateMemoryUse();
}

RowsRead SaveRows(TablePageSource& source, const StructTable& table, RowWriter& writer) {
  RowsRead read = ReadTableRows(source, table, RowReadMode::kSave, &writer);
  // Needed after the last row: without it the dropped indexes and constraints would stay missing
  // and a last, partly filled group could remain unsent.
  writer.Finish();
  return read;
}

}  // namespace mq
