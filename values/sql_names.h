// Names and texts as T-SQL statements carry them: every writer of the target side
// and the row decoders escape through these, so that no name or literal can break
// out of its brackets or quotes.
#pragma once

#include <string>

namespace mq {

// "[" + name with every "]" written "]]" + "]".
std::string BracketName(const std::string& name);

// The table as the statements name it: "[schema].[name]" on 2005-or-later databases
// (full holds "schema.name"; schema, when known, says where to split), "[name]" on
// 7.0/2000. The catalog's tables have TableText(StructTable, ...) in engine/catalog.h.
std::string TableText(const std::string& full, const std::string& schema, bool sql2005Plus);

// A text as the body of a quoted literal (platform/sql_literal.h): every "'" written
// twice, a backslash before a line break kept.
std::string EscapeQuotes(const std::string& text);

// Object names equal as the tree's look-ups compare them: the letters A-Z folded,
// every other character exact.
bool NamesEqualFoldingAscii(const std::string& a, const std::string& b);

// Whether name names the table the tree labels label ("schema.name", or "name" on
// 7.0/2000): the whole label, or the part after a dot, case and all.
bool TableLabelNames(const std::string& label, const std::string& name);

}  // namespace mq
