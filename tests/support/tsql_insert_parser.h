// A small reader of T-SQL INSERT statements, for comparing decoded rows with the
// scripts that filled the sample databases: INSERT [INTO] table [(columns)] VALUES
// (values), with literals ('..', N'..', 0x.., numbers, NULL), CAST(literal AS type)
// and other calls kept as text. Comments and quoted texts are skipped when looking for
// statements.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace mq::fixture {

struct SqlLiteral {
  enum Kind { kNull, kNumber, kString, kUnicode, kBinary, kCast, kCall, kOther };
  Kind kind = kOther;
  std::string text;      // string contents (quotes undone, UTF-8 as in the script), digits, hex digits
                         // without 0x (upper case), or the raw text of a call
  std::string castType;  // kCast: the type named after AS, lower case
  std::vector<SqlLiteral> castInner;  // kCast: the literal being cast (one element)
};

struct ScriptInsert {
  std::string table;                 // last part of the name, quotes and brackets removed
  std::vector<std::string> columns;  // empty when the statement names none
  std::vector<SqlLiteral> values;
  bool usesVariables = false;        // a value names an @variable (an INSERT of a procedure)
  size_t line = 0;                   // 1-based line of the INSERT keyword
};

std::vector<ScriptInsert> ParseInserts(const std::string& script);

// Removes the lines between "-- SKIP <tag> BEGIN" and "-- SKIP <tag> END" (inclusive).
std::string RemoveSkippedBlocks(const std::string& script, const std::string& tag);

// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace mq::fixture
