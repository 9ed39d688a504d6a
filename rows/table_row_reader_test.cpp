#include "rows/table_row_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "engine/page/pfs_page.h"
#include "platform/connection.h"
#include "tests/fixture/catalog_pages_2005.h"
#include "tests/fixture/compressed_pages.h"
#include "tests/fixture/sparse_rows.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/recording_engine.h"

namespace mq {
namespace {

using fixture::FixedVarRow;
using fixture::IntsRow;
using fixture::TableFixture;

// Row i: ten int columns whose NULL pattern is the binary form of i (mod 1024), so the
// grid shows the row's number without depending on value texts.
std::string PatternRow(size_t i) {
  std::vector<bool> nulls(10);
  for (int b = 0; b < 10; ++b) nulls[b] = (i >> b) & 1;
  return IntsRow(std::vector<int32_t>(10, int32_t(i)), 10, nulls);
}
size_t PatternOf(const RowTexts& r) {
  size_t v = 0;
  for (int b = 0; b < 10 && b < int(r.size()); ++b)
    if (r[b] == " NULL") v |= size_t(1) << b;
  return v;
}
void TenInts(TableFixture& f) {
  for (int c = 0; c < 10; ++c) f.Column("c" + std::to_string(c), 56, 4, uint16_t(4 + 4 * c));
}

// One page of ints: damaged records (a status byte with an unused bit, a slot inside
// the page header, a header outside the row) are counted and reported once per page in
// every mode; stubs and ghosts of deleted rows are no damage; the other rows stay whole.
TEST(TableRowReaderTest, DamagedRecordsAreCountedAndReportedPerPage) {
  TableFixture f;
  f.Column("id", 56, 4, 4);
  fixture::PageBuilder p(40);
  p.TypeWord(0x0101).ObjectId(TableFixture::kAllocUnit);
  auto withStatus = [](int32_t id, uint8_t status) {
    std::string r = IntsRow({id}, 1);
    r[0] = char(status);
    return r;
  };
  p.AddRecord(IntsRow({1}, 1));
  p.AddRecord(withStatus(2, 0x90));                              // unused bit 7
  p.AddRecord(IntsRow({3}, 1));
  p.AddRecord(withStatus(4, 0x11));                              // unused bit 0
  p.AddRecord(fixture::ForwardingStub(40, 8));                    // forwarding stub of row 9
  p.AddRecord(withStatus(6, 0x1C));                              // ghost of a deleted row
  p.AddRecord(IntsRow({7}, 1));                                  // slot moved into the header
  p.AddRecord(fixture::Bytes().U8(0x10).U8(0).U16(2).str());    // fixed part ends at 2
  fixture::FixedVarRow moved;  // row 9, moved here from the stub's slot
  moved.fixed = fixture::Bytes().U32(9).str();
  moved.columnCount = 1;
  p.AddRecord(fixture::ForwardedRecord(moved, 40, 4));
  p.Patch(8192 - 2 * 7, fixture::Bytes().U16(40).str());
  f.file().SetPage(40, p.Build());
  f.extraSinglePages.push_back({40, 1, 0});
  f.Open();
  const std::string line = "Damaged data skipped: 4 damaged record(s) skipped on page 1:40 of dbo.T";

  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 3u);
  EXPECT_EQ(f.rep.rows[0], RowTexts{"1"});
  EXPECT_EQ(f.rep.rows[1], RowTexts{"3"});
  EXPECT_EQ(f.rep.rows[2], RowTexts{"9"});
  EXPECT_TRUE(f.rep.LogContains(line));
  EXPECT_EQ(f.last.lost.damagedRecords, 4);
  EXPECT_EQ(f.last.damageReports, 1);

  f.rep.log.clear();
  RecordingConnection* c = fixture::ConnectRecording(f.target);
  f.Save();
  EXPECT_EQ(fixture::InsertTexts(*c), (std::vector<std::string>{"insert into [dbo].[T] ([id]) values (1);",
                                                    "insert into [dbo].[T] ([id]) values (3);",
                                                    "insert into [dbo].[T] ([id]) values (9);"}));
  EXPECT_TRUE(f.rep.LogContains(line));
  EXPECT_EQ(f.last.lost.damagedRecords, 4);

