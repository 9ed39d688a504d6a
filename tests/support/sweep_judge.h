// The damage sweep's rule (damage_sweep.h): what one damaged copy's save did against the
// undamaged file's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/damage_edits.h"
#include "tests/support/sweep_sample.h"
#include "tests/support/sweep_save.h"

namespace mq::fixture {

// What the rule found in one copy.
struct CopyVerdict {
  bool scanned = false;
  bool succeeded = false;
  int64_t rowsLost = 0;     // rows of the undamaged save not saved, nor saved altered
  int64_t rowsForeign = 0;  // rows saved that the file does not hold
  int64_t rowsAltered = 0;  // damaged records saved with other values
  bool rowsChanged = false;  // a table saved rows other than the undamaged save's, or fewer
  int64_t columnsLost = 0;  // columns of the undamaged save's tables not created
  int64_t columnsAltered = 0;  // columns of them created renamed or defined otherwise
  // A table whose columns were lost or altered has no line naming it.
  bool columnsUnnamed = false;
  // Names and columns the undamaged save does not hold: a table or column renamed, a
  // column's definition changed.
  int64_t namesAltered = 0;
  // A line that a page fails its checksum was all that named an altered table.
  bool namedByChecksum = false;
  // Tables that lost rows or columns with no line naming them, or in a save that succeeded.
  std::vector<std::string> silentLosses;
  // Tables that saved rows the file does not hold (beyond their damaged records).
  std::vector<std::string> foreignRows;
  // Tables saved altered (their own damaged records, or any row, column or name where the
  // catalog or the table's large values were damaged) with no line naming them, where the
  // damage is one a reader can see: a page zeroed, swapped or cut off, a header field set.
  std::vector<std::string> unreportedAltered;
  // The same where the damage was bit flips or zeroed runs inside records, on a page
  // that carries a checksum: the page's failing checksum tells the damage.
  std::vector<std::string> alteredUnderChecksum;
  // The same on pages that carry no checksum: nothing in the file tells such a value
  // from a sound one, so this is a figure, not a fault.
  std::vector<std::string> alteredInPlace;
  // Definitions of the undamaged save not created, and those created otherwise (the same
  // name, another text).
  int64_t definitionsLost = 0, definitionsAltered = 0;
  // Definitions lost or altered with no line naming them (nor their table, nor a page the
  // damage reached), or in a save that succeeded.
  std::vector<std::string> silentDefinitions;
  // Statements with an empty name or a column without a type: never written, damage or not.
  std::vector<std::string> emptyNames;
  // Statements a server refuses by T-SQL's rules on the CREATE (an identity or PRIMARY KEY
  // column declared NULL, a fill factor past 100, a NULL inserted into a column declared
  // NOT NULL that no ALTER COLUMN made nullable): never written, damage or not.
  std::vector<std::string> refusedStatements;
  // Columns that saved as values more of the NULLs the undamaged save holds than the
  // damage changed records of their table: values the file does not hold (the records'
  // null bitmaps mark them NULL), damage or not, line or not.
  std::vector<std::string> inventedValues;
  std::string detail;   // the first offending row's text, cut short
  std::string failure;  // the save crashed or hung ("crashed (signal 11)")
  bool Violates() const {
    return !failure.empty() || !silentLosses.empty() || !foreignRows.empty() || !unreportedAltered.empty() ||
           !alteredUnderChecksum.empty() || !emptyNames.empty() || !silentDefinitions.empty() ||
           !refusedStatements.empty() || !inventedValues.empty();
  }
  // The save differs from the undamaged save's in any way: a row, a column, a name or a
  // definition lost or altered.
  bool Changed() const {
    return rowsChanged || rowsLost > 0 || rowsForeign > 0 || rowsAltered > 0 || columnsLost > 0 || columnsAltered > 0 ||
           namesAltered > 0 || definitionsLost > 0 || definitionsAltered > 0 || !alteredInPlace.empty();
  }
  std::string Text() const;  // what it violates, one line
};

// The rule, table by table, comparing the rows each table's INSERTs saved (their text
// after the table's name) with the undamaged save's as multisets: `missing` rows of the
// undamaged save not saved, `extra` rows saved that it does not hold (a table the
// undamaged save lacks, a damaged name, is compared with all of the file's rows, and its
// rows stand for the missing rows of the table they belong to: a name altered, not rows
// lost). An extra row pairs with a missing one as a damaged record saved altered, up to
// one per record of the table whose bytes (or slot entry) the damage changed; without
// limit where the damage reached a catalog page (the columns of every row may change) or
// one of the table's large-value pages. Then: missing rows not paired are lost, and need
// a "Damaged data skipped" / "Not saved" / "Not created" line naming the table (by its
// name or object id) and a save that did not succeed; extra rows not paired are rows the
// file does not hold; paired rows count as the damaged records themselves only when such
// a line names the table, or, for damage inside records on pages that carry a checksum,
// a line that such a page fails its checksum in a save that did not succeed. The
// columns of each CREATE are judged the same way: a column of the undamaged save that is
// not created is lost; a column renamed or defined otherwise, and a table created under
// a name the undamaged save does not hold, are names altered. In a file cut short, a
// table none of whose object, rowset or index rows is left before the cut is named by
// the line that names the cut. The definitions (the statements other than INSERTs) are
// compared as multisets of their texts: one of the undamaged save not created is lost,
// one created with another text under its name is altered; each needs a line that
// names it, its table or a page the damage reached, and a lost one a save that did not
// succeed (an altered one without a line is judged as an altered row is).
CopyVerdict JudgeCopy(const SweepSample& sample, const Damage& damage, const FileSave& save);

// A witness test's case: a damage-apply edit text on a sample and a part of the line that
// must name what it damaged.
struct WitnessCase {
  const char* what;
  const char* sample;
  const char* edits;
  const char* line;
};

// One damage-apply edit text on a sample, saved and judged as the sweep saves and judges a
// copy: the witness tests' case. named: a line of the save's log holds `line`.
struct EditedCopy {
  FileSave save;
  CopyVerdict verdict;
  bool named = false;
};
EditedCopy SaveEditedCopy(const SweepSample& sample, const std::string& edits, const std::string& line,
                          const std::string& dataFolder);

}  // namespace mq::fixture
