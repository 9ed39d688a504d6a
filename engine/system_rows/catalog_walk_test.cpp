#include "engine/system_rows/catalog_walk.h"

#include <gtest/gtest.h>

#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_reporter.h"
#include "values/code_page.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::FixedVarRow;
using fixture::PageBuilder;

std::string NamedRow(const std::string& name, uint8_t statusA = 0x30) {
  FixedVarRow r;
  r.statusA = statusA;
  r.fixed = Bytes().U32(7).str();
  r.columnCount = 2;
  r.variable = {fixture::Utf16Le(name)};
  return r.Build();
}

struct WalkFixture {
  AppState app;
  fixture::RecordingReporter rep;
  std::string file;
  std::unique_ptr<DatabaseFiles> engine;
  std::vector<StructFilePages> pages;

  void Build(const std::vector<std::string>& pageBytes) {
    fixture::DataFileBuilder f;
    for (size_t i = 0; i < pageBytes.size(); ++i) {
      f.SetPage(uint32_t(20 + i), pageBytes[i]);
      pages.push_back({int64_t(20 + i) * 8192, 1});
    }
    file = f.Build();
    app.m_arrDataFiles.push_back({1, "mem.mdf", "mem.mdf", 1, file.size()});
    std::string bytes = file;
    engine = std::make_unique<DatabaseFiles>(app, rep, [bytes](const std::string&, Status*) {
      return std::unique_ptr<FileReader>(new MemoryFileReader(bytes));
    });
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    WalkCatalogPages(*engine, pages, [&](const CatalogRecord& r) {
      names.push_back(RecordName(r.bytes, 15, *r.bytes.U16(13)));
      return RowVerdict::kCounted;
    });
    return names;
  }
};

TEST(CatalogWalkTest, VisitsRecordsInSlotOrderAndSkipsGhostsByRecordType) {
  PageBuilder p(20);
  p.AddRecord(NamedRow("first"));
  p.AddRecord(NamedRow("ghost", 0x3C));
  p.AddRecord(NamedRow("ghost-index", 0x0A | 0x30));  // record type 5
  p.AddRecord(NamedRow("stub", 0x04));                 // forwarding stub
  p.AddRecord(NamedRow("forwarded", 0x32));            // forwarded record: read
  WalkFixture f;
  f.Build({p.Build()});
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"first", "forwarded"}));
  EXPECT_EQ(f.rep.lastRecordCount, 2);
  // An index record's type is no data page's: the ghost index record is named.
  EXPECT_EQ(f.engine->damageReports(), 1);
  EXPECT_TRUE(f.rep.LogContains("slot 2: its status byte (3A) gives a ghost index record's type, which no data page "
                                "holds"));
}

// The top bit of status byte A is no record's: the record is named. A reader that cannot
// name the row itself still reads one whose type is a data record's; a reader that can is
// handed it with its fault instead.
TEST(CatalogWalkTest, AStatusByteWithTheTopBitIsNamedAndReadByItsType) {
  PageBuilder p(20);
  p.AddRecord(NamedRow("first"));
  p.AddRecord(NamedRow("odd primary", 0xB0));
  p.AddRecord(NamedRow("odd ghost", 0xFF));
  WalkFixture f;
  f.Build({p.Build()});
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"first", "odd primary"}));
  EXPECT_EQ(f.engine->damageReports(), 2);
  EXPECT_TRUE(f.rep.LogContains("page 1:20 slot 2: its status byte (FF) sets the top bit, which no record sets"))
     ;

  std::vector<std::string> handed, read;
  CatalogWalkOptions options;
  options.unreadable = [&](const CatalogRecord& r, const std::string& fault) {
    handed.push_back(RecordName(r.bytes, 15, *r.bytes.U16(13)) + ": " + fault);
  };
  WalkCatalogPages(*f.engine, f.pages, [&](const CatalogRecord& r) {
    read.push_back(RecordName(r.bytes, 15, *r.bytes.U16(13)));
    return RowVerdict::kCounted;
  }, options);
  EXPECT_EQ(read, (std::vector<std::string>{"first"}));
  EXPECT_EQ(handed, (std::vector<std::string>{
                        "odd primary: its status byte (B0) sets the top bit, which no record sets",
                        "odd ghost: its status byte (FF) sets the top bit, which no record sets"}));
}

