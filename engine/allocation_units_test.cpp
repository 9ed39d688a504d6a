/*
 * Runs the 2005-or-later catalog read over small databases made up row by row, and checks how
 * tables get their rowset key, allocation units, IAM pages, row counts and column places. A
 * catalog test adds system-table rows and pages to a fixture, opens it, calls
 * ReadCatalogObjects2005 and then looks at the catalog or the log. The rows are tied by shared
 * keys: allocation unit to rowset by the rowset key, rowset to object by the object id. The GUID
 * test needs no fixture and calls GuidText directly.
 */
#include "engine/allocation_units.h"

#include <gtest/gtest.h>

#include "engine/catalog_2005.h"
#include "engine/database_files.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq {
namespace {

using fixture::AllocUnitRow;
using fixture::Bytes;
using fixture::CatalogFixture2005;
using fixture::ColumnRow2005;
using fixture::ColumnRowFields;
using fixture::ObjectRow2005;
using fixture::PageBuilder;
using fixture::RowsetColumnRow;
using fixture::RowsetRow;
using E = CatalogRead;

// Column ids run from 1 to n, so m_listColumns[0] in the checks is column 1.
void AddColumns(CatalogFixture2005& f, int32_t owner, int n) {
  for (int i = 1; i <= n; ++i) {
    ColumnRowFields c;
    c.owner = owner;
    c.columnId = uint32_t(i);
    c.name = "c" + std::to_string(i);
    f.Add(&SystemTablePages::columns, ColumnRow2005(c));
  }
}

// The page has a type word and a link to the next page of its chain; next page 0 in file 0 ends
// the chain.
std::string IamPage(uint32_t id, uint32_t nextPage, uint16_t nextFile) {
  PageBuilder p(id);
  p.TypeWord(0x0A01).Next(nextPage, nextFile);
  return p.Build();
}

TEST(AllocationUnitsTest, PartitionedTableTakesEveryUnitInRowsetOrder) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "P"));
  AddColumns(f, 100, 2);
  // Three partitions; each in-row unit has a one-page IAM chain. A LOB unit (type 2)
  // and a nonclustered rowset (index id 2) change nothing.
  f.SetPage(60, IamPage(60, 0, 0));
  f.SetPage(61, IamPage(61, 0, 0));
  f.SetPage(62, IamPage(62, 63, 1));
  f.SetPage(63, IamPage(63, 0, 0));
  // The arguments are the unit id, its type, the two parts of the owner's rowset key, the first
  // IAM page with its file, and the used pages.
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x501, 1, 0x401, 7, 60, 1, 10));
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x502, 1, 0x402, 7, 61, 1, 20));
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x503, 1, 0x403, 7, 62, 1, 30));
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x504, 2, 0x401, 7, 64, 1, 99));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x401, 7, 100, 1, 2));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x402, 7, 100, 1, 2));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x409, 7, 100, 2, 0));
  // The GUID's first three parts are stored as integers and its last eight bytes in reading order,
  // which is why the two halves are built differently.
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x403, 7, 100, 1, 1, Bytes().U32(0x0A0B0C0D).U16(0x0102).U16(0x0304).str() +
                                                                  std::string("\x05\x06\x07\x08\x09\x0a\x0b\x0c", 8)));
  f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0x401, 7, 1, 1, 4));
  f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0x401, 7, 2, 2, 8, 3));
  // Cut to 16 bits, 0x10001 would become 1, and offset 99 would replace the 4 that is expected for
  // column 1.
  f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0x401, 7, 0x10001, 9, 99));  // column id wider than 16 bits
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  const StructTable& t = *e.catalog().m_listTables[0];
  EXPECT_EQ(t.m_nRowsetKey32, 0x401u);
  EXPECT_EQ(t.m_nRowsetKey16, 7);
  EXPECT_EQ(t.m_listAllocUnitIds, (std::vector<uint64_t>{0x501, 0x502, 0x503}));
  std::vector<uint32_t> iam;
  for (const auto& a : t.m_arrIamPages) iam.push_back(a.PageId());
  // The units' chains are joined in rowset order. Page 62 links to 63, so the third unit brings
  // two pages; page 64 of the LOB unit stays out.
  EXPECT_EQ(iam, (std::vector<uint32_t>{60, 61, 62, 63}));
  // This is the count of unit 0x503 alone: the in-row units are not summed to 60, and the LOB
  // unit's 99 is not taken.
  EXPECT_EQ(t.m_nUsedPages, 30);
  // The level and the GUID come from the row of rowset 0x403, while the rowset key checked above
  // is that of 0x401.
  EXPECT_EQ(t.m_nCompressionLevel, 1);
  EXPECT_EQ(t.m_nRowsetIndexId, 1);
  EXPECT_EQ(t.m_strRowsetGuid, "0a0b0c0d-0102-0304-0506-0708090a0b0c");
  EXPECT_EQ(t.m_listColumns[0].m_nLeafOffset, 4);
  EXPECT_EQ(t.m_listColumns[1].m_nLeafOffset, 8);
  EXPECT_EQ(t.m_listColumns[1].m_nNullBit, 3);
  EXPECT_EQ(t.m_listColumns[1].m_nColumnId2005, 2);
}

