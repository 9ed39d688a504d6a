// ScanStatements: what the scan-time writers compose from one catalog for a save to
// send when every table holds its rows: each table's CHECK statements, with the CHECK
// texts refused in their place, the foreign keys' statements, and how many of those
// definitions could not be composed. The scan fills it
// anew; a save reads it and keeps it for the next save of the same scan.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace mq {

// A stored text that a save does not send, found when it was composed at scan time:
// what it is ("CHECK constraint [CK] of table [dbo].[T]"), why, and the text.
struct StructRefusedText {
  std::string m_strWhat;
  std::string m_strWhy;
  std::string m_strText;
};

// The CHECK constraints of one table, in the order of their rows.
struct TableChecks {
  std::vector<std::string> statements;
  std::vector<StructRefusedText> refused;  // reported by the save in their place
};

// One foreign key: its statement, its constraint's name (for the log of a refusal), and
// the object ids of its table and of the table it references.
struct ForeignKeyStatement {
  std::string text;
  std::string name;
  int32_t table = 0;
  int32_t refTable = 0;
};

struct ScanStatements {
  std::unordered_map<int32_t, TableChecks> checks;  // by table object id
  std::vector<ForeignKeyStatement> foreignKeys;
  // The catalog's foreign keys and CHECK constraints no statement could be composed for:
  // their rows were lost, or name what the catalog does not hold.
  int64_t definitionsLost = 0;
};

}  // namespace mq