  // Counting looks at the status byte only: the record whose header is outside the row
  // is counted as a row.
  f.rep.log.clear();
  f.Read(RowReadMode::kCount);
  EXPECT_EQ(f.last.rows, 4);
  EXPECT_TRUE(f.rep.LogContains("Damaged data skipped: 3 damaged record(s) skipped on page 1:40 of dbo.T"));
  EXPECT_EQ(f.last.lost.damagedRecords, 3);
  EXPECT_EQ(f.last.damageReports, 1);
}

// A data page whose slot array would reach into its header: the same line in every
// mode, and the rows of the table's other pages whole.
TEST(TableRowReaderTest, BadSlotArrayIsReportedAlikeInEveryMode) {
  TableFixture f;
  f.Column("id", 56, 4, 4);
  f.Row(IntsRow({1}, 1));
  f.Row(IntsRow({2}, 1));
  fixture::PageBuilder p(40);
  p.TypeWord(0x0101).ObjectId(TableFixture::kAllocUnit);
  p.AddRecord(IntsRow({3}, 1));
  p.Patch(22, fixture::Bytes().U16(5000).str());
  f.file().SetPage(40, p.Build());
  f.extraSinglePages.push_back({40, 1, 0});
  f.Open();
  const std::string line =
      "Damaged data skipped: data page 1:40 of dbo.T: slot count 5000 reaches into the page header";

  f.Read(RowReadMode::kList);
  EXPECT_EQ(f.rep.rows, (std::vector<RowTexts>{{"1"}, {"2"}}));
  EXPECT_TRUE(f.rep.LogContains(line));
  EXPECT_EQ(f.last.damageReports, 1);

  f.rep.log.clear();
  RecordingConnection* c = fixture::ConnectRecording(f.target);
  f.Save();
  EXPECT_EQ(fixture::InsertTexts(*c), (std::vector<std::string>{"insert into [dbo].[T] ([id]) values (1);",
                                                                "insert into [dbo].[T] ([id]) values (2);"}));
  EXPECT_TRUE(f.rep.LogContains(line));
  EXPECT_EQ(f.last.damageReports, 1);

  f.rep.log.clear();
  f.Read(RowReadMode::kCount);
  EXPECT_EQ(f.last.rows, 2);
  EXPECT_TRUE(f.rep.LogContains(line));
  EXPECT_EQ(f.last.damageReports, 1);
}

// A page whose last row was deleted: no slot, the whole record area free, the
// free-data offset and the records' bytes left where they were. It holds no rows and
// is no damage, on 7.0/2000 pages and later ones alike; with bytes still in use it is
// a header that does not hold together, and its page is lost.
TEST(TableRowReaderTest, AnEmptiedPageHoldsNoRowsAndIsNoDamage) {
  struct Case {
    const char* what;
    std::optional<uint16_t> freeCount;  // instead of the emptied page's
    bool damaged;
  } cases[] = {
      {"emptied", {}, false},
      {"bytes still in use", uint16_t(8000), true},
  };
  for (bool sql2005Plus : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(sql2005Plus ? "2005: " : "2000: ") + c.what);
      TableFixture f(sql2005Plus);
      f.Column("id", 56, 4, 4);
      for (int32_t i = 0; i < 30; ++i) f.Row(IntsRow({i}, 1));
      f.RowsPerPage(10);
      ASSERT_EQ(TableFixture::kFirstExtentPage, 32u);
      fixture::PageBuilder emptied(32);
      emptied.TypeWord(0x0101).ObjectId(sql2005Plus ? TableFixture::kAllocUnit : uint32_t(TableFixture::kTableId));
      for (int32_t i = 10; i < 20; ++i) emptied.AddRecord(IntsRow({i}, 1));
      emptied.Emptied();
      if (c.freeCount) emptied.Patch(28, fixture::Bytes().U16(*c.freeCount).str());
      f.overwrite[32] = emptied.Build();
      f.Open();
      ASSERT_EQ(f.dataPages, (std::vector<uint32_t>{17, 32, 33}));

      std::vector<RowTexts> expected;
      for (int32_t i = 0; i < 30; ++i)
        if (i < 10 || i >= 20) expected.push_back({std::to_string(i)});
      for (RowReadMode mode : {RowReadMode::kCount, RowReadMode::kList}) {
        f.rep.log.clear();
        f.rep.rows.clear();
        f.Read(mode);
        EXPECT_EQ(f.last.rows, 20);
        EXPECT_EQ(f.last.lost.pagesLost, c.damaged ? 1 : 0);
        EXPECT_EQ(f.last.damageReports, c.damaged ? 1 : 0);
        EXPECT_EQ(f.rep.LogContains("Damaged data skipped: data page 1:32 of " +
                                    std::string(sql2005Plus ? "dbo.T" : "T") +
                                    ": slot count 0, but the records end at "),
                  c.damaged);
      }
      EXPECT_EQ(f.rep.rows, expected);
    }
  }
}

// A 2005 table of int columns with its rows on one data page. Columns named in
// `unstored` get no rowset-column row (as when that row's page is damaged).
void AddIntTable2005(fixture::CatalogFixture2005& f, int32_t objectId, const std::string& name,
                     const std::vector<std::string>& columns, const std::vector<std::string>& unstored,
                     const std::vector<std::vector<int32_t>>& rows) {
  const uint32_t key = 0x5000 + uint32_t(objectId) * 2, unit = key + 1;
  f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(objectId, 1, "U ", name));
  for (size_t i = 0; i < columns.size(); ++i) {
    fixture::ColumnRowFields c;
    c.owner = objectId;
    c.columnId = uint32_t(i + 1);
    c.name = columns[i];
    f.Add(&SystemTablePages::columns, fixture::ColumnRow2005(c));
    if (std::find(unstored.begin(), unstored.end(), columns[i]) != unstored.end()) continue;
    uint16_t storage = uint16_t(10 + i);
    f.Add(&SystemTablePages::rowsetColumns, fixture::RowsetColumnRow(key, 0, uint32_t(i + 1), storage, 0));
    f.Add(&SystemTablePages::columnOffsets,
          fixture::ColumnOffsetRow2005(key, 0, storage, uint16_t(4 + 4 * i), 0, uint16_t(i + 1)));
  }
  f.Add(&SystemTablePages::rowsets, fixture::RowsetRow(key, 0, objectId, 0, 0, "", true));
  uint32_t iamPage = f.AllocatePage(), dataPage = f.AllocatePage();
  f.Add(&SystemTablePages::allocUnits, fixture::AllocUnitRow(unit, 1, key, 0, iamPage, 1, 2));
  fixture::PageBuilder data(dataPage);
  data.TypeWord(0x0101).ObjectId(unit);
  for (const auto& r : rows) data.AddRecord(IntsRow(r, uint16_t(columns.size())));
  fixture::PageBuilder iam(iamPage);
  iam.TypeWord(0x0A01).ObjectId(unit);
  iam.AddRecord(fixture::IamHeader(0, 1, {{dataPage, 1, 0}}));
  iam.AddRecord(fixture::IamBitmap({}));
  f.SetPage(dataPage, data.Build());
  f.SetPage(iamPage, iam.Build());
}