TEST(CatalogWalkTest, DamagedSlotsAndLengthsAreSkippedAndReported) {
  PageBuilder p(20);
  p.AddRecord(NamedRow("kept"));
  int bad = p.AddRecord(NamedRow("too long"));
  p.AddRecord(NamedRow("after"));
  std::string page = p.Build();
  // Slot 1's variable end offset points far past the page; slot 2 points into the header.
  uint16_t off1 = uint16_t(uint8_t(page[8190 - 2 * bad]) | (uint8_t(page[8191 - 2 * bad]) << 8));
  size_t endPos = off1 + 4 + 4 + 2 + 1 + 2;  // header, fixed, column count, bitmap, var count
  page[endPos] = char(0xF0);
  page[endPos + 1] = char(0x7F);
  page[8190 - 4] = 10;
  page[8190 - 4 + 1] = 0;
  WalkFixture f;
  f.Build({page});
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"kept"}));
  EXPECT_EQ(f.engine->damageReports(), 2);
}

TEST(CatalogWalkTest, SlotCountReachingIntoHeaderSkipsThePage) {
  PageBuilder p(20);
  p.AddRecord(NamedRow("lost"));
  p.Patch(22, Bytes().U16(5000).str());
  PageBuilder q(21);
  q.AddRecord(NamedRow("next page"));
  WalkFixture f;
  f.Build({p.Build(), q.Build()});
  EXPECT_EQ(f.Names(), (std::vector<std::string>{"next page"}));
  EXPECT_GE(f.engine->damageReports(), 1);
}

TEST(CatalogWalkTest, StopRequestEndsAfterThePage) {
  PageBuilder p(20), q(21);
  p.AddRecord(NamedRow("a"));
  q.AddRecord(NamedRow("b"));
  WalkFixture f;
  f.Build({p.Build(), q.Build()});
  std::vector<std::string> names;
  bool done = WalkCatalogPages(*f.engine, f.pages, [&](const CatalogRecord& r) {
    names.push_back(RecordName(r.bytes, 15, *r.bytes.U16(13)));
    f.app.m_bStopRequested = 1;
    return RowVerdict::kCounted;
  });
  EXPECT_FALSE(done);
  EXPECT_EQ(names, (std::vector<std::string>{"a"}));
}

TEST(CatalogWalkTest, NamesAreUtf16AndBoundedByTheRecord) {
  std::string bytes = Bytes().U16(0x0416).U16('a').U16(0xD83D).U16(0xDE00).U16(0).U16('x').str();
  EXPECT_EQ(Utf16LeToUtf8(ByteView(bytes)), "\xD0\x96" "a\xF0\x9F\x98\x80");
  ByteView rec(bytes);
  EXPECT_EQ(RecordName(rec, 4, 2), "");
  EXPECT_EQ(RecordName(rec, 2, 1000), "a\xF0\x9F\x98\x80");
  EXPECT_TRUE(EqualsNoCase("DBO", "dbo"));
  EXPECT_FALSE(EqualsNoCase("dbo", "dbo "));
}

// Records never overlap and all end before the header's free-data offset: a record's room
// ends where the next one starts, the last one's at the free-data offset.
TEST(CatalogWalkTest, ARecordsRoomEndsWhereTheNextRecordStarts) {
  PageBuilder p(20);
  const std::string row = NamedRow("abc");
  for (int i = 0; i < 3; ++i) p.AddRecord(row);
  WalkFixture f;
  f.Build({p.Build()});
  std::vector<std::pair<size_t, size_t>> seen;  // each record's offset and room end
  WalkCatalogPages(*f.engine, f.pages, [&](const CatalogRecord& r) {
    seen.push_back({r.offset, RecordRoomEnd(r)});
    return RowVerdict::kCounted;
  });
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].second, seen[1].first);
  EXPECT_EQ(seen[1].second, seen[2].first);
  EXPECT_EQ(seen[2].second, seen[2].first + row.size());
}

TEST(CatalogWalkTest, DamagedRowPlaceNamesPageAndSlot) {
  Page page;
  page.pageId = 341;
  CatalogRecord rec;
  rec.page = &page;
  rec.slot = 7;
  EXPECT_EQ(CatalogRowPlace("column", rec), "column row in page 341 slot 7");
}

}  // namespace
}  // namespace mq
