#include <gtest/gtest.h>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/files/database_files.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq {
namespace {

using fixture::CatalogFixture2005;
using fixture::IndexColumnRow2005;
using fixture::IndexRow2005;
using E = CatalogRead;

struct IndexFixture {
  CatalogFixture2005 f;
  IndexFixture() { f.AddTable(100, "T", {"a", "b", "c", "x"}); }
  void Index(uint32_t id, uint8_t status, uint8_t type, const std::string& name, uint8_t status2 = 0,
             uint8_t kind = 0, uint8_t fill = 0) {
    f.Add(&SystemTablePages::indexes2005, IndexRow2005(100, id, status, status2, type, name, fill, kind));
  }
  void Column(uint32_t index, uint16_t column, uint8_t ordinal, uint8_t status = 0) {
    f.Add(&SystemTablePages::indexes, IndexColumnRow2005(100, index, column, ordinal, status));
  }
  StructTable& Read() {
    E& e = f.Open();
    e.ReadCatalogObjects2005();
    e.ReadKeyIndexes2005();
    e.ReadIndexStats2005();
    return *e.catalog().m_listTables[0];
  }
};

// A fill factor is 0 to 100: an index of another is a damaged row, not created. A PRIMARY
// KEY or UNIQUE constraint an object row names is created from its index row: without one
// it is not created. Each is named and counted.
TEST(Indexes2005Test, AFillFactorPast100AndKeysWithoutAnIndexRowAreNamedAndCounted) {
  IndexFixture x;
  x.f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(200, 1, "PK", "PK_T", 100));
  x.f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(210, 1, "UQ", "UQ_T", 100));
  x.f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(220, 1, "UQ", "UQ_Kept", 100));
  x.Index(2, 0x4B, 2, "UQ_Kept", 0, 0, 100);
  x.Column(2, 1, 1);
  x.Index(3, 0x03, 2, "IX_Full", 0, 0, 101);
  x.Column(3, 2, 1);
  StructTable& t = x.Read();
  const E& e = *x.f.read;
  EXPECT_TRUE(t.m_listIndexes.empty());
  ASSERT_EQ(t.m_listUniqueKeys.size(), 1u);
  EXPECT_EQ(t.m_listUniqueKeys[0].m_nFillFactor, 100);
  for (const char* line : {
           "Index [IX_Full] of dbo.T: its fill factor (101) is past 100, which no index has; it is not created",
           "Primary key [PK_T] of dbo.T: its object row names it, yet no index row of its table holds it; it is not "
           "created",
           "Unique constraint [UQ_T] of dbo.T: its object row names it, yet no index row of its table holds it; it is "
           "not created"})
    EXPECT_TRUE(x.f.rep.LogContains(line)) << line;
  EXPECT_EQ(e.catalog().m_nDefinitionsLost, 3);
}

