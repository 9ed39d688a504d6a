// The storage rows of a 2005-or-later catalog: where each table's rows and each column's
// values lie. Offsets from the record start, integers little-endian; an 8-byte rowset or
// allocation-unit id is compared by its bytes 2 to 7 only (the 32-bit key at +2, the
// 16-bit key at +6).
//
// Allocation-unit row (system table 7):
//   4 allocation-unit id (8 bytes; its bytes 2 to 5 at 6 are the object id and its bytes
//   6 and 7 at 10 the index id the unit's page headers carry), 12 unit type (1: in-row data), 13 owning rowset id (keys at 15
//   and 19), 39 first IAM page id, 43 its file id, 45 used-page count (8 bytes).
// Rowset row (system table 5), fixed end 0x27 (2005) or 0x39:
//   4 rowset id (keys at 6 and 10), 13 owning object id, 17 index id (32 bits; 0 heap,
//   1 clustered), 31 row count (8 bytes), 39 compression level (0 none, 1 ROW, 2 PAGE;
//   read on later files only: a 2005 row's column count lies there).
// Rowset-column row (system table 3, on 2005 table 4), fixed end 0x22, 0x36 or 0x3A:
//   4 rowset id (keys at 6 and 10), 12 column id (16 bits), 14 its high half (0 for a
//   table's column), 16 storage column id; on 2008 or later also 28 the values' type
//   word (its low byte a system type id), 32 the collation id of a character column (0
//   for any other type), 36 its place in the rowset's key (0: none), 40 status, 44 leaf
//   offset, 46 its offset in the upper levels' rows, 48 the leaf null bit (16 bits: the
//   column's place in a record's null bitmap, 1-based), 50 its place in the null bitmap
//   of the upper levels' rows (0: none), 52 the bit position of a bit column.
//   In a nonclustered index's rowset the ids at 12 and 16 both count the index's own
//   columns 1, 2, … (its key first): no field names the table column a place holds (only
//   the index-column rows do), so there a key column is witnessed by its type and length.
// Column-offset row (system table 13, 2005 only), fixed end 0x29:
//   4 rowset id (keys at 6 and 10), 12 storage column id, 31 leaf offset, 35 bit position,
//   37 the leaf null bit (the column's place in a record's null bitmap).
// A rowset or rowset-column row whose only variable value is 16 bytes long carries its
// GUID there.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

struct AllocationUnitRow2005 {
  uint32_t unitId = 0;       // the object id of the unit's page headers
  uint16_t unitIndexId = 0;  // the index id of the unit's page headers
  uint8_t type = 0;
  uint32_t ownerKey32 = 0;
  uint16_t ownerKey16 = 0;
  uint32_t firstIamPage = 0;
  uint16_t firstIamFile = 0;
  int64_t usedPages = 0;
};
// Corrupt when the fixed fields do not fit.
Status DecodeAllocationUnitRow2005(ByteView record, AllocationUnitRow2005* out);

struct RowsetRow2005 {
  uint32_t key32 = 0;
  uint16_t key16 = 0;
  int32_t ownerId = 0;
  uint32_t indexId = 0;
  int64_t rowCount = 0;
  uint8_t compression = 0;  // 0 when the row ends before it
  ByteView guid;            // a view into the record; empty when the row carries none
};
// NotFound when the fixed end is not a rowset row's; Corrupt when the fixed fields do
// not fit.
Status DecodeRowsetRow2005(ByteView record, RowsetRow2005* out);

struct RowsetColumnRow2005 {
  uint32_t key32 = 0;
  uint16_t key16 = 0;
  uint16_t columnId = 0;
  uint16_t columnIdHigh = 0;
  uint16_t storageId = 0;
  uint16_t storageIdHigh = 0;  // the partition column id's upper half: 0 in every row a server writes
  // The 2008-or-later fields, 0 when the row ends before them.
  uint16_t leafOffset = 0;
  uint32_t columnId2012 = 0;
  uint8_t nullBit = 0;
  // The 2008-or-later status (at 40): kRowsetColumnDropped for a column the table no longer
  // has, kRowsetColumnUniquifier for the uniquifier of a clustered index; nullopt on the
  // 2005 layout, whose fixed part ends before it.
  std::optional<uint32_t> status;
  // The 2008-or-later type of the values (the low byte of the type word at 28): the
  // system type id of the column, but for a CLR type, stored as varbinary. 0 on 2005.
  uint8_t storedType = 0;
  uint16_t storedLength = 0;  // of a character or binary type; 0 on 2005
  uint16_t keyOrdinal = 0;    // its place in its rowset's key, 1-based; 0 on 2005
  ByteView guid;  // a view into the record; empty when the row carries none
};
// Flags of the 2008-or-later status: a dropped column, the uniquifier, a NOT NULL column.
constexpr uint32_t kRowsetColumnDropped = 0x02, kRowsetColumnUniquifier = 0x10, kRowsetColumnNotNull = 0x80;
// NotFound when the fixed end is not a rowset-column row's; Corrupt when the fixed
// fields up to the storage column id do not fit.
Status DecodeRowsetColumnRow2005(ByteView record, RowsetColumnRow2005* out);

constexpr uint8_t kColumnOffsetRowFixedEnd2005 = 0x29;

struct ColumnOffsetRow2005 {
  uint32_t key32 = 0;
  uint16_t key16 = 0;
  uint16_t storageId = 0;
  uint16_t leafOffset = 0;
  uint8_t nullBit = 0;
  uint16_t columnId = 0;
};
// NotFound when the fixed end is not a column-offset row's; Corrupt when the fixed
// fields do not fit.
Status DecodeColumnOffsetRow2005(ByteView record, ColumnOffsetRow2005* out);

}  // namespace mq