// Columns whose storage the catalog lost: a table with none left is reported once by
// name, its rows counted, never listed or saved as empty statements; a table with some
// left keeps them and names the lost ones once; the other tables are read whole.
TEST(TableRowReaderTest, ColumnsWithoutStorageAreReportedNotWrittenEmpty) {
  fixture::CatalogFixture2005 f(611);
  AddIntTable2005(f, 101, "whole", {"a", "b"}, {}, {{1, 2}, {3, 4}});
  AddIntTable2005(f, 102, "discounts", {"a", "b"}, {"a", "b"}, {{5, 6}, {7, 8}, {9, 10}});
  AddIntTable2005(f, 103, "part", {"a", "b", "c"}, {"b"}, {{11, 12, 13}});
  CatalogRead& e = f.Open();
  fixture::ReadCatalog2005WithoutWriters(e);
  ASSERT_EQ(fixture::TableNames(e.catalog()), (std::vector<std::string>{"dbo.whole", "dbo.discounts", "dbo.part"}));
  auto table = [&](size_t i) -> StructTable& { return *e.catalog().m_listTables[i]; };
  const std::string lost = "Damaged data skipped: table dbo.discounts: the storage of its columns could not be read";
  const std::string partLost = "Damaged data skipped: table dbo.part: the storage of column(s) [b] could not be read";
  auto countLines = [&](const std::string& piece) {
    size_t n = 0;
    for (const auto& l : f.rep.LogText()) n += l.find(piece) != std::string::npos;
    return n;
  };

  RowsRead whole = fixture::ReadRows(e.files(), table(0), RowReadMode::kList);
  EXPECT_EQ(f.rep.rows, (std::vector<RowTexts>{{"1", "2"}, {"3", "4"}}));
  f.rep.rows.clear();
  RowsRead discounts = fixture::ReadRows(e.files(), table(1), RowReadMode::kList);
  EXPECT_EQ(discounts.rows, 3);
  EXPECT_TRUE(f.rep.rows.empty());
  fixture::ReadRows(e.files(), table(2), RowReadMode::kList);
  EXPECT_EQ(f.rep.rows, (std::vector<RowTexts>{{"11", "", "13"}}));
  EXPECT_EQ(countLines(lost), 1u);
  EXPECT_EQ(countLines(partLost), 1u);
  EXPECT_EQ(whole.damageReports, 0);
  EXPECT_EQ(discounts.damageReports, 1);

  SaveTarget target(f.rep, "Recovered_x");
  RecordingConnection* c = fixture::ConnectRecording(target);
  for (size_t i = 0; i < 3; ++i) fixture::SaveRows(e.files(), target, table(i));
  EXPECT_EQ(fixture::InsertTexts(*c), (std::vector<std::string>{"insert into [dbo].[whole] ([a],[b]) values (1,2);",
                                                    "insert into [dbo].[whole] ([a],[b]) values (3,4);",
                                                    "insert into [dbo].[part] ([a],[c]) values (11,13);"}));
  EXPECT_EQ(countLines(lost), 2u);  // once per read of the table

  EXPECT_EQ(fixture::ReadRows(e.files(), table(1), RowReadMode::kCount).rows, 3);
}

// The table passed in is the one read, pages and columns both: whatever was read
// before, each listing gives its own table's rows under its own columns.
TEST(TableRowReaderTest, EachTableIsListedUnderItsOwnColumns) {
  fixture::CatalogFixture2005 f(611);
  AddIntTable2005(f, 101, "Region", {"id", "name"}, {}, {{1, 2}, {3, 4}});
  AddIntTable2005(f, 102, "Shippers", {"id", "name", "phone"}, {}, {{5, 6, 7}});
  CatalogRead& e = f.Open();
  fixture::ReadCatalog2005WithoutWriters(e);
  ASSERT_EQ(fixture::TableNames(e.catalog()), (std::vector<std::string>{"dbo.Region", "dbo.Shippers"}));
  StructTable& region = *e.catalog().m_listTables[0];
  StructTable& shippers = *e.catalog().m_listTables[1];

  EXPECT_EQ(fixture::ReadRows(e.files(), region, RowReadMode::kCount).rows, 2);
  fixture::ReadRows(e.files(), region, RowReadMode::kList);
  f.rep.rows.clear();
  EXPECT_EQ(fixture::ReadRows(e.files(), shippers, RowReadMode::kList).rows, 1);
  EXPECT_EQ(f.rep.rows, (std::vector<RowTexts>{{"5", "6", "7"}}));
  f.rep.rows.clear();
  fixture::ReadRows(e.files(), region, RowReadMode::kList);
  EXPECT_EQ(f.rep.rows, (std::vector<RowTexts>{{"1", "2"}, {"3", "4"}}));
  EXPECT_EQ(e.files().damageReports(), 0);
}

TEST(TableRowReaderTest, CountsRowsOnSinglePagesAndExtents) {
  TableFixture f;
  TenInts(f);
  for (size_t i = 0; i < 1234; ++i) f.Row(PatternRow(i));
  f.RowsPerPage(40);
  f.SinglePages(3);
  f.Open();
  f.Read(RowReadMode::kCount);
  EXPECT_EQ(f.last.rows, 1234);
  ASSERT_FALSE(f.rep.progress.empty());
  EXPECT_EQ(f.rep.progress.front().first, ProgressAction::kStart);
  EXPECT_EQ(f.rep.progress.back().first, ProgressAction::kFinish);
  size_t steps = 0;
  for (auto& p : f.rep.progress) steps += p.first == ProgressAction::kStep;
  EXPECT_EQ(steps, f.dataPages.size());
  EXPECT_EQ(f.rep.lastRecordCount, 1234);
}

TEST(TableRowReaderTest, ListsEveryRowInOrderInBatches) {
  TableFixture f;
  TenInts(f);
  const size_t kRows = 2 * kRowBatchSize + 1808;
  for (size_t i = 0; i < kRows; ++i) f.Row(PatternRow(i));
  f.RowsPerPage(100);
  f.SinglePages(2);
  f.Open();
  // A clock that stands still: batches are cut by their size alone.
  GridRowSink grid(f.rep, [] { return std::chrono::steady_clock::time_point(); });
  f.Read(RowReadMode::kList, &grid);
  ASSERT_EQ(f.rep.rows.size(), kRows);
  for (size_t i = 0; i < kRows; ++i) ASSERT_EQ(PatternOf(f.rep.rows[i]), i % 1024) << i;
  EXPECT_EQ(f.rep.rowBatches, 3);  // 4096 + 4096 + 1808
  EXPECT_EQ(f.last.rows, int64_t(kRows));
  EXPECT_EQ(f.rep.lastRecordCount, int64_t(kRows));
}

