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

#include "rows/row_decoder.h"
#include "rows/row_sink.h"

namespace mq {

class CDivOvurizedTool;
struct StructTable;

// The rows leave through sink. Without one, a count goes to a RowCounter and a listing
// to a GridRowSink; a save needs one (writer/row_writer.h) and decodes nothing without.
// 7.0/2000 catalogs: IAM and data pages carry the table's object id.
void ReadTableRows2000(CDivOvurizedTool& engine, StructTable& table, uint8_t mode, RowSink* sink = nullptr);
// 2005-or-later catalogs: IAM and data pages carry one of the table's allocation units.
void ReadTableRows2005(CDivOvurizedTool& engine, StructTable& table, uint8_t mode, RowSink* sink = nullptr);
// The reader of the opened database's catalog kind.
void ReadTableRows(CDivOvurizedTool& engine, StructTable& table, uint8_t mode, RowSink* sink = nullptr);

}  // namespace mq
