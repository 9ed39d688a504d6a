// The damage sweep: damaged copies of a data file, each saved in memory as `mdfbench save
// COPY --record DIR` saves a file, and judged against the save of the undamaged file by
// one rule. Every table saves all its rows, or a "Damaged data skipped" line names it and
// the save ends incomplete; and no row is saved that the undamaged file does not hold,
// beyond the damaged records themselves.
//
// A damage is a list of edits with a text form that replays it (`mdfbench damage-apply`):
//   zero P          page P zeroed          zero P+O:N   N bytes zeroed at offset O of page P
//   set P+O=HEX     bytes written          xor P+O=HEX  bytes xored (bit flips)
//   swap P,Q        two pages swapped      cut P[+O]    the file ends at page P (offset O)
//   copy P,Q        page P copied unchanged onto page Q
// joined by "; ".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace mq::fixture {

struct DamageEdit {
  enum class Op { kZero, kSet, kXor, kSwap, kCut, kCopy };
  Op op = Op::kZero;
  size_t page = 0;
  size_t offset = 0;
  size_t length = 0;  // kZero: bytes zeroed (a whole page when offset and length are 0)
  std::string bytes;  // kSet, kXor
  size_t other = 0;   // kSwap: the second page; kCopy: the page written
};

struct Damage {
  std::string kind;  // the damage kind that made it (DamageKinds())
  std::vector<DamageEdit> edits;
  uint64_t seed = 0;  // random: the sweep's seed, and the copy's number under it
  int copy = -1;
  // A system row's field (the field kinds): whose row ("dbo.Orders.Freight") and which
  // field, zeroed or flipped ("column row: type, zeroed").
  std::string row, field;
};

std::string EditsText(const std::vector<DamageEdit>& edits);
// The edits of their text form; nullopt for a text that is not one.
std::optional<std::vector<DamageEdit>> ParseEdits(const std::string& text);
// Why the edit cannot be made to a file of fileBytes bytes as it was asked, or "": it
// starts past the file's end, or its bytes reach past the page it names into the next.
std::string EditProblem(const DamageEdit& edit, size_t fileBytes);
// The damaged copy: the edits applied in order to the bytes of the file.
std::string ApplyEdits(const std::string& clean, const std::vector<DamageEdit>& edits);
// "kind: edits" (and the seed of a random damage): one line that names a copy.
std::string DamageText(const Damage& damage);

// The kinds of damage the sweep makes, in order: zero-page, owner-byte, type-byte (every
// page), type-2, slots-0, slots-large (every data page), cut (every page boundary),
// map-free (an IAM page zeroed with a data page of its unit marked free in the PFS),
// map-owner (an IAM page zeroed and another unit's data page given its object id),
// catalog-page (each allocated data or text page of the system tables zeroed), object-field,
// storage-field, column-field (each field of the object, storage and column rows of each
// user table zeroed, and its lowest bit flipped: tests/support/system_row_fields.h),
// random (bit flips, zeroed runs and pages, swapped pages; mostly allocated pages).
const std::vector<std::string>& DamageKinds();
// Kinds a sweep makes only when named: stale-image (each allocated data, index or text
// page of the system tables copied unchanged onto the next page the PFS marks free, as a
// server leaves an old image of a page), pfs-bit (the allocated bit of each such page's
// PFS byte flipped).
const std::vector<std::string>& NamedOnlyDamageKinds();
bool IsDamageKind(const std::string& kind);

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
  double seconds = 0;
};

// Scans the file held in bytes (its name that of path) and saves every table through a
// recording connection, on the calling thread, as `mdfbench save --record` does; keeps
// the text of the rows that knownRows (when given) does not hold.
FileSave SaveFileInMemory(const std::string& path, std::string bytes, const std::string& dataFolder,
                          const RowCounts* knownRows = nullptr);

// The undamaged file: its bytes, its save, and which table owns each page.
class SweepSample {
 public:
  // Reads and saves the sample at path; ok() is false when it cannot be read.
  SweepSample(const std::string& path, const std::string& dataFolder);
  ~SweepSample();
  bool ok() const;
  const std::string& path() const;
  const std::string& name() const;  // the file name
  const std::string& bytes() const;
  const FileSave& save() const;
  // Whether most of its allocated pages carry a page checksum (bit 0x200 of the header's
  // flag word): a file written under page verification CHECKSUM, not one of 7.0/2000 or
  // under torn-page detection.
  bool carriesChecksums() const;

  // The damaged copies of the kinds asked for; random ones from seed, randomCopies of them.
  std::vector<Damage> Copies(const std::vector<std::string>& kinds, uint64_t seed, int randomCopies) const;

  struct Impl;
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// What the rule found in one copy.
struct CopyVerdict {
  bool scanned = false;
  bool succeeded = false;
  int64_t rowsLost = 0;     // rows of the undamaged save not saved, nor saved altered
  int64_t rowsForeign = 0;  // rows saved that the file does not hold
  int64_t rowsAltered = 0;  // damaged records saved with other values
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
  // column declared NULL, a fill factor past 100): never written, damage or not.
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

// The figures of a sweep.
struct SweepFigures {
  // lostRows: copies that lost rows or columns; alteredInPlace: copies altered in place
  // with no line on pages without a checksum.
  int64_t copies = 0, notScanned = 0, failed = 0, lostRows = 0, lostAndSucceeded = 0, foreignRows = 0, alteredInPlace = 0;
  int64_t namesAltered = 0;       // copies that saved a name or column the file does not hold with no line
  int64_t namedByChecksum = 0;    // copies whose alteration only a failing checksum named
  // Copies that lost or altered a table's columns; of them, those that ended in success,
  // and those with no line naming such a table.
  int64_t columnsChanged = 0, columnsChangedAndSucceeded = 0, columnsChangedUnnamed = 0;
  // Copies that lost or altered definitions, and of them those that ended in success.
  int64_t lostDefinitions = 0, lostDefinitionsAndSucceeded = 0;
  int64_t refused = 0;  // copies that wrote a statement a server refuses
  // Copies that saved as a value a NULL the records hold, and of them those that ended in
  // success.
  int64_t inventedValues = 0, inventedAndSucceeded = 0;
  int64_t violating = 0;
  double seconds = 0, saveSeconds = 0;
  void Add(const CopyVerdict& v, double saveSeconds);
  void Merge(const SweepFigures& other);
  std::string Text() const;
};

// Runs each copy's save and judgement in `processes` worker processes (a save runs
// threads of its own; processes keep them apart), so that a copy whose save crashes or
// hangs past hangSeconds is reported as such and the sweep goes on. report is called in
// the calling process with each copy as it ends (not in order).
void RunSweep(const SweepSample& sample, const std::vector<Damage>& copies, int processes, double hangSeconds,
              const std::function<void(const Damage&, const CopyVerdict&, double seconds)>& report);

}  // namespace mq::fixture
