// The rows of a table as the save mode sends them, read back as INSERT statements:
// each "?" is replaced by its parameter written as a literal (N'..' for UTF-16 text,
// '..' for 8-bit text, 0x.. for bytes), then the statement is parsed.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app_state.h"
#include "platform/connection.h"
#include "rows/table_page_source.h"
#include "rows/table_row_reader.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/tsql_insert_parser.h"
#include "writer/save_target.h"

namespace mq {
class DatabaseFiles;
}  // namespace mq

namespace mq::fixture {

// Text of a statement with its parameters in place of the "?" markers, the real ones
// only: outside [names] and "names" (with "]]" and """" inside), 'literals' and
// comments (-- to the line's end, /* */ nested): N'..' for the Unicode types, '..'
// for the 8-bit character types (both from the UTF-16LE bytes), 0x.. for bytes.
std::string InlineParameters(const std::string& sql, const std::vector<SqlParam>& params);

// A sample database opened up to its catalog.
struct OpenedSample {
  ~OpenedSample();
  AppState app;
  RecordingReporter rep;
  std::unique_ptr<DatabaseFiles> engine;
  bool ok = false;
};
// Opens path (or the bytes of a file, when given) and reads the catalog; versionAnswer,
// when given, answers the version question.
std::unique_ptr<OpenedSample> OpenSample(const std::string& path, const std::string* bytes = nullptr,
                                         const std::function<bool(DatabaseVersion&)>& versionAnswer = {});

// A page source over the engine (writer/engine_page_source.h), for the tests of the rows,
// which see no layer above their own.
std::unique_ptr<TablePageSource> EnginePages(DatabaseFiles& files);

// Reads the rows of table through a page source over the engine.
RowsRead ReadRows(DatabaseFiles& files, const StructTable& table, RowReadMode mode, RowSink* sink = nullptr);

// Saves the rows of table through a RowWriter on the target's connection (nothing
// without one).
RowsRead SaveRows(DatabaseFiles& files, SaveTarget& target, const StructTable& table);

// The INSERT statements of every row of table (save mode), parsed.
std::vector<ScriptInsert> DecodeTableInserts(DatabaseFiles& files, StructTable& table);

}  // namespace mq::fixture
