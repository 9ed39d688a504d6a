/*
 * Decodes a foreign key's record into its ids and two parallel column lists, where entry i of one
 * pairs with entry i of the other.
 */
#include "engine/system_rows/reference_row_2000.h"

#include <string>

#include "engine/system_rows/catalog_walk.h"

namespace mq {

namespace {

// bytes must hold at least 2 * n bytes: each read is dereferenced without a test, so the caller
// checks the size first.
std::vector<uint16_t> ColumnIds(ByteView bytes, size_t n) {
  std::vector<uint16_t> ids;
  for (size_t i = 0; i < n; ++i) ids.push_back(*bytes.U16(2 * i));
  return ids;
}

}  // namespace

Status DecodeReferenceRow2000(ByteView record, ReferenceRow2000* out) {
  *out = ReferenceRow2000();
  if (record.U8(2).value_or(0) != kReferenceRowFixedEnd2000 || VariableColumnCount(record) != 2)
    return Status::NotFound("not a reference row");
  ByteReader rd(record, 4);
  out->constraintId = rd.I32();
  out->tableId = rd.I32();
  out->refTableId = rd.I32();
  rd.Seek(18);
  out->keyCount = rd.U16();
  if (!rd.ok()) return Status::Corrupt("shorter than its fixed part");
  out->fixedPartRead = true;
  const size_t n = out->keyCount;
  auto cols = VariableColumn(record, 0);
  auto refCols = VariableColumn(record, 1);
  // This check is what lets ColumnIds read freely: with n = 3 each value needs 6 bytes, and bytes
  // past those are ignored.
  if (n == 0 || n > kMaxReferenceKeyColumns2000 || !cols || !refCols || cols->bytes.size() < 2 * n ||
      refCols->bytes.size() < 2 * n)
    return Status::Corrupt("its " + std::to_string(n) + " key columns do not fit the row");
  out->columns = ColumnIds(cols->bytes, n);
  out->refColumns = ColumnIds(refCols->bytes, n);
  return Status::Ok();
}

}  // namespace mq
