/*
 * Checks how a table of the 2005-or-later catalog is joined to its rowsets, allocation units, IAM
 * pages and column places, and how rows that name one storage id are settled. Apart from the GUID
 * text check, the AllocationUnitsTest cases put built system rows and pages into a fixture, open
 * it, run ReadCatalogObjects2005 and look at the resulting table and the log. The
 * SharedRowsetIdsTest cases use no pages: they call CheckSharedRowsetIds or ResolveSharedUnits on
 * rows built in memory, with Evidence answering the questions the rules ask. Numbers in their
 * expected damage lines are positions in each case's lists.
 */
#include "engine/catalog_read/allocation_units.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/files/database_files.h"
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

// Column ids run from 1 to n without a gap, so the column with id k is expected at m_listColumns[k
// - 1]. The tests index the list that way.
void AddColumns(CatalogFixture2005& f, int32_t owner, int n) {
  for (int i = 1; i <= n; ++i) {
    ColumnRowFields c;
    c.owner = owner;
    c.columnId = uint32_t(i);
    c.name = "c" + std::to_string(i);
    f.Add(&SystemTablePages::columns, ColumnRow2005(c));
  }
}

// The page gets a type word and a next-page link and no extents, which is enough for tests that
// only follow the chain. A next page of 0 in file 0 ends the chain.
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
  // The third unit's chain has two pages, 62 and then 63. The unit row names only 62, so page 63
  // can reach the table's list only through this link.
  f.SetPage(62, IamPage(62, 63, 1));
  f.SetPage(63, IamPage(63, 0, 0));
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x501, 1, 0x401, 7, 60, 1, 10));
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x502, 1, 0x402, 7, 61, 1, 20));
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x503, 1, 0x403, 7, 62, 1, 30));
  // This unit shares its owner rowset 0x401 with unit 0x501, so the owner key alone cannot keep it
  // out; its type must. Its id 0x504, first page 64 and page count 99 must not show up in the
  // table.
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x504, 2, 0x401, 7, 64, 1, 99));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x401, 7, 100, 1, 2));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x402, 7, 100, 1, 2));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x409, 7, 100, 2, 0));
  // The last partition differs from the first two: compression level 1 instead of 2, and a GUID of
  // its own. The checks below expect both from this row, while the table's rowset key stays that
  // of the first partition, 0x401.
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x403, 7, 100, 1, 1, Bytes().U32(0x0A0B0C0D).U16(0x0102).U16(0x0304).str() +
                                                                  std::string("\x05\x06\x07\x08\x09\x0a\x0b\x0c", 8)));
  f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0x401, 7, 1, 1, 4));
  f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0x401, 7, 2, 2, 8, 3));
  // Cut to 16 bits, 0x10001 would become 1, and this row would then replace the offset 4 of column
  // 1 with 99. The check of column 1's offset below catches that.
  f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0x401, 7, 0x10001, 9, 99));  // column id wider than 16 bits
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  const StructTable& t = *e.catalog().m_listTables[0];
  EXPECT_EQ(t.m_nRowsetKey32, 0x401u);
  EXPECT_EQ(t.m_nRowsetKey16, 7);
  EXPECT_EQ(t.m_listAllocUnitIds, (std::vector<uint64_t>{0x501, 0x502, 0x503}));
  std::vector<uint32_t> iam;
  for (const auto& a : t.m_arrIamPages) iam.push_back(a.PageId());
  // The chains are joined end to end in the order of the rowsets, and the pages of one chain keep
  // their order.
  EXPECT_EQ(iam, (std::vector<uint32_t>{60, 61, 62, 63}));
  // This is the count of the third unit by itself, not the sum of the three units, which would be
  // 60.
  EXPECT_EQ(t.m_nUsedPages, 30);
  EXPECT_EQ(t.m_nCompressionLevel, 1);
  EXPECT_EQ(t.m_nRowsetIndexId, 1);
  // The first three groups are numbers, while the last eight bytes appear in the order they are
  // stored. Bytes that each differ would show a swapped group or a wrong byte order.
  EXPECT_EQ(t.m_strRowsetGuid, "0a0b0c0d-0102-0304-0506-0708090a0b0c");
  EXPECT_EQ(t.m_listColumns[0].m_nLeafOffset, 4);
  EXPECT_EQ(t.m_listColumns[1].m_nLeafOffset, 8);
  EXPECT_EQ(t.m_listColumns[1].m_nNullBit, 3);
  EXPECT_EQ(t.m_listColumns[1].m_nColumnId2005, 2);
}