TEST(Indexes2005Test, PrimaryKeyInOrdinalOrderAndOtherIndexesKeptApart) {
  IndexFixture x;
  x.Index(0, 0x01, 0, "");                 // heap: a name record only
  x.Index(2, 0x2B, 2, "PK_T");             // nonclustered primary key
  x.Column(2, 2, 2, 7);                     // ordinal 2 first, descending
  x.Column(2, 1, 1);
  x.Index(3, 0x01, 2, "NotAKey");          // a storage-only row of another index: never the key
  x.Column(3, 3, 1);
  x.Index(257, 0x03, 2, "Wide");           // index 257 shares its low byte with index 1
  x.Column(257, 4, 1);
  x.Column(1, 3, 1);                        // columns of an index 1 that is not listed
  x.Index(4, 0x83, 2, "ExtraBit", 0x80);   // an unknown option bit does not hide the index
  x.Column(4, 2, 1);
  x.Index(5, 0x02, 0, "_WA_Sys_stat");     // statistics
  x.Column(5, 1, 1);
  x.Index(6, 0x1F, 2, "UniqIgnorePad", 0x46, 0, 80);
  x.Column(6, 1, 1);
  x.Column(6, 3, 0, 18);                    // included column
  x.Index(7, 0x07, 2, "IgnoreWithoutUnique");
  x.Column(7, 2, 1);
  StructTable& t = x.Read();
  const E& e = *x.f.read;
  EXPECT_EQ(t.m_strPrimaryKeyName2005, "PK_T");
  ASSERT_EQ(t.m_arrPrimaryKey2005.size(), 2u);
  EXPECT_EQ(t.m_arrPrimaryKey2005[0].m_nKeyColumnId, 1);
  EXPECT_EQ(t.m_arrPrimaryKey2005[1].m_nKeyColumnId, 2);
  EXPECT_EQ(t.m_arrPrimaryKey2005[1].m_bDescending, 1);
  EXPECT_EQ(t.m_bClusteredPrimaryKey, 0);

  std::vector<std::string> names;
  for (const auto& ix : t.m_listIndexes) names.push_back(ix.m_strIndexName);
  EXPECT_EQ(names, (std::vector<std::string>{"Wide", "ExtraBit", "UniqIgnorePad", "IgnoreWithoutUnique"}));
  const structIndex& wide = t.m_listIndexes[0];
  ASSERT_EQ(wide.m_arrIndexColumns.size(), 1u);
  EXPECT_EQ(wide.m_arrIndexColumns[0].m_nKeyColumnId, 4u);
  EXPECT_EQ(wide.m_nIndexId, 257u);
  EXPECT_EQ(wide.m_bClustered, 0);
  const structIndex& extra = t.m_listIndexes[1];
  EXPECT_EQ(extra.m_bStatisticsNoRecompute, 0);
  const structIndex& uniq = t.m_listIndexes[2];
  EXPECT_TRUE(uniq.m_bUnique && uniq.m_bIgnoreDupKey && uniq.m_bPadIndex);
  EXPECT_TRUE(uniq.m_bDisallowRowLocks && uniq.m_bDisallowPageLocks && uniq.m_bStatisticsNoRecompute);
  EXPECT_EQ(uniq.m_nFillFactor, 80);
  ASSERT_EQ(uniq.m_arrIndexColumns.size(), 2u);
  EXPECT_EQ(uniq.m_arrIndexColumns[1].m_bIncluded, 1);
  EXPECT_EQ(uniq.m_nIncludedColumnCount, 1);
  EXPECT_EQ(t.m_listIndexes[3].m_bIgnoreDupKey, 0);  // IGNORE_DUP_KEY needs a unique index

  std::vector<std::pair<int32_t, std::string>> indexNames;
  for (const auto& n : e.catalog().m_listIndexNames) indexNames.push_back({n.m_nMemberId, n.m_strName});
  EXPECT_EQ(indexNames, (std::vector<std::pair<int32_t, std::string>>{{0, ""}, {2, "PK_T"}, {3, "NotAKey"}}));
}

TEST(Indexes2005Test, ClusteredKeyXmlIndexesAndUniqueConstraints) {
  IndexFixture x;
  x.Index(1, 0x2B, 1, "PK_T");
  x.Column(1, 1, 1);
  x.Index(32000, 0x01, 3, "XmlPrimary", 0, 0);
  x.Column(32000, 4, 0);
  x.Index(32001, 0x01, 3, "XmlPath", 0, 'P');
  x.Column(32001, 4, 0);
  x.Index(8, 0x5B, 2, "UQ_T");
  x.Column(8, 2, 1, 7);
  x.Column(8, 3, 2);
  x.Index(9, 0x4B, 2, "UQ_NoColumns");
  StructTable& t = x.Read();
  EXPECT_EQ(t.m_bClusteredPrimaryKey, 1);
  ASSERT_EQ(t.m_arrXmlKeys.size(), 2u);
  EXPECT_EQ(t.m_arrXmlKeys[0].m_strIndexName, "XmlPrimary");
  EXPECT_EQ(t.m_arrXmlKeys[1].m_chSecondaryType, 'P');
  EXPECT_EQ(t.m_arrXmlKeys[1].m_nKeyColumnId, 4);
  ASSERT_EQ(t.m_listUniqueKeys.size(), 1u);
  const structUniqueKey& uk = t.m_listUniqueKeys[0];
  EXPECT_EQ(uk.m_strConstraintName, "UQ_T");
  EXPECT_EQ(uk.m_bPadIndex, 1);
  EXPECT_EQ(uk.m_bIgnoreDupKey, 0);
  ASSERT_EQ(uk.m_arrKeyColumns.size(), 2u);
  EXPECT_EQ(uk.m_arrKeyColumns[0].m_bDescending, 1);
  EXPECT_TRUE(t.m_listIndexes.empty());  // constraints and keys stay out of the index list
}

