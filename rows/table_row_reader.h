// Table row readers: every row of one user table, found through the table's IAM pages
// (single-page pointers and extent bitmaps) on its data pages, counted, listed into
// the grid or saved into the target database.
//
// The IAM page layout: engine/iam_page.h.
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