// The 2008-or-later rowset columns list every column the table's rows hold, a dropped
// one marked, the uniquifier of a clustered index marked: a live one that no column row
// lists is a column whose row was lost, named with its table and counted as left out.
TEST(AllocationUnitsTest, ALiveRowsetColumnWithoutItsColumnRowIsNamed) {
  const struct {
    const char* what;
    uint16_t version;
    // The uniquifier's 0x90 differs from the 0x80 of the live NOT NULL column only in the bit
    // 0x10. A reader that ignored this bit would report a lost column for it.
    uint32_t status;  // of the rowset column of column 3, which has no column row
    bool named;
  } cases[] = {
      {"a live column", 661, 0x00, true},
      {"a live NOT NULL column", 706, 0x80, true},
      {"a dropped column", 661, 0x02, false},
      {"the uniquifier", 661, 0x90, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case opens a fixture of its own, so a log line or a lost column of one case cannot
    // satisfy the next.
    CatalogFixture2005 f(c.version);
    f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
    AddColumns(f, 100, 2);
    f.Add(&SystemTablePages::rowsets, RowsetRow(0xA00, 1, 100, 0, 2, "", true));
    f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0xA00, 1, 1, 1, 4));
    f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0xA00, 1, 2, 2, 8));
    // Column 3 gets a rowset-column row here, but AddColumns made column rows for 1 and 2 only.
    // That difference is what the reader has to notice.
    f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0xA00, 1, 3, 3, 12, 0, "", c.status));
    E& e = f.Open();
    e.ReadCatalogObjects2005();
    const StructTable& t = *e.catalog().m_listTables[0];
    EXPECT_EQ(t.m_listColumns.size(), 2u);
    EXPECT_EQ(t.m_nColumnsLost, c.named ? 1 : 0);
    // Compared with c.named rather than just expected, so the cases of the dropped column and the
    // uniquifier also prove that no such line is written.
    EXPECT_EQ(f.rep.LogContains("column 3 of dbo.T has no column row; the column its rows hold is left out"), c.named);
  }
}

// Pages 70 and 71 name each other as next. A reader that stopped only at an empty link would never
// finish here, so the walk has to notice a page it has already seen.
TEST(AllocationUnitsTest, IamChainThatLoopsEndsAndIsReported) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "Loop"));
  AddColumns(f, 100, 1);
  f.SetPage(70, IamPage(70, 71, 1));
  f.SetPage(71, IamPage(71, 70, 1));
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x601, 1, 0x700, 0, 70, 1, 2));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x700, 0, 100, 0));
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  ASSERT_EQ(e.catalog().m_listTables.size(), 1u);
  // Each page is kept once: the chain read up to the loop stays usable, and the second arrival at
  // page 70 adds nothing. The assertion on the table count above must come first, since this line
  // indexes the list.
  ASSERT_EQ(e.catalog().m_listTables[0]->m_arrIamPages.size(), 2u);
  EXPECT_GE(e.files().damageReports(), 1);
  EXPECT_TRUE(f.rep.LogContains("IAM chain loops back"));
}

