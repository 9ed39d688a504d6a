// RowDecoder: what the table row readers hand each record of a data page to. The
// plain, sparse-column and compressed decoders implement it; the reader picks one
// per table (MakeRowDecoder) and never looks at which one it holds.
//
// The contract:
// - Decode reads the record at recordOffset of page.page into *out: the grid texts
//   (one per column, in column order) when built for ValueOutput::kGrid, the INSERT
//   text and its "?" parameters when built for kInsert. It builds statements and never
//   runs them: saving is the row writer's job.
// - kRow: *out holds the row. kNotARow: a record that is no row of its own (a ghost,
//   a forwarding stub whose row is read where it lives): passed over in silence.
//   kRejected: a damaged record (a status byte outside the accepted set, offsets past
//   the page): the reader counts it and reports it per page. *out is empty for both.
// - Damage found inside an accepted row (a value cut by the page end, an unreadable
//   large value) goes to the damage sink when one is set, else to the damage log.
//   A decoder on a worker thread is given a sink, so that its lines are reported in
//   page order by the reader's thread.
// - One decoder serves one thread; a pipeline makes one per worker.
// - saveTexts: the table name and IDENTITY_INSERT statements of the INSERTs it builds;
//   they belong to the decoder because their exact texts differ between decoders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/reporter.h"
#include "platform/byte_view.h"
#include "platform/connection.h"
#include "platform/group_row_form.h"
#include "platform/status.h"
#include "rows/fixed_var_record.h"
#include "rows/loss_counts.h"
#include "rows/value_text.h"

namespace mq {

struct DecoderInputs;
struct StructColumn;
struct StructTable;
// The anchor and dictionary values of a page-compressed page.
struct CompressionInfo;

// The page a record lies on.
struct RowPage {
  ByteView page;          // the whole page
  uint16_t fileId = 0;
  uint32_t pageId = 0;    // rows of a file's first page (id 0) are never accepted
  uint8_t flagByte = 0;   // page header byte 2 (0x80/0x84: compression information
                          // present); 0xFF from the 7.0/2000 reader, which knows none
  const CompressionInfo* compression = nullptr;  // decoded for those flag bytes only
};

enum class RowResult : uint8_t {
  kRow,       // *out holds the row
  kNotARow,   // ghost or forwarding stub: passed over silently
  kRejected,  // damaged record: counted and reported per page
};

// The result of one row.
struct DecodedRow {
  RowTexts grid;                 // list: one text per column, in column order
  std::string insert;            // save: the INSERT statement
  std::vector<SqlParam> params;  // save: its "?" parameters in order
  GroupRowForm form;             // save: where the INSERT's values lie and their columns' types (listAt 0: not told)
  // save: the places in the table's column list of the columns whose row says NOT NULL
  // and that this row holds NULL in (the INSERT writes NULL), in column order.
  std::vector<size_t> nullsInNotNull;
  // save: likewise the NOT NULL columns whose place in the records is not known
  // (StructColumn::m_bPlaceUnknown), NULL in every row.
  std::vector<size_t> unplacedInNotNull;
  // save: the columns (place in the table's column list) this row holds a value longer
  // than their row's length in, with the bytes the longest of them needs, in column order.
  std::vector<std::pair<size_t, uint16_t>> longerThanColumn;

  void Clear() {
    grid.clear();
    insert.clear();
    params.clear();
    form = GroupRowForm();
    nullsInNotNull.clear();
    unplacedInNotNull.clear();
    longerThanColumn.clear();
  }
};

// The statements that surround a saved row. identityOn/identityOff are empty when the
// table has no identity column.
struct RowSaveTexts {
  std::string table;
  std::string identityOn;
  std::string identityOff;
};

class RowDecoder {
 public:
  virtual ~RowDecoder() = default;
  virtual RowResult Decode(const RowPage& page, size_t recordOffset, DecodedRow* out) = 0;
  // Damage found while decoding goes to sink when set (nullptr: to the damage log).
  virtual void SetDamageSink(std::vector<std::string>* sink) = 0;
  // The lines that name large-value pages failing their check go to sink when set
  // (nullptr: to the log as they are).
  virtual void SetFailingPageSink(std::vector<std::string>* sink) = 0;
  virtual const RowSaveTexts& saveTexts() const = 0;
  // The values lost in the rows decoded so far: read as NULL, large values not read or
  // cut short.
  virtual LossCounts lost() const = 0;
};

// The result of a record that its decoder could not read as a row: kNotARow when its
// first byte marks a record kind that is no row (classify: the table's row format),
// kRejected otherwise, also when a row's status stands over a layout that does not fit.
RowResult UndecodedRecord(ByteView page, size_t recordOffset, RecordKind (*classify)(uint8_t));

// A column that the row should hold but that has no storage entry in the catalog (its
// rowset-column row was damaged): nothing tells where its value lies.
bool LacksStorage(const StructColumn& column);

// The damage line of a page's skipped records (n > 0).
std::string DamagedRecordsText(size_t n, uint16_t fileId, uint32_t pageId, const std::string& table);
// The damage line of a data page whose slot array is damaged (PageSlots::status()): the
// same in every mode.
std::string SlotArrayDamageText(const Status& why, uint16_t fileId, uint32_t pageId, const std::string& table);

// The decoder of table's row format: plain rows (no compression, no sparse columns),
// sparse-column rows or compressed rows. nullptr when no decoder reads that format
// yet (the table's rows are then counted only), with the log line that says so in
// *unsupported when given.
std::unique_ptr<RowDecoder> MakeRowDecoder(const DecoderInputs& in, const StructTable& table, ValueOutput output,
                                           std::string* unsupported = nullptr);

}  // namespace mq
