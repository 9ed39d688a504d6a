// Table row readers: every row of one user table, found through the table's IAM pages
// (single-page pointers and extent bitmaps) on its data pages, counted, listed into
// the grid or saved into the target database.
//
// IAM page records (offsets from the record start):
//   header record (fixed-part length 94): 41..43 the first page id of the covered range
//     without its low 8 bits (S), 44 u16 its file id (F), 46 eight single-page pointers
//     of 6 bytes (u32 page id, u16 file id; page id 0 = none)
//   extent bitmap (any other record): 7988 bytes from 4; bit j of byte i set = extent
//     8i + j of the range, at byte offset (8i + j + 32 S) x 65536 of file F, belongs to
//     the table.
#pragma once

#include <cstdint>

#include "rows/plain_row_decoder.h"

namespace mq {

class CDivOvurizedTool;
struct StructTable;

// Rows per AddRecordRows call while listing.
constexpr size_t kRowBatchSize = 256;

// 7.0/2000 catalogs: IAM and data pages carry the table's object id.
void ReadTableRows2000(CDivOvurizedTool& engine, StructTable& table, uint8_t mode);
// 2005-or-later catalogs: IAM and data pages carry one of the table's allocation units.
void ReadTableRows2005(CDivOvurizedTool& engine, StructTable& table, uint8_t mode);
// The reader of the opened database's catalog kind.
void ReadTableRows(CDivOvurizedTool& engine, StructTable& table, uint8_t mode);

}  // namespace mq