// A B-tree key's index-column rows number its key columns 1 to n, each once: a key
// whose ordinals leave a gap, repeat, run past any key or give none is named once with
// its table and counted, and not created; an included column's 0 is no key ordinal.
TEST(Indexes2005Test, KeyOrdinalsThatDoNotCountOneToNAreNamedAndCounted) {
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, uint16_t>> ordinals;  // {ordinal, column status} a column
    const char* fault;                                     // empty: the index is created
  } cases[] = {
      {"one to two", {{2, 0}, {1, 0}}, ""},
      {"an included column", {{1, 0}, {0, 18}}, ""},
      {"past any key", {{200, 0}, {1, 0}}, "its index-column rows give the key ordinals 1, 200, not 1 to 2 each once"},
      {"a gap", {{1, 0}, {3, 0}}, "its index-column rows give the key ordinals 1, 3, not 1 to 2 each once"},
      {"twice", {{1, 0}, {1, 0}}, "its index-column rows give the key ordinals 1, 1, not 1 to 2 each once"},
      {"none", {{0, 0}}, "none of its index-column rows gives a key ordinal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFixture x;
    x.Index(2, 0x03, 2, "Ix");
    uint16_t column = 1;
    for (const auto& [ordinal, status] : c.ordinals) x.Column(2, column++, uint8_t(ordinal), uint8_t(status));
    StructTable& t = x.Read();
    const std::string fault = c.fault;
    EXPECT_EQ(t.m_listIndexes.size(), fault.empty() ? 1u : 0u);
    EXPECT_EQ(x.f.read->catalog().m_nDefinitionsLost, fault.empty() ? 0 : 1);
    if (!fault.empty()) {
      const std::string line = "Index [Ix] of dbo.T: " + fault + "; it is not created";
      EXPECT_TRUE(x.f.rep.LogContains(line)) << line;
      EXPECT_EQ(x.f.engine->damageReports(), 1);
    }
  }
}

// An index row's type, index id and status bits agree: index id 1 alone is clustered, a
// key is a B-tree index, and a key is a primary key or a unique constraint, not both. A
// row of the primary key's bit whose name the table's key object row does not give is an
// index's whose status was damaged: the key is still taken from its own row.
TEST(Indexes2005Test, AnIndexRowWhoseFieldsDisagreeIsNamedAndCounted) {
  struct Case {
    const char* what;
    uint32_t id;
    uint8_t status, type;
    const char* name;
    const char* line;
  } cases[] = {
      {"id 1 not clustered", 1, 0x03, 2, "Ix",
       "Index [Ix] of dbo.T: its index id (1) is the clustered index's, yet its type (2) is not clustered"},
      {"clustered past id 1", 3, 0x03, 1, "Ix",
       "Index [Ix] of dbo.T: its type (1) is clustered, yet only index id 1 is clustered (its id is 3)"},
      {"a key of no B-tree", 3, 0x4B, 3, "UQ_T",
       "Unique constraint [UQ_T] of dbo.T: its status (75) marks a key, yet its type (3) is no B-tree index's"},
      {"both keys", 1, 0x6B, 1, "PK_T",
       "Primary key [PK_T] of dbo.T: its status (107) marks both a primary key and a unique constraint"},
      {"a primary key of another name", 3, 0x2B, 2, "Ix",
       "Index [Ix] of dbo.T: its status (43) marks a primary key, yet the table's primary-key object row names "
       "[PK_T]"},
      {"a primary key row of heap type", 1, 0x23, 0, "PK_T",
       "Primary key [PK_T] of dbo.T: its index id (1) is the clustered index's, yet its type (0) is not clustered"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFixture x;
    x.f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(200, 1, "PK", "PK_T", 100));
    if (std::string(c.name) != "PK_T") {
      x.Index(2, 0x23, 2, "PK_T");
      x.Column(2, 1, 1);
    }
    x.Index(c.id, c.status, c.type, c.name);
    x.Column(c.id, 2, 1);
    StructTable& t = x.Read();
    const std::string line = std::string(c.line) + "; it is not created";
    EXPECT_TRUE(x.f.rep.LogContains(line)) << line;
    EXPECT_EQ(x.f.read->catalog().m_nDefinitionsLost, 1);
    EXPECT_TRUE(t.m_listIndexes.empty());
    // The key of the key object row's name, where it has its row, is taken from it alone.
    if (std::string(c.name) != "PK_T") {
      EXPECT_EQ(t.m_arrPrimaryKey2005.size(), 1u);
      EXPECT_EQ(t.m_strPrimaryKeyName2005, "PK_T");
    }
  }
}

