// RowWriter: the rows of a table saved to the target server. For each decoded row:
// SET IDENTITY_INSERT ... ON when the table has an identity column, the INSERT (with
// its parameters bound), then ... OFF; a refusal of one does not stop the next. A row
// whose INSERT the server accepted is counted in m_nRecordCount, with the record-count
// report, and the memory report at every hundredth.
#pragma once

#include <cstdint>
#include <string>

#include "platform/connection.h"
#include "rows/row_sink.h"

namespace mq {

class CDivOvurizedTool;
struct AppState;
struct StructTable;
class SaveTally;

class RowWriter : public RowSink {
 public:
  RowWriter(Connection& connection, AppState& app, Reporter& reporter)
      : conn_(connection), app_(app), rep_(reporter) {}
  // Refused INSERTs go to tally (the first of the table logged in full as a record of
  // tableText) and a stop or a lost connection seen before a row's statements
  // abandons that row; without it refusals are only counted here.
  void ReportTo(SaveTally* tally, int32_t tableId, std::string tableText) {
    tally_ = tally;
    tableId_ = tableId;
    tableText_ = std::move(tableText);
  }
  void Begin(const RowSaveTexts* texts) override;
  void Take(DecodedRow& row) override;

  // INSERTs the server accepted and refused since Begin.
  int64_t written() const { return written_; }
  int64_t refused() const { return refused_; }

 private:
  Connection& conn_;
  AppState& app_;
  Reporter& rep_;
  RowSaveTexts texts_;
  SaveTally* tally_ = nullptr;
  int32_t tableId_ = 0;
  std::string tableText_;
  int64_t written_ = 0;
  int64_t refused_ = 0;
};

// Reads the rows of table (the engine's current table) and saves them through a
// RowWriter on connection, refusals tallied in the engine's save tally.
void SaveTableRows(CDivOvurizedTool& engine, StructTable& table, Connection& connection);

}  // namespace mq