// 257 is 0x101, whose low byte is 1. A comparison of the low byte alone would take this rowset for
// the clustered index and give the table the unit 0x801.
TEST(AllocationUnitsTest, IndexIdIsComparedInFull) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
  AddColumns(f, 100, 1);
  f.Add(&SystemTablePages::allocUnits, AllocUnitRow(0x801, 1, 0x900, 0, 0, 0, 5));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x900, 0, 100, 257));  // index 257 is not the clustered index
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  // With no heap or clustered index row accepted, the table keeps no rowset key, and so no unit
  // can be joined to it.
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
  // Repeats the row of rowset 0x401 after another rowset's row, so comparing a row with just the
  // one before it would not find the repeat.
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x401, 7, 100, 1, 0, "", false, 5));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x501, 7, 200, 0, 0, "", false, 4));
  f.Add(&SystemTablePages::rowsets, RowsetRow(0x501, 7, 200, 0, 0, "", false, 4));
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  ASSERT_EQ(e.catalog().m_listTables.size(), 1u);
  // Rowsets 0x401 and 0x402 give 5 + 3 = 8. Counting the repeated row as well would give 13.
  EXPECT_EQ(e.catalog().m_listTables[0]->m_nCatalogRowCount, 8);
  EXPECT_EQ(e.catalog().m_nTablesLost, 1);
  // Object 200 has rowset rows but no object row, so it is counted as a lost table. Its line gives
  // 4 rows, not the 8 that both copies would add up to.
  EXPECT_TRUE(f.rep.LogContains("table id 200 could not be read; its 4 row(s) (the catalog's count)"));
}

// On these files a column's place takes two steps: the rowset-column row leads from table column 1
// to rowset column 11, and the column-offset row leads from rowset column 11 to offset 4. The
// offset in the rowset-column rows is 0 here, so a reader that took it from there would fail.
TEST(AllocationUnitsTest, Files2005TakePositionsFromObject13Rows) {
  CatalogFixture2005 f(611);
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
  AddColumns(f, 100, 2);
  f.Add(&SystemTablePages::rowsets, RowsetRow(0xA00, 1, 100, 0, 2, "", true));
  f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0xA00, 1, 1, 11, 0));
  f.Add(&SystemTablePages::rowsetColumns, RowsetColumnRow(0xA00, 1, 2, 12, 0));
  // The offset rows come in the reverse order of the rowset columns, 12 before 11, so pairing them
  // by position instead of by id would swap the offsets 4 and 8.
  f.Add(&SystemTablePages::columnOffsets, fixture::ColumnOffsetRow2005(0xA00, 1, 12, 8, 0, 2));
  f.Add(&SystemTablePages::columnOffsets, fixture::ColumnOffsetRow2005(0xA00, 1, 11, 4, 0, 1));
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  const StructTable& t = *e.catalog().m_listTables[0];
  EXPECT_EQ(t.m_nCompressionLevel, 0);  // not read on 2005 files
  EXPECT_EQ(t.m_listColumns[0].m_nRowsetColumnId, 11);
  EXPECT_EQ(t.m_listColumns[0].m_nLeafOffset, 4);
  EXPECT_EQ(t.m_listColumns[1].m_nLeafOffset, 8);
  EXPECT_EQ(t.m_listColumns[1].m_nColumnId2005, 2);
}

// ---- Two rows that name one storage id, over rows built as the readers hand them on ----
// A rowset is named by the low part of its key (the high part 0): StorageIdText shows
// rowset k as k * 65536.
struct RowsetRowCase {
  // Stands for key32 of the rowset row; key16 is not set by HeldRows. The tests therefore look up
  // the columns of the same rowset under RowsetKey(key, 0).
  uint32_t key = 0;
  int32_t owner = 0;
  uint32_t index = 1;
  bool onFreePage = false;
  uint8_t compression = 0;
  bool damaged = false;
};

// The place is numbered with the size of the list before the row is added, so the first row is
// "rowset row 0". The expected damage lines rely on this numbering.
std::vector<HeldRowsetRow> HeldRows(const std::vector<RowsetRowCase>& cases) {
  std::vector<HeldRowsetRow> held;
  for (const RowsetRowCase& c : cases)
    held.push_back({.row = {.key32 = c.key, .ownerId = c.owner, .indexId = c.index, .compression = c.compression},
                    .onFreePage = c.onFreePage,
                    .place = "rowset row " + std::to_string(held.size()),
                    .damaged = c.damaged});
  return held;
}

