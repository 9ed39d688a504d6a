// Allocation units, rowsets and IAM chains of the 2005-or-later catalog: how a
// table's rows are found. A table's heap or clustered index has one rowset per
// partition; each rowset owns an in-row-data allocation unit whose IAM chain lists
// its extents and whose id the pages of the unit carry in their headers.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/catalog.h"
#include "engine/catalog_read/reader_handover.h"
#include "engine/files/system_table_pages.h"
#include "engine/system_rows/storage_rows_2005.h"
#include "platform/byte_view.h"

namespace mq {

class DatabaseFiles;

struct StructAllocUnit {
  uint32_t m_nOwnerKey32 = 0;     // bytes 2-5 of the owning rowset id
  uint16_t m_nOwnerKey16 = 0;     // bytes 6-7 of the owning rowset id
  int64_t m_nUnitUsedPages = 0;
  uint64_t m_nAllocUnitId = 0;    // the unit as its page headers name it (UnitIdOf)
  std::vector<TableIAMAddress> m_arrUnitIamPages;  // chain order
  // Whether the row names no first IAM page though it counts used pages (FirstIamLost).
  bool m_bFirstIamLost = false;
  // The row names the same owner rowset as another in-row unit's row: which of them is
  // the rowset's is not known, so neither is joined to a table.
  bool m_bOwnerShared = false;
  // The row lies on a page the PFS marks free: an old copy, no evidence.
  bool m_bOnFreePage = false;
  std::string m_strRowPlace;  // where the row lies, for the damage lines
};

// The allocation-unit rows: the in-row units, and the large-value and row-overflow
// units (UnitIdOf) by the key of the rowset that owns them.
struct AllocationUnitRows {
  std::vector<StructAllocUnit> inRow;
  std::multimap<uint64_t, uint64_t> largeValueUnits;
};

// ---- Two rows that name one storage id ----------------------------------------------
// The rules ReadRowsets applies to the rows it has read, before it joins them to tables.

// A rowset's key: bytes 2 to 7 of its id, as rowset, rowset-column and unit rows keep it.
inline uint64_t RowsetKey(uint32_t k32, uint16_t k16) { return (uint64_t(k16) << 32) | k32; }

// A rowset row as read, kept until every row is read.
struct HeldRowsetRow {
  RowsetRow2005 row;  // row.guid is not kept: the page it points into is gone
  std::string guid;
  bool onFreePage = false;
  std::string place;
  bool damaged = false;  // its id is another rowset's: not joined to its table
};

// The columns of a rowset as its rowset-column rows list them, from pages not marked free.
struct RowsetColumns {
  std::set<uint16_t> tableColumnIds;  // a table's own columns: not column id 0 (the uniquifier)
  int stored = 0;                     // every column its records hold
};
using RowsetColumnMap = std::unordered_map<uint64_t, RowsetColumns>;  // by RowsetKey

// What the two rules read besides the rowset and unit rows.
struct SharedIdEvidence {
  // The rowset-column rows: walked when a rule first asks, once for both.
  std::function<const RowsetColumnMap&()> rowsetColumns;
  // How many columns the records on a unit's data pages hold (nullopt: none found).
  std::function<std::optional<uint16_t>(const StructAllocUnit&)> unitRecordColumns;
  // The rowset rows keep a compression level (2008 or later; on 2005 the column count
  // lies there).
  bool compressionKept = true;
};

// A rowset id is given out once: rowset rows (of any index) of two objects or indexes
// that name one id cannot both hold. A listed table's row among them whose columns are
// not the rowset's (by its rowset-column rows) is the damaged one: the table takes the
// rowset that no rowset row names, that has an in-row unit, and whose columns are its
// own, when there is one such rowset alone; else the row is damaged and its table goes
// into storageDamaged, whose rows are then not read. When the rowset's columns are not
// known, or are those of two of the tables, every row of them is damaged. Returns the
// damage lines, in order.
std::vector<std::string> CheckSharedRowsetIds(const SharedIdEvidence& evidence,
                                              const std::vector<StructAllocUnit>& units,
                                              const std::unordered_map<int32_t, StructTable*>& tables,
                                              std::vector<HeldRowsetRow>& held,
                                              std::unordered_set<const StructTable*>& storageDamaged);

// Two in-row units that name one rowset, with one rowset of a table that no unit names:
// one unit is that rowset's. The one whose records hold as many columns as that rowset
// lists, where the other's hold as many as the named rowset lists and the two counts
// differ, is taken as its unit; otherwise neither is joined (m_bOwnerShared stays).
// Rowsets of compressed rows are not compared. Returns the damage line, if any.
std::optional<std::string> ResolveSharedUnits(const SharedIdEvidence& evidence, std::vector<StructAllocUnit>& units,
                                              const std::vector<HeldRowsetRow>& held);

// In this order, after the columns: the allocation units with their IAM chains; the
// rowsets, which join the units to tables (where two rowsets name one unit, or one
// rowset id two owners, the rowset columns tell them apart; a unit whose owner is
// settled so changes in units) and mark the tables whose rows cannot be found, returning
// the rows of the heaps and clustered indexes whose table is not listed; the stored
// columns' places (2008 or later: in the rowset columns, which add to loss the columns
// only they name when column rows were lost; 2005: in the column offsets). A storage row
// that names another's column or place is named and its column left out (in loss);
// the caller counts the columns left out (CountDamagedColumns) after both.
AllocationUnitRows ReadAllocationUnits(DatabaseFiles& files, const PageList& allocUnitPages);
UnlistedOwnerRows ReadRowsets(DatabaseFiles& files, const PageList& rowsetPages, const PageList& rowsetColumnPages,
                              AllocationUnitRows& units, const ObjectRowIds& objectRows, Catalog& catalog);
void ReadRowsetColumns(DatabaseFiles& files, const PageList& rowsetColumnPages, ColumnLoss& loss, Catalog& catalog);
void ReadColumnOffsets2005(DatabaseFiles& files, const PageList& columnOffsetPages, ColumnLoss& loss,
                           Catalog& catalog);

// Lowercase 8-4-4-4-12 text of a 16-byte GUID as SQL Server stores it.
std::string GuidText(ByteView guid16);

}  // namespace mq
