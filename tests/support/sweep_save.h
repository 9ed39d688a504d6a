// One save of a data file in memory, as the damage sweep (damage_sweep.h) makes of the
// undamaged file and of each damaged copy, and what it leaves: the statements it sent,
// read table by table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace mq::fixture {

// A table's rows as a save writes them, counted: each INSERT by a digest of its text
// after the table's name (the column list) and of its values.
using RowCounts = std::unordered_map<uint64_t, int>;

// What a save of a file left: the rows of each table by the name its INSERTs use.
struct FileSave {
  bool scanned = false;    // the scan listed tables, so the save ran
  bool succeeded = false;  // the save ended in success
  std::map<std::string, RowCounts> rows;
  // Each created table's columns by the name its CREATE uses: a column's bracketed name
  // and the rest of its definition, in order.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> columns;
  // The definitions: every statement other than the INSERTs, the CREATE TABLEs' columns
  // and IDENTITY_INSERT, in order; a CREATE TABLE's constraints each as its own, after
  // the table's name ("[dbo].[T] CONSTRAINT [PK_T] PRIMARY KEY ...").
  std::vector<std::string> definitions;
  // The start of the statement of each row that is not among the known rows.
  std::unordered_map<uint64_t, std::string> rowTexts;
  // The values each table's INSERTs saved, by the name the INSERTs use, column by column
  // (its bracketed name): how many, and how many of them NULL.
  struct ColumnValues {
    int64_t values = 0, nulls = 0;
  };
  std::map<std::string, std::map<std::string, ColumnValues>> values;
  std::vector<std::string> log;
  std::vector<std::string> refused;  // statements the connection refused, in order
  double seconds = 0;
};

// Scans the file held in bytes (its name that of path) and saves every table through a
// recording connection, on the calling thread, as `mdfbench save --record` does; keeps
// the text of the rows that knownRows (when given) does not hold. refuseAlterOfKeyColumns:
// the connection refuses an ALTER COLUMN of a column an index or key depends on, as a
// server does.
FileSave SaveFileInMemory(const std::string& path, std::string bytes, const std::string& dataFolder,
                          const RowCounts* knownRows = nullptr, bool refuseAlterOfKeyColumns = false);


// The end of the bracketed name parts from at ("[s].[t]").
size_t NameEnd(const std::string& statement, size_t at);
// "dbo.Order Details" of "[dbo].[Order Details]".
std::string PlainName(const std::string& bracketed);

}  // namespace mq::fixture
