// Allocation units, rowsets and IAM chains of the 2005-or-later catalog: how a
// table's rows are found. A table's heap or clustered index has one rowset per
// partition; each rowset owns an in-row-data allocation unit whose IAM chain lists
// its extents and whose id the pages of the unit carry in their headers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/lost_tables.h"
#include "engine/system_table_pages.h"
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

// In this order, after the columns: the allocation units with their IAM chains; the
// rowsets, which join the units to tables (where two rowsets name one unit, or one
// rowset id two owners, the rowset columns tell them apart; a unit whose owner is
// settled so changes in units) and mark the tables whose rows cannot be found, returning
// the rows of the heaps and clustered indexes whose table is not listed; the stored
// columns' places (2008 or later: in the rowset columns, which add to loss the columns
// only they name when column rows were lost; 2005: in the column offsets).
AllocationUnitRows ReadAllocationUnits(DatabaseFiles& files, const PageList& allocUnitPages);
UnlistedOwnerRows ReadRowsets(DatabaseFiles& files, const PageList& rowsetPages, const PageList& rowsetColumnPages,
                              AllocationUnitRows& units, const ObjectRowIds& objectRows, Catalog& catalog);
void ReadRowsetColumns(DatabaseFiles& files, const PageList& rowsetColumnPages, ColumnLoss& loss, Catalog& catalog);
void ReadColumnOffsets2005(DatabaseFiles& files, const PageList& columnOffsetPages, Catalog& catalog);

// Lowercase 8-4-4-4-12 text of a 16-byte GUID as SQL Server stores it.
std::string GuidText(ByteView guid16);

}  // namespace mq
