// Allocation units, rowsets and IAM chains of the 2005-or-later catalog: how a
// table's rows are found. A table's heap or clustered index has one rowset per
// partition; each rowset owns an in-row-data allocation unit whose IAM chain lists
// its extents and whose id the pages of the unit carry in their headers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/system_table_pages.h"
#include "platform/byte_view.h"

namespace mq {

class CatalogRead;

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

// The read's allocation-unit list (kept for the read's lifetime).
std::vector<StructAllocUnit>& AllocationUnits(CatalogRead& read);

// In this order, after the columns: the in-row units with their IAM chains, the rowsets
// that join them to tables (where two rowsets name one unit, or one rowset id two
// owners, the rowset columns tell them apart), the stored columns' places (2008 or
// later: in the rowset columns; 2005: in the column offsets).
void ReadAllocationUnits(CatalogRead& read, const PageList& allocUnitPages);
void ReadRowsets(CatalogRead& read, const PageList& rowsetPages, const PageList& rowsetColumnPages);
void ReadRowsetColumns(CatalogRead& read, const PageList& rowsetColumnPages);
void ReadColumnOffsets2005(CatalogRead& read, const PageList& columnOffsetPages);

// Lowercase 8-4-4-4-12 text of a 16-byte GUID as SQL Server stores it.
std::string GuidText(ByteView guid16);

}  // namespace mq