TEST(AllocationUnitsTest, IamChainThatLoopsEndsAndIsReported) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "Loop"));
  AddColumns(f, 100, 1);
  // Page 70 leads to 71 and 71 back to 70. The read must end with each page listed once.
  f.SetPage(70, IamPage(70, 71, 1));
  f.SetPage(71, IamPage(71, 70, 1));
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x601, 1, 0x700, 0, 70, 1, 2));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x700, 0, 100, 0));
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  // These two checks stop the test on failure, since what follows would index an empty list.
  ASSERT_EQ(e.catalog().m_listTables.size(), 1u);
  ASSERT_EQ(e.catalog().m_listTables[0]->m_arrIamPages.size(), 2u);
  EXPECT_GE(e.files().damageReports(), 1);
  EXPECT_TRUE(f.rep.LogContains("IAM chain loops back"));
}

TEST(AllocationUnitsTest, IndexIdIsComparedInFull) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
  AddColumns(f, 100, 1);
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x801, 1, 0x900, 0, 0, 0, 5));
  // 257 is 0x101, whose low byte is 1, so a comparison of one byte would take it for the clustered
  // index. The unit's owner key does match this rowset; only the index id keeps the two from the
  // table.
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x900, 0, 100, 257));  // index 257 is not the clustered index
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  EXPECT_EQ(e.catalog().m_listTables[0]->m_bRowsetKeySet, 0);
  EXPECT_TRUE(e.catalog().m_listTables[0]->m_listAllocUnitIds.empty());
}

// A rowset row met twice (a stale copy of its page) counts the rowset's rows once, for
// a listed table (its catalog count) and for a table whose object row is lost (the
// count its line gives).
TEST(AllocationUnitsTest, ARowsetRowMetTwiceCountsItsRowsOnce) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
  AddColumns(f, 100, 1);
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x401, 7, 100, 1, 0, "", false, 5));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x402, 7, 100, 1, 0, "", false, 3));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x401, 7, 100, 1, 0, "", false, 5));
  // Object 200 has no object row, so its rowset ends up in the damage line and not in a listed
  // table.
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x501, 7, 200, 0, 0, "", false, 4));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x501, 7, 200, 0, 0, "", false, 4));
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  ASSERT_EQ(e.catalog().m_listTables.size(), 1u);
  // 5 + 3 for the two partitions; counting the repeated row again would give 13.
  EXPECT_EQ(e.catalog().m_listTables[0]->m_nCatalogRowCount, 8);
  EXPECT_EQ(e.catalog().m_nTablesLost, 1);
  EXPECT_TRUE(f.rep.LogContains("table id 200 could not be read; its 4 row(s) (the catalog's count)"));
}

TEST(AllocationUnitsTest, Files2005TakePositionsFromObject13Rows) {
  CatalogFixture2005 f(611);
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
  AddColumns(f, 100, 2);
  f.Add(&SystemTablePages::rowsets, RowsetRow(0xA00, 1, 100, 0, 2, "", true));
  f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0xA00, 1, 1, 11, 0));
  f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0xA00, 1, 2, 12, 0));
  // The offset rows come in reverse order, 12 before 11, so they must be matched by rowset column
  // id and not by position. Column 2 leads to rowset column 12 and from there to offset 8.
  f.Add(&SystemTablePages::columnOffsets, fixture::ColumnOffsetRow2005(0xA00, 1, 12, 8, 0, 2));
  f.Add(&SystemTablePages::columnOffsets, fixture::ColumnOffsetRow2005(0xA00, 1, 11, 4, 0, 1));
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  const StructTable& t = *e.catalog().m_listTables[0];
  // The rowset row carries a 2 here, which must not reach the table.
  EXPECT_EQ(t.m_nCompressionLevel, 0);  // not read on 2005 files
  EXPECT_EQ(t.m_listColumns[0].m_nRowsetColumnId, 11);
  EXPECT_EQ(t.m_listColumns[0].m_nLeafOffset, 4);
  EXPECT_EQ(t.m_listColumns[1].m_nLeafOffset, 8);
  EXPECT_EQ(t.m_listColumns[1].m_nColumnId2005, 2);
}

TEST(AllocationUnitsTest, GuidTextHasLeadingZeros) {
  // The explicit length 8 is needed because the bytes start with a zero, which would otherwise end
  // the string at once.
  std::string g = Bytes().U32(0x0000000A).U16(0x000B).U16(0x000C).str() + std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8);
  EXPECT_EQ(GuidText(ByteView(g)), "0000000a-000b-000c-0001-020304050607");
  // Only 15 bytes are left, too few for a GUID, and the text is empty.
  EXPECT_EQ(GuidText(ByteView(g).From(1)), "");
}

}  // namespace
}  // namespace mq