struct UnitCase {
  uint32_t owner = 0;
  bool ownerShared = false;
  bool onFreePage = false;
};

// A unit's id is its position in the list, and Evidence uses that id as the index into
// recordColumns. Reordering the units of a case therefore means reordering its record counts too.
std::vector<StructAllocUnit> Units(const std::vector<UnitCase>& cases) {
  std::vector<StructAllocUnit> units;
  for (const UnitCase& c : cases)
    units.push_back({.m_nOwnerKey32 = c.owner,
                     .m_nAllocUnitId = units.size(),
                     .m_bOwnerShared = c.ownerShared,
                     .m_bOnFreePage = c.onFreePage,
                     .m_strRowPlace = "unit row " + std::to_string(units.size())});
  return units;
}

// The rowset-column rows and the units' records the rules are shown, counting the walks
// of the rowset-column rows they ask for.
struct Evidence {
  RowsetColumnMap columns;
  std::vector<std::optional<uint16_t>> recordColumns;  // by unit id
  bool compressionKept = true;
  int walks = 0;
  // The functions handed out keep a pointer to this object, so it must outlive them and must not
  // be moved while they are in use. The tests hold it in a local variable for the whole call.
  SharedIdEvidence Get() {
    SharedIdEvidence e;
    // The return type has to be written out. Without it the lambda would return a copy of the map,
    // and the reference the std::function gives back would refer to a temporary.
    e.rowsetColumns = [this]() -> const RowsetColumnMap& {
      ++walks;
      return columns;
    };
    e.unitRecordColumns = [this](const StructAllocUnit& u) {
      // A unit past the end of the list answers nullopt, the same as a unit whose records are not
      // found, so a case may leave out units that do not matter.
      return u.m_nAllocUnitId < recordColumns.size() ? recordColumns[u.m_nAllocUnitId] : std::nullopt;
    };
    e.compressionKept = compressionKept;
    return e;
  }
};

struct SharedRowsetIdCase {
  const char* name;
  std::vector<RowsetRowCase> rows;
  std::vector<UnitCase> units;
  std::map<uint32_t, std::set<uint16_t>> columns;  // the table column ids each rowset lists
  // What the rule leaves: each row's rowset, the rows damaged, the tables whose rows are
  // not read, the damage lines and whether the rowset-column rows were walked.
  std::vector<uint32_t> keys;
  std::vector<bool> damaged;
  // Holds ids of listed tables only. A damaged row of an object that is not in the catalog, such
  // as 900 below, adds nothing here.
  std::set<int32_t> storageDamaged;
  std::vector<std::string> lines;
  bool columnsWalked = true;
};

