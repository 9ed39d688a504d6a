// Foreign keys: composed at scan time from the catalog's foreign-key rows (system
// table 14 on 7.0/2000, 74 on 2005 or later) and the constraint entries, kept in
// ScanStatements::foreignKeys, and sent at the end of a save, when every table holds its
// rows. A preview of a foreign key (selected by its object id) shows the whole element
// the scan keeps, second statement included.
#pragma once

#include <cstdint>
#include <string>

#include "definitions/definition_writer.h"
#include "definitions/scan_statements.h"
#include "engine/catalog_read/opened_database.h"

namespace mq {

struct SaveTarget;

inline constexpr const char* kForeignKeyFailureFile = "ForeignKey.txt";

// The tail of a 7.0/2000 statement after its last ")" by the constraint's status
// byte: options and, after CR LF CR LF, the CHECK or NOCHECK statement. tableText is the
// bracketed table, constraint the bracketed constraint name.
std::string ForeignKeyTail2000(uint8_t status, const std::string& tableText, const std::string& constraint);

// A 2005-or-later statement's WITH clause (" WITH CHECK ", " WITH NOCHECK ") and tail
// by the status byte (0x01 disabled, 0x02 not for replication, 0x04 not trusted, 0x10
// update cascade, 0x40 delete cascade).
struct ForeignKeyClauses2005 {
  std::string with;
  std::string tail;
};
ForeignKeyClauses2005 ForeignKeyClauses(uint8_t status, const std::string& tableText, const std::string& constraint);

// The scan (request not a preview) appends each statement; a preview stops at the
// selected constraint.
void WriteForeignKeys2000(const OpenedDatabase& db, WriterRequest& request);
void WriteForeignKeys2005(const OpenedDatabase& db, WriterRequest& request);
// The scan's calls: statements appended to composed.foreignKeys, no preview, nothing sent.
void WriteForeignKeys2000(const OpenedDatabase& db, ScanStatements& composed);
void WriteForeignKeys2005(const OpenedDatabase& db, ScanStatements& composed);

// The Save task's step after the CHECK constraints: sends every kept statement; each
// rejected one is appended to "ForeignKey.txt" (created at the first rejection of the
// call) as CR LF and the statement.
void ExecuteForeignKeyStatements(const ScanStatements& composed, SaveTarget& target);

}  // namespace mq