// The index-column rows of a B-tree index name columns, none twice, one at most partitions
// it, and the rowset-column rows of its rowset give the key its rows are ordered by: an
// index whose rows say otherwise is named once with its table and counted, and not
// created. After the index's own key the rowset may hold only what the server adds to it.
TEST(Indexes2005Test, KeyColumnsTheTableOrTheRowsetDoNotWitnessAreNamedAndCounted) {
  constexpr uint32_t kInt = 56, kVarChar10 = 167 | 10 << 8, kRowLocator = 173 | 8 << 8;
  struct IndexColumn {
    uint16_t column;
    uint8_t ordinal, status = 0, partition = 0;
  };
  struct RowsetKey {
    uint32_t column, typeWord;
  };
  struct Case {
    const char* what;
    uint32_t indexId;
    uint8_t status;  // of the index row
    std::vector<IndexColumn> columns;
    std::vector<RowsetKey> rowset;  // its key columns in order; none: no rowset
    const char* fault;              // empty: the index is created
  } cases[] = {
      {"unique, as its rowset", 2, 0x0B, {{2, 1}, {3, 0, 18}}, {{1, kInt}}, ""},
      {"without a rowset", 2, 0x0B, {{2, 1}}, {}, ""},
      {"on a heap, with its row locator", 2, 0x03, {{1, 1}}, {{1, kInt}, {2, kRowLocator}}, ""},
      {"with a partitioning column", 2, 0x0B, {{1, 1}, {3, 0, 0, 1}}, {{1, kInt}, {2, kInt}}, ""},
      {"clustered, as its rowset", 1, 0x0B, {{2, 1}, {1, 2}}, {{2, kInt}, {1, kInt}}, ""},
      {"column id 0", 2, 0x0B, {{1, 1}, {0, 2}}, {}, "its key column 2 is column id 0, which no column has"},
      {"an included column of id 0", 2, 0x0B, {{1, 1}, {0, 0, 18}}, {},
       "a column of it is column id 0, which no column has"},
      {"a partition ordinal past 1", 2, 0x0B, {{1, 1, 0, 2}}, {},
       "its index-column row of column id 1 gives the partition ordinal 2, yet an index is partitioned by one "
       "column at most"},
      {"two partitioning columns", 2, 0x0B, {{1, 1, 0, 1}, {2, 0, 0, 1}}, {},
       "two of its index-column rows give the partition ordinal 1, yet an index is partitioned by one column at "
       "most"},
      {"a column twice", 2, 0x0B, {{2, 1}, {2, 0, 18}}, {}, "two of its index-column rows name column id 2"},
      {"a key column lost", 2, 0x0B, {{1, 1}}, {{1, kInt}, {2, kInt}},
       "its rowset orders its rows by 2 key columns, its index-column rows give 1"},
      {"the last key ordinal gone", 1, 0x0B, {{1, 1}, {2, 0}}, {{1, kInt}, {2, kInt}},
       "its rowset orders its rows by 2 key columns, its index-column rows give 1"},
      {"a key column more", 2, 0x0B, {{1, 1}, {2, 2}}, {{1, kInt}},
       "its rowset orders its rows by 1 key columns, its index-column rows give 2"},
      {"another type", 2, 0x0B, {{1, 1}}, {{1, kVarChar10}},
       "its key column 1 is a by its index-column row, yet its rowset's key column 1 holds values of type id 167"},
      {"clustered, another column", 1, 0x0B, {{2, 1}}, {{1, kInt}},
       "its key column 1 is b by its index-column row, yet its rowset's key column 1 is column id 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IndexFixture x;
    x.Index(c.indexId, c.status, c.indexId == 1 ? 1 : 2, "Ix");
    for (const IndexColumn& k : c.columns)
      x.f.Add(&SystemTablePages::indexes, IndexColumnRow2005(100, c.indexId, k.column, k.ordinal, k.status, k.partition));
    if (!c.rowset.empty()) {
      x.f.Add(&SystemTablePages::rowsets, fixture::RowsetRow(900, 0, 100, c.indexId));
      for (size_t i = 0; i < c.rowset.size(); ++i)
        x.f.Add(&SystemTablePages::rowsetColumns,
                fixture::RowsetKeyColumnRow(900, 0, c.rowset[i].column, uint16_t(i + 1), c.rowset[i].typeWord));
    }
    StructTable& t = x.Read();
    const std::string fault = c.fault;
    EXPECT_EQ(t.m_listIndexes.size(), fault.empty() ? 1u : 0u);
    EXPECT_EQ(x.f.read->catalog().m_nDefinitionsLost, fault.empty() ? 0 : 1);
    const std::string line = "Index [Ix] of dbo.T: " + fault + "; it is not created";
    if (!fault.empty()) {
      EXPECT_TRUE(x.f.rep.LogContains(line)) << line;
    }
    EXPECT_EQ(x.f.engine->damageReports(), fault.empty() ? 0 : 1);
  }
}

// A read stopped among the index columns and then read again on the same engine lists
// each index column once.
TEST(Indexes2005Test, AReadStoppedAmongTheIndexColumnsIsReadAgainFromNone) {
  IndexFixture x;
  x.Index(0, 0x01, 0, "");  // the heap: the key readers ask for its columns first
  x.Index(2, 0x03, 2, "Ix");
  x.Column(2, 1, 1);
  x.Column(2, 3, 0, 18);  // included
  // Rows of another object fill the first page of index columns and spill onto a
  // second, so that the stop comes between them.
  for (uint16_t i = 0; i < 400; ++i) x.f.Add(&SystemTablePages::indexes, IndexColumnRow2005(300, 2, 1, uint8_t(i)));
  E& e = x.f.Open();
  ASSERT_EQ(e.ReadSystemCatalog(), 1);
  ASSERT_GE(x.f.pages.indexes.size(), 2u);
  x.f.app.m_bStopRequested = 1;  // as the key readers start
  e.ReadKeyIndexes2005();
  x.f.app.m_bStopRequested = 0;

  // The read again is a read of its own over the same files.
  CatalogRead again(e.files());
  ASSERT_EQ(again.ReadSystemCatalog(), 1);
  again.ReadKeyIndexes2005();
  again.ReadIndexStats2005();
  const StructTable& t = *again.catalog().m_listTables.at(0);
  ASSERT_EQ(t.m_listIndexes.size(), 1u);
  const structIndex& ix = t.m_listIndexes[0];
  ASSERT_EQ(ix.m_arrIndexColumns.size(), 2u);
  EXPECT_EQ(ix.m_arrIndexColumns[0].m_nKeyColumnId, 1u);
  EXPECT_EQ(ix.m_arrIndexColumns[1].m_nKeyColumnId, 3u);
  EXPECT_EQ(ix.m_nIncludedColumnCount, 1);
}

}  // namespace
}  // namespace mq