TEST(SharedRowsetIdsTest, TheRowWhoseColumnsAreNotTheRowsetsTakesTheOneFreeRowsetThatFits) {
  // Tables A (100) and C (300) store columns 1 and 2, B (200) columns 1 to 3; a computed
  // column of B's is no stored one.
  Catalog catalog;
  for (const auto& [id, name, columns] : std::vector<std::tuple<int32_t, const char*, int>>{
           {100, "A", 2}, {200, "B", 3}, {300, "C", 2}}) {
    StructTable& t = catalog.AddTable();
    t.m_nTableId = id;
    t.m_strTableName = name;
    // The comparison adds 1 for table B alone, which gives it a fourth column that is marked
    // computed because 4 > 3. If the rule counted it, B would wrongly match the free rowset with
    // columns 1 to 4 in the second case.
    for (int c = 1; c <= columns + (id == 200); ++c) {
      StructColumn& col = t.m_listColumns.emplace_back();
      col.m_nColumnId = uint16_t(c);
      col.m_bIsComputed = c > columns;
    }
  }
  const std::string bNotItsColumns =
      "rowset row 1 (B): its rowset id (65536) is also named by the rowset row of object id 100, and the rowset's "
      "columns are not the table's";
  // A's row and B's name rowset 1.
  const std::vector<RowsetRowCase> aAndB = {{.key = 1, .owner = 100}, {.key = 1, .owner = 200}};
  // In the first case the rowset 1 has columns 1 and 2, which are A's, so B's row is the wrong
  // one. Rowset 2 has a unit, is named by no row and lists 1 to 3 as B does, so the row's key
  // changes from 1 to 2. The later cases each take away one of these conditions, or leave no
  // single table that the rowset's columns fit.
  const SharedRowsetIdCase cases[] = {
      {.name = "one free rowset with B's columns: B's row takes it",
       .rows = aAndB,
       .units = {{.owner = 1}, {.owner = 2}},
       .columns = {{1, {1, 2}}, {2, {1, 2, 3}}},
       .keys = {1, 2}, .damaged = {false, false},
       .lines = {bNotItsColumns + "; the rowset 131072, which no rowset row names and whose columns are the table's, "
                                  "is taken"}},
      {.name = "no free rowset with B's columns: B's row is damaged",
       .rows = aAndB,
       .units = {{.owner = 1}, {.owner = 2}},
       .columns = {{1, {1, 2}}, {2, {1, 2, 3, 4}}},
       .keys = {1, 1}, .damaged = {false, true}, .storageDamaged = {200}, .lines = {bNotItsColumns}},
      {.name = "two free rowsets with B's columns: neither is taken",
       .rows = aAndB,
       .units = {{.owner = 1}, {.owner = 2}, {.owner = 3}},
       .columns = {{1, {1, 2}}, {2, {1, 2, 3}}, {3, {1, 2, 3}}},
       .keys = {1, 1}, .damaged = {false, true}, .storageDamaged = {200}, .lines = {bNotItsColumns}},
      {.name = "rowsets whose unit is another's too or lies on a free page are not free ones",
       .rows = aAndB,
       .units = {{.owner = 1}, {.owner = 2, .ownerShared = true}, {.owner = 3, .onFreePage = true}},
       .columns = {{1, {1, 2}}, {2, {1, 2, 3}}, {3, {1, 2, 3}}},
       .keys = {1, 1}, .damaged = {false, true}, .storageDamaged = {200}, .lines = {bNotItsColumns}},
      {.name = "the rowset's columns not known: every row is damaged",
       .rows = {{.key = 1, .owner = 100}, {.key = 1, .owner = 200}, {.key = 1, .owner = 200, .onFreePage = true}},
       .units = {{.owner = 1}},
       .keys = {1, 1, 1}, .damaged = {true, true, false}, .storageDamaged = {100, 200},
       .lines = {"the rowset row 0 (object id 100, index id 1) and the rowset row 1 (object id 200, index id 1) "
                 "name one rowset (id 65536)"}},
      {.name = "columns alike: two tables' columns are the rowset's",
       .rows = {{.key = 1, .owner = 100}, {.key = 1, .owner = 300}, {.key = 1, .owner = 900}},
       .units = {{.owner = 1}},
       .columns = {{1, {1, 2}}},
       .keys = {1, 1, 1}, .damaged = {true, true, true}, .storageDamaged = {100, 300},
       .lines = {"the rowset row 0 (object id 100, index id 1) and the rowset row 1 (object id 300, index id 1) and "
                 "the rowset row 2 (object id 900, index id 1) name one rowset (id 65536)"}},
      {.name = "a row of another index names the table's rowset: no table's row to blame",
       .rows = {{.key = 1, .owner = 100}, {.key = 1, .owner = 100, .index = 2}},
       .units = {{.owner = 1}},
       .columns = {{1, {1, 2}}},
       .keys = {1, 1}, .damaged = {false, false}},
      {.name = "a row met twice, or once more on a free page, shares nothing",
       .rows = {{.key = 1, .owner = 100}, {.key = 1, .owner = 100}, {.key = 1, .owner = 200, .onFreePage = true}},
       .units = {{.owner = 1}},
       .keys = {1, 1, 1}, .damaged = {false, false, false}, .columnsWalked = false},
  };
  for (const SharedRowsetIdCase& c : cases) {
    SCOPED_TRACE(c.name);
    Evidence evidence;
    // A case without columns leaves the map empty, which is how the rule meets a rowset whose
    // columns are not known.
    for (const auto& [key, ids] : c.columns) evidence.columns[RowsetKey(key, 0)].tableColumnIds = ids;
    // The rule changes these rows in place, both the key and the damaged mark, so they are built
    // anew for each case and read back after the call.
    std::vector<HeldRowsetRow> held = HeldRows(c.rows);
    std::unordered_set<const StructTable*> storageDamaged;
    const std::vector<std::string> lines =
        CheckSharedRowsetIds(evidence.Get(), Units(c.units), catalog.TablesById(), held, storageDamaged);
    std::vector<uint32_t> keys;
    std::vector<bool> damaged;
    for (const HeldRowsetRow& h : held) {
      keys.push_back(h.row.key32);
      damaged.push_back(h.damaged);
    }
    // The rule fills an unordered set of pointers, whose order is not fixed. Collecting the table
    // ids in an ordered set makes the result comparable.
    std::set<int32_t> damagedTables;
    for (const StructTable* t : storageDamaged) damagedTables.insert(t->m_nTableId);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(damaged, c.damaged);
    EXPECT_EQ(damagedTables, c.storageDamaged);
    EXPECT_EQ(lines, c.lines);
    // Walking the rowset-column rows is expected only when an id is really shared. A repeated row
    // or one on a free page must not cause it, and a shared id must cause exactly one walk.
    EXPECT_EQ(evidence.walks, c.columnsWalked ? 1 : 0);
  }
}