// The grid keeps only some rows and reads the others again from their pages: every
// listed row is named with its page, and the listing's source gives each run of pages
// the rows the listing gave, cell by cell (a damaged record, skipped alike both times,
// included), with both catalog kinds' readers.
TEST(TableRowReaderTest, ListedPagesReadAgainGiveTheSameRows) {
  for (bool sql2005Plus : {true, false}) {
    SCOPED_TRACE(sql2005Plus ? "2005 reader" : "2000 reader");
    TableFixture f(sql2005Plus);
    TenInts(f);
    f.Column("s", 167, 40, 1);
    // More rows than one batch holds: a batch cuts a page.
    const size_t kRows = kRowBatchSize + 500;
    for (size_t i = 0; i < kRows; ++i) {
      std::vector<bool> nulls(11);
      for (int b = 0; b < 10; ++b) nulls[size_t(b)] = (i >> b) & 1;
      f.Row(i == 123 ? std::string("\x5f", 1) + PatternRow(i).substr(1)  // a status byte with an unused bit
                     : IntsRow(std::vector<int32_t>(10, int32_t(i)), 11, nulls, {"row " + std::to_string(i)}));
    }
    f.RowsPerPage(33);
    f.SinglePages(2);
    f.Open();
    // A clock that stands still: the batch is cut by its size, inside a page.
    GridRowSink grid(f.rep, [] { return std::chrono::steady_clock::time_point(); });
    f.Read(RowReadMode::kList, &grid);
    ASSERT_EQ(f.rep.rows.size(), kRows - 1);
    ASSERT_NE(f.rep.rowSource, nullptr);
    // Every row is named with its page, the pages in the order their rows came (a page
    // cut by a batch goes on in the next one).
    std::vector<RowSourcePage> all;
    std::vector<uint32_t> pages;
    size_t named = 0;
    for (const RowSourcePage& p : f.rep.rowPages) {
      EXPECT_EQ(p.fileId, 1);
      if (all.empty() || all.back().pageId != p.pageId) {
        all.push_back(p);
        pages.push_back(p.pageId);
      } else {
        all.back().rows += p.rows;
      }
      named += p.rows;
    }
    EXPECT_EQ(named, f.rep.rows.size());
    EXPECT_EQ(pages, f.dataPages);
    EXPECT_GT(f.rep.rowPages.size(), all.size()) << "batches cut pages";
    // Runs of pages as the grid's blocks hold them, read again out of order.
    std::vector<size_t> firstRow(all.size() + 1, 0);
    for (size_t k = 0; k < all.size(); ++k) firstRow[k + 1] = firstRow[k] + all[k].rows;
    for (size_t from : {size_t(7), size_t(0), all.size() - 3, size_t(3)}) {
      const size_t to = std::min(all.size(), from + 4);
      std::vector<RowSourcePage> run(all.begin() + ptrdiff_t(from), all.begin() + ptrdiff_t(to));
      std::vector<RowTexts> again = f.rep.rowSource->ReadRows(run);
      ASSERT_EQ(again.size(), firstRow[to] - firstRow[from]) << "pages " << from << ".." << to;
      for (size_t r = 0; r < again.size(); ++r) {
        const RowTexts& first = f.rep.rows[firstRow[from] + r];
        ASSERT_EQ(again[r].size(), first.size()) << "row " << firstRow[from] + r;
        for (size_t c = 0; c < first.size(); ++c)
          ASSERT_EQ(again[r][c], first[c]) << "row " << firstRow[from] + r << " column " << c;
      }
    }
  }
}

TEST(TableRowReaderTest, EmptyIamListReportsStartCountAndFinishOnly) {
  TableFixture f;
  TenInts(f);
  f.Open();
  f.table->m_arrIamPages.clear();
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.progress.size(), 2u);
  EXPECT_EQ(f.rep.progress[0].first, ProgressAction::kStart);
  EXPECT_EQ(f.rep.progress[1].first, ProgressAction::kFinish);
  EXPECT_TRUE(f.rep.rows.empty());
  EXPECT_EQ(f.rep.rowBatches, 0);
}

TEST(TableRowReaderTest, PageReachedTwiceIsReadOnceAndForeignPagesAreSkipped) {
  TableFixture f;
  TenInts(f);
  for (size_t i = 0; i < 30; ++i) f.Row(PatternRow(i));
  f.RowsPerPage(10);
  f.SinglePages(0);
  f.extraSinglePages.push_back({TableFixture::kFirstExtentPage, 1, 0});
  f.Open();
  // The IAM header also names the first extent page as a single page, and the same IAM
  // page is listed twice in the chain.
  f.table->m_arrIamPages.push_back(f.table->m_arrIamPages[0]);
  f.Read(RowReadMode::kCount);
  EXPECT_EQ(f.last.rows, 30);

  // A data page owned by another allocation unit is passed over.
  TableFixture g;
  TenInts(g);
  for (size_t i = 0; i < 30; ++i) g.Row(PatternRow(i));
  g.RowsPerPage(10);
  g.SinglePages(1);
  g.Open();
  g.table->m_listAllocUnitIds = {TableFixture::kAllocUnit, 77};
  g.Read(RowReadMode::kCount);
  EXPECT_EQ(g.last.rows, 30);
  g.table->m_listAllocUnitIds = {77};
  g.Read(RowReadMode::kCount);
  EXPECT_EQ(g.last.rows, 0);
}

// Eighty rows, ten to a data page, reached through extent bits only.
void EightyRowsInOneExtent(TableFixture& f) {
  TenInts(f);
  for (size_t i = 0; i < 80; ++i) f.Row(PatternRow(i));
  f.RowsPerPage(10);
  f.SinglePages(0);
  f.Open();
}

// From now on the engine reads its data files through wrap.
void ReadDataFilesThrough(TableFixture& f, std::function<std::unique_ptr<FileReader>(std::unique_ptr<FileReader>)> wrap) {
  FileOpener inner = f.engine->store().opener();
  f.engine->SetOpener([inner, wrap](const std::string& path, Status* st) -> std::unique_ptr<FileReader> {
    auto r = inner(path, st);
    return r ? wrap(std::move(r)) : nullptr;
  });
  f.engine->CloseDataFiles();
}

// A reader whose reads fail (an I/O error, not the end of the file) where they touch one page.
class FailingPageReader : public FileReader {
 public:
  FailingPageReader(std::unique_ptr<FileReader> inner, uint32_t badPage) : inner_(std::move(inner)), bad_(badPage) {}
  Status Read(uint64_t offset, size_t n, uint8_t* out, size_t* got) override {
    if (offset < uint64_t(bad_ + 1) * 8192 && offset + n > uint64_t(bad_) * 8192) {
      *got = 0;
      return Status::IoError("Input/output error");
    }
    return inner_->Read(offset, n, out, got);
  }
  uint64_t Size() const override { return inner_->Size(); }

 private:
  std::unique_ptr<FileReader> inner_;
  uint32_t bad_;
};

TEST(TableRowReaderTest, UnreadablePageOfAnExtentCostsOnlyItsOwnRows) {
  TableFixture f;
  EightyRowsInOneExtent(f);
  const uint32_t bad = f.dataPages[3];
  ReadDataFilesThrough(f, [bad](std::unique_ptr<FileReader> r) -> std::unique_ptr<FileReader> {
    return std::make_unique<FailingPageReader>(std::move(r), bad);
  });
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 70u);
  for (size_t i = 0; i < 70; ++i) ASSERT_EQ(PatternOf(f.rep.rows[i]), i < 30 ? i : i + 10) << i;
  EXPECT_TRUE(f.rep.LogContains("1:" + std::to_string(bad))) << "the unreadable page is named";
  EXPECT_TRUE(f.rep.LogContains("Input/output error"));
  EXPECT_FALSE(f.rep.LogContains("short read"));
}