struct SharedUnitCase {
  const char* name;
  std::vector<RowsetRowCase> rows;
  std::map<uint32_t, int> stored;  // the columns each rowset's records hold, by its rows
  std::vector<std::optional<uint16_t>> recordColumns;  // what each unit's records hold
  bool compressionKept = true;
  // The unit taken as the rowset no unit names (-1: none, both stay shared).
  int moved = -1;
};

// In the first case the records hold 2 and 3 columns, while rowset 1 lists 2 and rowset 2 lists 3.
// Unit 0 fits the rowset it names and unit 1 fits the one without a unit, so unit 1 moves. Both
// halves of the match are needed, and two rowsets without a unit leave the choice open.
TEST(SharedRowsetIdsTest, OfTwoUnitsThatNameOneRowsetTheOneWhoseRecordsFitTheUnitlessRowsetGoesToIt) {
  // Units 0 and 1 name rowset 1 (of table 100), unit 2 rowset 3; rowset 2 (of table 200)
  // has no unit.
  const std::vector<UnitCase> unitRows = {{.owner = 1, .ownerShared = true}, {.owner = 1, .ownerShared = true},
                                          {.owner = 3}};
  const std::vector<RowsetRowCase> rows = {{.key = 1, .owner = 100}, {.key = 2, .owner = 200}, {.key = 3, .owner = 300}};
  const std::map<uint32_t, int> stored = {{1, 2}, {2, 3}, {3, 2}};
  // The compressed row and the 2005 row hold the same value 1 and differ only in compressionKept.
  // It blocks the comparison in one case and is ignored in the other, where that place in the row
  // is not a compression level.
  const SharedUnitCase cases[] = {
      {.name = "unit 1's records hold rowset 2's columns", .rows = rows, .stored = stored,
       .recordColumns = {2, 3}, .moved = 1},
      {.name = "unit 0's records hold rowset 2's columns", .rows = rows, .stored = stored,
       .recordColumns = {3, 2}, .moved = 0},
      {.name = "records that hold neither count", .rows = rows, .stored = stored, .recordColumns = {3, 3}},
      {.name = "a unit whose records are not found", .rows = rows, .stored = stored,
       .recordColumns = {std::nullopt, 3}},
      {.name = "the two rowsets list as many columns", .rows = rows, .stored = {{1, 3}, {2, 3}},
       .recordColumns = {3, 3}},
      {.name = "the unitless rowset lists no columns", .rows = rows, .stored = {{1, 2}}, .recordColumns = {2, 3}},
      {.name = "a compressed rowset is not compared",
       .rows = {{.key = 1, .owner = 100}, {.key = 2, .owner = 200, .compression = 1}},
       .stored = stored, .recordColumns = {2, 3}},
      {.name = "a 2005 row keeps no compression level",
       .rows = {{.key = 1, .owner = 100}, {.key = 2, .owner = 200, .compression = 1}},
       .stored = stored, .recordColumns = {2, 3}, .compressionKept = false, .moved = 1},
      {.name = "two rowsets without a unit",
       .rows = {{.key = 1, .owner = 100}, {.key = 2, .owner = 200}, {.key = 4, .owner = 400}},
       .stored = {{1, 2}, {2, 3}, {4, 3}}, .recordColumns = {2, 3}},
      {.name = "the unitless rowset's rows met twice, one of another index and one on a free page",
       .rows = {{.key = 1, .owner = 100}, {.key = 2, .owner = 200}, {.key = 2, .owner = 200},
                {.key = 5, .owner = 200, .index = 2}, {.key = 6, .owner = 600, .onFreePage = true}},
       .stored = stored, .recordColumns = {2, 3}, .moved = 1},
      {.name = "the named rowset's row is damaged",
       .rows = {{.key = 1, .owner = 100, .damaged = true}, {.key = 2, .owner = 200}},
       .stored = stored, .recordColumns = {2, 3}},
  };
  for (const SharedUnitCase& c : cases) {
    SCOPED_TRACE(c.name);
    Evidence evidence;
    for (const auto& [key, n] : c.stored) evidence.columns[RowsetKey(key, 0)].stored = n;
    evidence.recordColumns = c.recordColumns;
    evidence.compressionKept = c.compressionKept;
    // Built again for each case, since the rule rewrites the owner of the unit it moves and clears
    // the shared marks.
    std::vector<StructAllocUnit> units = Units(unitRows);
    const std::optional<std::string> line = ResolveSharedUnits(evidence.Get(), units, HeldRows(c.rows));
    std::vector<uint32_t> owners;
    for (const StructAllocUnit& u : units) owners.push_back(u.m_nOwnerKey32);
    if (c.moved < 0) {
      EXPECT_EQ(owners, (std::vector<uint32_t>{1, 1, 3}));
      // When nothing is decided, both units must keep the mark, because it is what stops either of
      // them from being joined to a table.
      EXPECT_TRUE(units[0].m_bOwnerShared && units[1].m_bOwnerShared);
      EXPECT_EQ(line, std::nullopt);
      continue;
    }
    EXPECT_EQ(owners, c.moved == 1 ? (std::vector<uint32_t>{1, 2, 3}) : (std::vector<uint32_t>{2, 1, 3}));
    // The mark goes from both units, not just the moved one: once the other has left, the unit
    // that stays is the only one to name rowset 1.
    EXPECT_FALSE(units[0].m_bOwnerShared || units[1].m_bOwnerShared);
    // The counts 3 and 2 can be fixed text because each case that moves a unit lists 3 columns for
    // rowset 2 and 2 for rowset 1. Rowset 2 is shown as 2 * 65536 = 131072.
    EXPECT_EQ(line, "unit row " + std::to_string(c.moved) +
                        ": its records hold 3 columns, as the rowset 131072 that no allocation unit names lists, not 2 "
                        "as the rowset it names; it is taken as that rowset's");
  }
}

TEST(AllocationUnitsTest, GuidTextHasLeadingZeros) {
  // The length 8 is passed because the bytes begin with a zero, where a plain C string would end
  // and leave the GUID short.
  std::string g = Bytes().U32(0x0000000A).U16(0x000B).U16(0x000C).str() + std::string("\x00\x01\x02\x03\x04\x05\x06\x07", 8);
  EXPECT_EQ(GuidText(ByteView(g)), "0000000a-000b-000c-0001-020304050607");
  // Dropping the first byte leaves 15, which is too short for a GUID, and the result is an empty
  // text rather than a partly filled one.
  EXPECT_EQ(GuidText(ByteView(g).From(1)), "");
}

}  // namespace
}  // namespace mq