// A file that ends inside an extent: the whole pages before the cut are read, the cut
// page is reported as every reader reports a short read, and nothing after it.
TEST(TableRowReaderTest, FileEndingInsideAnExtentReportsTheCutPage) {
  TableFixture f;
  EightyRowsInOneExtent(f);
  const uint32_t cut = f.dataPages[4];
  class CutReader : public FileReader {
   public:
    CutReader(std::unique_ptr<FileReader> inner, uint64_t end) : inner_(std::move(inner)), end_(end) {}
    Status Read(uint64_t offset, size_t n, uint8_t* out, size_t* got) override {
      return inner_->Read(offset, offset >= end_ ? 0 : std::min<uint64_t>(n, end_ - offset), out, got);
    }
    uint64_t Size() const override { return end_; }

   private:
    std::unique_ptr<FileReader> inner_;
    uint64_t end_;
  };
  ReadDataFilesThrough(f, [cut](std::unique_ptr<FileReader> r) -> std::unique_ptr<FileReader> {
    return std::make_unique<CutReader>(std::move(r), uint64_t(cut) * 8192 + 100);
  });
  for (RowReadMode mode : {RowReadMode::kList, RowReadMode::kCount}) {
    f.rep.log.clear();
    f.rep.rows.clear();
    f.Read(mode);
    EXPECT_EQ(f.last.rows, 40) << int(mode);
    if (mode == RowReadMode::kList) {
      ASSERT_EQ(f.rep.rows.size(), 40u);
    }
    EXPECT_TRUE(f.rep.LogContains("Damaged data skipped: data page of dbo.T: page 1:" + std::to_string(cut) +
                                  ": short read (100 of 8192 bytes; file truncated)"))
        << int(mode);
    EXPECT_EQ(f.last.damageReports, 1) << int(mode);
  }
}

// A table on single pages and extents, as make-big lays one out, beside a page of the
// same unit that the PFS marks free (rows deleted long ago, outside the IAM's extents).
// With its IAM page damaged its pages are found by their headers and the PFS, each
// read once, the free page never; an extent page that the PFS marks allocated but that
// holds no data page of the unit is named and counted; a damaged PFS page is named.
TEST(TableRowReaderTest, PagesOfADamagedIamAreFoundThroughThePfs) {
  constexpr uint32_t kFreePage = 60;
  constexpr uint32_t kEmptyExtentPage = 46;  // in the second extent, after the last data page
  struct Case {
    const char* what;
    bool sql2005Plus;
    bool zeroIam;
    bool zeroPfs;
    uint8_t emptyPagePfs;  // PFS byte of kEmptyExtentPage
    int64_t rows;
    int64_t lostPages;
    std::vector<std::string> lines;  // the damage lines, in order
  };
  const std::string iamLine2005 = "Damaged data skipped: the allocation map of dbo.T is damaged at page 1:16";
  const Case cases[] = {
      {"intact", true, false, false, 0, 120, 0, {}},
      {"IAM zeroed", true, true, false, 0, 120, 0, {iamLine2005}},
      {"IAM zeroed, 7.0/2000", false, true, false, 0, 120, 0,
       {"Damaged data skipped: the allocation map of T is damaged at page 1:16"}},
      {"PFS zeroed", true, false, true, 0, 120, 0, {}},
      {"IAM and PFS zeroed", true, true, true, 0, 0, 1,
       {iamLine2005,
        "Damaged data skipped: the page free space map at page 1:1 is damaged (not a PFS page (type word 0)); the "
        "pages of dbo.T it covers could not be looked for"}},
      {"empty extent page allocated", true, false, false, 0x40, 120, 1,
       {"Damaged data skipped: data page 1:46 of dbo.T: the page is zeroed; its rows could not be read"}},
  };
  std::vector<RowTexts> intact;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableFixture f(c.sql2005Plus);
    TenInts(f);
    for (size_t i = 0; i < 120; ++i) f.Row(PatternRow(i));
    f.RowsPerPage(10);
    f.SinglePages(2);
    fixture::PageBuilder stale(kFreePage);
    stale.TypeWord(0x0101).ObjectId(c.sql2005Plus ? TableFixture::kAllocUnit : uint32_t(TableFixture::kTableId));
    stale.AddRecord(PatternRow(1000));
    f.file().SetPage(kFreePage, stale.Build());
    f.pfs[kEmptyExtentPage] = c.emptyPagePfs;
    if (c.zeroIam) f.overwrite[TableFixture::kIamPage] = std::string(8192, '\0');
    if (c.zeroPfs) f.overwrite[1] = std::string(8192, '\0');
    f.Open();
    for (RowReadMode mode : {RowReadMode::kCount, RowReadMode::kList}) {
      f.rep.log.clear();
      f.rep.rows.clear();
      f.Read(mode);
      EXPECT_EQ(f.last.rows, c.rows) << int(mode);
      EXPECT_EQ(f.last.lost.pagesLost, c.lostPages) << int(mode);
      std::vector<std::string> damage;
      for (const std::string& line : f.rep.LogText())
        if (line.rfind("Damaged data skipped: ", 0) == 0) damage.push_back(line);
      EXPECT_EQ(damage, c.lines) << int(mode);
    }
    std::vector<RowTexts> rows = f.rep.rows;
    std::sort(rows.begin(), rows.end());
    if (intact.empty()) intact = rows;
    if (c.rows == 120) {
      EXPECT_EQ(rows, intact) << "each row once, none of the free page";
    }
  }
  ASSERT_EQ(intact.size(), 120u);
}

TEST(TableRowReaderTest, ReaderOf2000ChecksIamTypeAndTableId) {
  TableFixture f(false);
  TenInts(f);
  for (size_t i = 0; i < 25; ++i) f.Row(PatternRow(i));
  f.Open();
  f.Read(RowReadMode::kList);
  EXPECT_EQ(f.rep.rows.size(), 25u);
  f.table->m_nTableId = 99;
  f.Read(RowReadMode::kCount);
  EXPECT_EQ(f.last.rows, 0);
}

// The catalog's row count of the table against the rows read: a difference is damage
// on a 2008-or-later file, and the rows it counts beyond those read are lost;
// information where the count may lag behind (7.0/2000); no count, or the same count,
// says nothing. Counting and listing alike.
TEST(TableRowReaderTest, ACatalogRowCountThatDiffersFromTheRowsReadIsLoggedOnce) {
  struct Case {
    bool sql2005Plus;
    int64_t catalogCount;
    const char* line;  // nullptr: no line
    int64_t recordsNotFound;
  };
  const Case cases[] = {
      {true, 25, nullptr, 0},
      {true, -1, nullptr, 0},
      {true, 30, "Damaged data skipped: table dbo.T: the catalog counts 30 row(s), 25 were read", 5},
      {true, 24, "Damaged data skipped: table dbo.T: the catalog counts 24 row(s), 25 were read", 0},
      {false, 25, nullptr, 0},
      {false, 24, "table T: the catalog counts 24 row(s), 25 were read (the catalog's count may be stale)", 0},
      {false, 30, "table T: the catalog counts 30 row(s), 25 were read (the catalog's count may be stale)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.catalogCount) + (c.sql2005Plus ? " 2008" : " 2000"));
    TableFixture f(c.sql2005Plus);
    TenInts(f);
    for (size_t i = 0; i < 25; ++i) f.Row(PatternRow(i));
    f.Open();
    f.table->m_nCatalogRowCount = c.catalogCount;
    for (RowReadMode mode : {RowReadMode::kCount, RowReadMode::kList}) {
      f.rep.log.clear();
      f.Read(mode);
      EXPECT_EQ(f.last.rows, 25);
      EXPECT_EQ(f.last.lost.recordsNotFound, c.recordsNotFound) << "mode " << int(mode);
      size_t lines = 0;
      for (const auto& l : f.rep.log) lines += l.text.find("the catalog counts") != std::string::npos;
      EXPECT_EQ(lines, c.line ? 1u : 0u) << "mode " << int(mode);
      if (c.line) {
        EXPECT_TRUE(f.rep.LogContains(c.line)) << "mode " << int(mode);
      }
    }
  }
}

TEST(TableRowReaderTest, CompressedRowsAreCountedByStatusAndAreNoSparseRows) {
  TableFixture f;
  TenInts(f);
  for (size_t i = 0; i < 20; ++i) {
    std::string r = PatternRow(i);
    r[0] = 0x21;  // a compressed row's first byte
    f.Row(r);
  }
  f.Open();
  f.table->m_nCompressionLevel = 2;
  f.Read(RowReadMode::kCount);
  EXPECT_EQ(f.last.rows, 20);
  f.table->m_nCompressionLevel = 0;
  f.table->m_bHasSparseColumns = 1;
  f.Read(RowReadMode::kList);
  // A sparse table is decoded, but a compressed record is none of its rows.
  EXPECT_TRUE(f.rep.rows.empty());
  EXPECT_FALSE(f.rep.LogContains("not supported"));
}

TEST(TableRowReaderTest, StopRequestEndsTheListing) {
  TableFixture f;
  TenInts(f);
  for (size_t i = 0; i < 50; ++i) f.Row(PatternRow(i));
  f.Open();
  f.app.m_bStopRequested = 1;
  f.Read(RowReadMode::kList);
  EXPECT_LE(f.rep.rows.size(), 1u);
  for (auto& p : f.rep.progress) EXPECT_NE(p.first, ProgressAction::kFinish);
}

TEST(TableRowReaderTest, SaveRunsIdentityStatementsAroundEachInsertAndCountsSuccesses) {
  TableFixture f;
  f.Column("id", 56, 4, 4, true);
  f.Column("v]al", 56, 4, 8);
  for (int i = 0; i < 3; ++i) f.Row(IntsRow({i, i}, 2, {false, true}));
  f.Open();
  f.table->m_bHasIdentity = 1;
  RecordingConnection* rc = fixture::ConnectRecording(f.target);
  rc->failWhenContains = {"never"};
  f.Save();
  ASSERT_EQ(rc->statements.size(), 9u);
  EXPECT_EQ(rc->statements[0].sql, "SET IDENTITY_INSERT [dbo].[T]ON");
  EXPECT_EQ(rc->statements[1].sql, "insert into [dbo].[T] ([id],[v]]al]) values (0,NULL);");
  EXPECT_EQ(rc->statements[2].sql, "SET IDENTITY_INSERT [dbo].[T]OFF");
  EXPECT_EQ(f.last.rows, 3);
  // A failing INSERT is not counted; the OFF statement still runs.
  f.rep.lastRecordCount = -1;
  rc->statements.clear();
  rc->failWhenContains = {"insert into"};
  f.Save();
  EXPECT_EQ(rc->statements.size(), 9u);
  EXPECT_EQ(f.last.rows, 0);
}

// The extent bitmap of an IAM page whose range starts at page 256: bit 0 is the range's
// first extent, pages 256..263 (not pages 8..15).
TEST(TableRowReaderTest, ExtentZeroOfALaterRangeIsTheRangesFirstExtent) {
  TableFixture f(true, 300);
  f.Column("id", 56, 4, 4);
  fixture::PageBuilder data(256);
  data.TypeWord(0x0101).ObjectId(TableFixture::kAllocUnit);
  data.AddRecord(IntsRow({42}, 1));
  f.file().SetPage(256, data.Build());
  fixture::PageBuilder decoy(8);
  decoy.TypeWord(0x0101).ObjectId(TableFixture::kAllocUnit);
  decoy.AddRecord(IntsRow({7}, 1));
  f.file().SetPage(8, decoy.Build());
  fixture::PageBuilder iam(290);
  iam.TypeWord(0x0A01).ObjectId(TableFixture::kAllocUnit);
  iam.AddRecord(fixture::IamHeader(256, 1, {}));
  iam.AddRecord(fixture::IamBitmap({0}));
  f.file().SetPage(290, iam.Build());
  f.pfs[256] = 0x40;
  f.pfs[8] = 0x40;
  f.Open();
  f.table->m_arrIamPages = {{int64_t(290) * 8192, 1}};
  f.Read(RowReadMode::kList);
  ASSERT_EQ(f.rep.rows.size(), 1u);
  EXPECT_EQ(f.rep.rows[0][0], "42");
}


// A record that the decoder of a table with sparse columns or of a ROW/PAGE-compressed
// table cannot read as a row is a lost row: it produces nothing and is counted and
// reported per page, listing, saving and counting alike, as the plain decoder's are.
// Counting reads the first byte alone, so there a row's status over a damaged layout
// counts as a row. Ghosts and forwarding stubs stay silent.
TEST(TableRowReaderTest, RecordsThatNoDecoderReadsAreReportedInEveryRowFormat) {
  enum class Format : uint8_t { kSparse, kRow, kPage };
  struct Case {
    const char* what;
    Format format;
    std::function<void(std::string&)> damage;  // done to the second record's bytes
    bool countedAsRow;                         // its first byte is a row's
  };
  auto setByte = [](size_t at, uint8_t v) { return [at, v](std::string& r) { r[at] = char(v); }; };
  const Case cases[] = {
      // Sparse rows: status, B, F = 8, the int, then the column count at 8.
      {"sparse: column count past the page", Format::kSparse, setByte(9, 0xFF), true},
      {"sparse: fixed part ends at 2", Format::kSparse, setByte(2, 2), true},
      {"sparse: status bit 0", Format::kSparse, setByte(0, 0x31), false},
      {"sparse: status bit 7", Format::kSparse, setByte(0, 0xB0), false},
      {"ROW: header 0x00", Format::kRow, setByte(0, 0x00), false},
      {"ROW: header 0x03", Format::kRow, setByte(0, 0x03), false},
      {"ROW: header 0x41", Format::kRow, setByte(0, 0x41), false},
      {"ROW: header 0x81", Format::kRow, setByte(0, 0x81), false},
      {"ROW: a plain row's status", Format::kRow, setByte(0, 0x30), false},
      {"PAGE: header 0x00", Format::kPage, setByte(0, 0x00), false},
      {"PAGE: header 0x03", Format::kPage, setByte(0, 0x03), false},
      {"PAGE: header 0x41", Format::kPage, setByte(0, 0x41), false},
      {"PAGE: header 0x81", Format::kPage, setByte(0, 0x81), false},
  };
  // The first record's stub: the first record is marked forwarded below.
  const std::string stub = fixture::ForwardingStub(TableFixture::kFirstSinglePage, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TableFixture f;
    f.Column("id", 56, 4, 4);
    std::vector<RowTexts> good;
    std::vector<std::string> inserts;
    if (c.format == Format::kSparse) {
      f.Column("s", 56, 4, 0).m_bIsSparse = 1;
      std::vector<std::string> records;
      for (int32_t id = 1; id <= 4; ++id) {
        fixture::SparseRow r;
        r.fixed = fixture::Bytes().U32(uint32_t(id)).str();
        r.columnCount = 2;
        r.vector = fixture::SparseVectorBytes({{2, fixture::Bytes().U32(uint32_t(10 * id)).str()}});
        records.push_back(r.Build());
      }
      c.damage(records[1]);
      records[0][0] = 0x32;  // the forwarded record the stub points to
      records[3][0] = 0x3C;  // the ghost of a deleted row
      for (const auto& r : records) f.Row(r);
      f.Row(stub);
      good = {{"1", "10"}, {"3", "30"}};
      inserts = {"insert into [dbo].[T] ([id],[s]) values (1,10);", "insert into [dbo].[T] ([id],[s]) values (3,30);"};
    } else {
      fixture::CompressedPageContent content;
      content.flagByte = c.format == Format::kRow ? 0x00 : 0x80;
      content.anchored = {true};
      for (int64_t id = 1; id <= 4; ++id) content.rows.push_back({fixture::CCell::Value(fixture::CInt(id))});
      fixture::EncodedPage ep = fixture::EncodeCompressedPage(content);
      c.damage(ep.records[1]);
      ep.records[3][0] = 0x0D;  // the ghost of a deleted row, in the compressed form
      ep.records.push_back(stub);
      f.Page(ep.flagByte, ep.info, ep.records);
      good = {{"1"}, {"3"}};
      inserts = {"insert into [dbo].[T] ([id]) values (1);", "insert into [dbo].[T] ([id]) values (3);"};
    }
    f.Open();
    if (c.format == Format::kSparse) f.table->m_bHasSparseColumns = 1;
    else f.table->m_nCompressionLevel = c.format == Format::kRow ? 1 : 2;
    const std::string line =
        "Damaged data skipped: 1 damaged record(s) skipped on page 1:" + std::to_string(f.dataPages[0]) + " of dbo.T";

    f.Read(RowReadMode::kList);
    EXPECT_EQ(f.rep.rows, good);
    EXPECT_TRUE(f.rep.LogContains(line));
    EXPECT_EQ(f.last.lost.damagedRecords, 1);

    f.rep.log.clear();
    RecordingConnection* conn = fixture::ConnectRecording(f.target);
    f.Save();
    EXPECT_EQ(fixture::InsertTexts(*conn), inserts);
    EXPECT_TRUE(f.rep.LogContains(line));
    EXPECT_EQ(f.last.lost.damagedRecords, 1);

    f.rep.log.clear();
    f.Read(RowReadMode::kCount);
    EXPECT_EQ(f.last.rows, c.countedAsRow ? 3 : 2);
    EXPECT_EQ(f.rep.LogContains(line), !c.countedAsRow);
    EXPECT_EQ(f.last.lost.damagedRecords, c.countedAsRow ? 0 : 1);
  }
}

// A page a read uses that fails its own check (a checksum, torn bits) is named once in a
// part of the log, by the first read that uses it, with what was done: a data page with
// its table, its rows still read and counted as read from it by every read (a listing
// and a count save nothing: their rows are "read as they are"). A page the
// PFS marks free, a check that holds, and a page with no check raise nothing.
TEST(TableRowReaderTest, PagesFailingTheirCheckAreNamedOnceAndTheirRowsRead) {
  using Verify = TableFixture::PageVerify;
  struct Case {
    const char* what;
    bool sql2005;
    Verify verify;
    uint32_t page;       // the page altered after it was written (0: none)
    size_t at;           // the byte altered, and its bits flipped
    uint8_t bits;
    bool pageFree;       // the PFS marks the data page 1:18 free
    std::vector<std::string> lines;
    int64_t records;     // read from pages that failed
  } cases[] = {
      {"a value of a checksummed data page", true, Verify::kChecksum, 18, 96 + 4, 0x01, false,
       {"Table dbo.T: page 1:18 fails its checksum; its rows are read as they are"}, 4},
      {"the same page marked free", true, Verify::kChecksum, 18, 96 + 4, 0x01, true, {}, 0},
      {"checksums as written", true, Verify::kChecksum, 0, 0, 0, false, {}, 0},
      {"the free space of the IAM page", true, Verify::kChecksum, 16, 7000, 0x40, false,
       {"page 1:16 fails its checksum; it is read as it is"}, 0},
      {"the PFS page, which a read through whole maps does not use", true, Verify::kChecksum, 1, 7000, 0x40, false,
       {}, 0},
      {"a sector of a 2000 data page from an older write", false, Verify::kTornBits, 18, 5 * 512 + 511, 0x03, false,
       {"Table T: page 1:18 is torn; its rows are read as they are"}, 4},
      {"a byte inside a sector under torn bits", false, Verify::kTornBits, 18, 96 + 4, 0x01, false, {}, 0},
      {"a 2000 page without a check", false, Verify::kNone, 18, 96 + 4, 0x01, false, {}, 0},
  };
  for (const Case& c : cases) {
    TableFixture f(c.sql2005);
    f.Column("id", 56, 4, 4);
    for (int32_t i = 1; i <= 12; ++i) f.Row(IntsRow({i}, 1));
    f.RowsPerPage(4);
    f.SinglePages(3);  // pages 1:17, 1:18, 1:19
    f.pageVerify = c.verify;
    if (c.pageFree) f.pfs[18] = 0x00;
    f.Open();
    if (c.page != 0) {
      std::string file = f.file().Build();
      std::string page = file.substr(size_t(c.page) * 8192, 8192);
      page[c.at] = char(uint8_t(page[c.at]) ^ c.bits);
      f.file().SetPage(c.page, page);
      f.Reopen();
    }
    const std::vector<std::string>& expected = c.lines;
    // The same database read three times, then opened anew.
    int read = 0;
    for (RowReadMode mode : {RowReadMode::kList, RowReadMode::kCount, RowReadMode::kList, RowReadMode::kCount}) {
      if (read == 3) f.Reopen();
      f.rep.log.clear();
      f.Read(mode);
      EXPECT_EQ(f.last.rows, 12) << c.what;
      EXPECT_EQ(f.last.lost.recordsFromFailingPages, c.records) << c.what;
      std::vector<std::string> named;
      for (const auto& l : f.rep.log)
        if (l.text.find("fails its checksum") != std::string::npos || l.text.find("is torn") != std::string::npos)
          named.push_back(l.text);
      EXPECT_EQ(named, read % 3 == 0 ? expected : std::vector<std::string>()) << c.what << ", read " << read;
      ++read;
    }
  }
}

// A text page that fails its own check still gives its values: it is named once in a
// part of the log, with the table whose values it holds and what was done, by the
// listing's decoding threads and by a save alike (the listing's values "read as they are",
// the save's "saved as read"), and is no damage skipped.
TEST(TableRowReaderTest, ALargeValuePageFailingItsCheckIsNamedWithItsTableAndItsValuesRead) {
  struct Case {
    const char* what;
    bool sql2005;
    std::function<std::string(std::string)> write;  // the text page as written, then altered
    std::string line;                                // none when empty
  } const cases[] = {
      {"a byte of a checksummed page's free space", true,
       [](std::string p) {
         p = fixture::WithPageChecksum(std::move(p));
         p[7000] = char(p[7000] ^ 0x10);
         return p;
       },
       "Table dbo.T: large-value page 1:100 fails its checksum; its values are saved as read"},
      {"a sector of a 2000 page from an older write", false,
       [](std::string p) {
         p = fixture::WithTornBits(std::move(p), 1);
         p[5 * 512 + 511] = char(p[5 * 512 + 511] ^ 0x03);
         return p;
       },
       "Table T: large-value page 1:100 is torn; its values are saved as read"},
      {"a checksum as written", true, [](std::string p) { return fixture::WithPageChecksum(std::move(p)); }, ""},
  };
  for (const Case& c : cases) {
    TableFixture f(c.sql2005);
    f.Column("id", 56, 4, 4);
    f.Column("t", 35, 16, 1);
    fixture::PageBuilder text = f.LobPage(100);
    text.AddRecord(fixture::LobSmallRoot("held"));
    f.file().SetPage(100, c.write(text.Build()));
    f.pfs[100] = kPfsAllocated;
    for (uint32_t id = 1; id <= 3; ++id) {
      FixedVarRow r;
      r.fixed = fixture::Bytes().U32(id).str();
      r.columnCount = 2;
      r.variable = {fixture::TextPointerValue(100, 1, 0)};
      r.variableComplex = {true};
      f.Row(r.Build());
    }
    f.Open();
    for (RowReadMode mode : {RowReadMode::kList, RowReadMode::kSave}) {
      SCOPED_TRACE(std::string(c.what) + (mode == RowReadMode::kList ? ", listed" : ", saved"));
      std::string line = c.line;
      if (mode == RowReadMode::kList && !line.empty())
        line.replace(line.find("saved as read"), std::string::npos, "read as they are");
      const std::vector<std::string> once = line.empty() ? std::vector<std::string>() : std::vector<std::string>{line};
      f.Reopen();
      RecordingConnection* conn = mode == RowReadMode::kSave ? f.Connect() : nullptr;
      // Read three times: the second in the same part of the log, the third in a new one.
      for (int read = 0; read < 3; ++read) {
        if (read == 2) f.engine->StartLogPart();
        f.rep.log.clear();
        f.rep.rows.clear();
        if (conn) conn->statements.clear();
        if (conn)
          f.Save();
        else
          f.Read(mode);
        std::vector<std::string> lines;
        for (const auto& l : f.rep.log)
          if (l.text.find("page 1:100") != std::string::npos) lines.push_back(l.text);
        EXPECT_EQ(lines, read == 1 ? std::vector<std::string>() : once) << "read " << read;
        EXPECT_EQ(f.last.damageReports, read == 1 || c.line.empty() ? 0 : 1) << "read " << read;
        if (conn) {
          ASSERT_EQ(fixture::InsertTexts(*conn).size(), 3u);
          for (const auto& st : conn->statements) {
            if (st.sql.rfind("insert", 0) != 0) continue;
            // A literal, or (7.0/2000 text) a parameter in UTF-16.
            EXPECT_TRUE(st.sql.find("'held'") != std::string::npos ||
                        (st.params.size() == 1 && st.params[0].bytes == std::string("h\0e\0l\0d\0", 8)))
                << st.sql;
          }
        } else {
          ASSERT_EQ(f.rep.rows.size(), 3u);
          for (const RowTexts& r : f.rep.rows) EXPECT_EQ(r[1], "held");
        }
      }
    }
  }
}

}  // namespace
}  // namespace mq
