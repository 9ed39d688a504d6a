/*
 * Builds small databases in memory, page by page, and checks what LobReader gathers from them: the
 * order of fragments, repeated pointers, long chains, null records, damage and the size limit.
 * Each test that reads a chain fills pages through PageBuilder, hands them to LobDb's file
 * builders, calls Open and then follows a pointer. Pages have to be set before Open, which builds
 * the file images. The last test needs no database, as it checks only the pointer and header
 * arithmetic of complex in-row values.
 */
#include "engine/lob_reader.h"

#include <gtest/gtest.h>

#include "engine/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

using fixture::LobData;
using fixture::LobInternal;
using fixture::LobLargeRoot;
using fixture::LobNull;
using fixture::LobPtr;
using fixture::LobSmallRoot;
using fixture::PageBuilder;

// A database of one or two files whose pages the test fills.
struct LobDb {
  fixture::DataFileBuilder f1{1, 40}, f2{2, 40};
  AppState app;
  fixture::RecordingReporter rep;
  std::unique_ptr<DatabaseFiles> engine;

  // The fourth value of each entry is the file id that LoadPage looks for, so pointers may name
  // file 1 or 2; another id is refused without a read.
  void Open() {
    fixture::MemoryFiles files;
    files.Put("/db/a.mdf", f1.Build());
    files.Put("/db/a2.ndf", f2.Build());
    app.m_arrDataFiles.push_back({1, "a.mdf", "/db/a.mdf", 1, 40 * 8192});
    app.m_arrDataFiles.push_back({1, "a2.ndf", "/db/a2.ndf", 2, 40 * 8192});
    engine = std::make_unique<DatabaseFiles>(app, rep, files.Opener());
  }
  // Each call makes its own reader, so no cached page carries over from one read to the next.
  // Pointers in the tests are written as page, file, slot: {20, 1, 0} is slot 0 of page 20 in file
  // 1.
  LobValue Read(TextPointer p, Status* st = nullptr) {
    LobReader r(*engine);
    LobValue v;
    Status s = r.Follow(p, &v);
    if (st) *st = s;
    return v;
  }
};

std::string Text(char c, size_t n) { return std::string(n, c); }

TEST(LobReaderTest, DataAndSmallRootRecordsAreSingleFragments) {
  LobDb db;
  PageBuilder p(20);
  p.TypeWord(0x0301);
  p.AddRecord(LobData("hello"));
  p.AddRecord(LobSmallRoot("small"));
  db.f1.SetPage(20, p.Build());
  db.Open();
  EXPECT_EQ(db.Read({20, 1, 0}).bytes, "hello");
  LobValue v = db.Read({20, 1, 1});
  EXPECT_EQ(v.bytes, "small");
  EXPECT_EQ(v.fragmentEnds, (std::vector<size_t>{5}));
  EXPECT_FALSE(v.hasNullRecord);
}

TEST(LobReaderTest, TreeAcrossPagesAndFilesComesOutInLeafOrder) {
  LobDb db;
  // Root on file 1 page 20 -> two internal records (file 1 page 21, file 2 page 22);
  // each lists data records on pages of both files.
  PageBuilder root(20), mid(21), data1(23), data2(24, 2), mid2(22, 2);
  // The walk finishes the first internal record before it opens the second, so the leaves come as
  // slot 0 of pages 23 and 24, then slot 1 of both: a, c, b, d. Returning to pages 23 and 24 also
  // reads them through the page cache.
  root.AddRecord(LobLargeRoot({{21, 1, 0}, {22, 2, 0}}));
  data1.AddRecord(LobData(Text('a', 3000)));
  data1.AddRecord(LobData(Text('b', 3000)));
  data2.AddRecord(LobData(Text('c', 3000)));
  data2.AddRecord(LobData(Text('d', 10)));
  mid.AddRecord(LobInternal({{23, 1, 0}, {24, 2, 0}}));
  mid2.AddRecord(LobInternal({{23, 1, 1}, {24, 2, 1}}));
  db.f1.SetPage(20, root.Build()).SetPage(21, mid.Build()).SetPage(23, data1.Build());
  db.f2.SetPage(22, mid2.Build()).SetPage(24, data2.Build());
  db.Open();
  Status st;
  LobValue v = db.Read({20, 1, 0}, &st);
  EXPECT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(v.bytes, Text('a', 3000) + Text('c', 3000) + Text('b', 3000) + Text('d', 10));
  EXPECT_EQ(v.fragmentEnds.size(), 4u);
}

TEST(LobReaderTest, FileIdTellsPagesWithTheSameNumberApart) {
  LobDb db;
  PageBuilder a(25), b(25, 2), root(26);
  a.AddRecord(LobData("file one"));
  b.AddRecord(LobData("file two"));
  // The root names file 2 first, so a cache or a visited key that ignored the file id would lose
  // or repeat one of the two texts.
  root.AddRecord(LobLargeRoot({{25, 2, 0}, {25, 1, 0}}));
  db.f1.SetPage(25, a.Build()).SetPage(26, root.Build());
  db.f2.SetPage(25, b.Build());
  db.Open();
  EXPECT_EQ(db.Read({26, 1, 0}).bytes, "file twofile one");
}

TEST(LobReaderTest, RepeatedAndCyclicPointersAreVisitedOnce) {
  LobDb db;
  PageBuilder p(20);
  p.AddRecord(LobLargeRoot({{20, 1, 1}, {20, 1, 1}, {20, 1, 2}}));  // slot 0
  p.AddRecord(LobData("x"));                                         // slot 1
  p.AddRecord(LobInternal({{20, 1, 0}, {20, 1, 2}, {20, 1, 3}}));    // slot 2 points back at the root
  p.AddRecord(LobData("y"));                                         // slot 3
  db.f1.SetPage(20, p.Build());
  db.Open();
  // Slot 1 gives x and its repeat is skipped; slot 2 then leads back to slot 0 and to itself, both
  // already visited, and on to slot 3, which gives y.
  EXPECT_EQ(db.Read({20, 1, 0}).bytes, "xy");
}

TEST(LobReaderTest, LongChainsAreNotCutAtOldLimits) {
  // 9000 data records behind 600 internal records: more than 8,192 records and more
  // than 500 pending internal records.
  LobDb db;
  // The default 40 pages are too few here: the leaves take pages 20 to 109, the internal records
  // 110 to 139 and the root page 140.
  db.f1 = fixture::DataFileBuilder(1, 1200);
  std::vector<LobPtr> internals;
  uint32_t page = 20;
  std::string expect;
  size_t made = 0;
  std::vector<LobPtr> leaves;
  while (made < 9000) {
    PageBuilder p(page);
    for (int k = 0; k < 100 && made < 9000; ++k, ++made) {
      // Numbered fragments differ from one another, so a lost, repeated or misplaced leaf changes
      // the text compared at the end.
      std::string frag = std::to_string(made) + ",";
      expect += frag;
      p.AddRecord(LobData(frag));
      leaves.push_back({page, 1, uint16_t(k)});
    }
    db.f1.SetPage(page++, p.Build());
  }
  // Internal records of 15 leaves each, 400 per page.
  size_t li = 0;
  while (li < leaves.size()) {
    PageBuilder p(page);
    for (int k = 0; k < 20 && li < leaves.size(); ++k) {
      // The 9000 leaves divide evenly into 600 groups of 15; the min keeps the range inside the
      // vector should the counts change.
      std::vector<LobPtr> group(leaves.begin() + li, leaves.begin() + std::min(li + 15, leaves.size()));
      li += group.size();
      p.AddRecord(LobInternal(group));
      internals.push_back({page, 1, uint16_t(k)});
    }
    db.f1.SetPage(page++, p.Build());
  }
  // Guards the test's own premise: with fewer internal records the stack would not grow past 500
  // pending entries.
  ASSERT_GT(internals.size(), 500u);
  // Root: one large root per page can hold ~650 entries.
  PageBuilder root(page);
  root.AddRecord(LobLargeRoot(internals));
  db.f1.SetPage(page, root.Build());
  db.Open();
  Status st;
  LobValue v = db.Read({page, 1, 0}, &st);
  EXPECT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(v.bytes, expect);
}

TEST(LobReaderTest, NullRecordMarksTheValue) {
  LobDb db;
  PageBuilder p(20);
  p.AddRecord(LobNull());
  db.f1.SetPage(20, p.Build());
  db.Open();
  LobValue v = db.Read({20, 1, 0});
  EXPECT_TRUE(v.hasNullRecord);
  EXPECT_TRUE(v.bytes.empty());
}

TEST(LobReaderTest, DamageSkipsTheRecordAndIsReported) {
  LobDb db;
  PageBuilder p(20);
  // Between two good entries stand three bad ones: slot 9 of a page with three slots, a file id
  // the database does not have, and a page beyond the 40 of the file. The text "last" shows that
  // the walk went on after them.
  p.AddRecord(LobLargeRoot({{20, 1, 1}, {20, 1, 9}, {20, 7, 0}, {39999, 1, 0}, {20, 1, 2}}));
  p.AddRecord(LobData("first"));
  p.AddRecord(LobData("last"));
  db.f1.SetPage(20, p.Build());
  // A data record whose length runs past the page end.
  PageBuilder q(21);
  q.AddRecord(LobData("zz"));
  // The first record starts after the 96-byte page header and keeps its length at offset 2. The
  // bytes F0 7F read as 0x7FF0, or 32752, which cannot fit in a page of 8192 bytes.
  q.Patch(96 + 2, std::string("\xF0\x7F", 2));
  db.f1.SetPage(21, q.Build());
  db.Open();
  Status st;
  LobValue v = db.Read({20, 1, 0}, &st);
  EXPECT_EQ(v.bytes, "firstlast");
  // Follow wraps a failed page load as corruption as well, so this holds whichever of the bad
  // entries is met first.
  EXPECT_TRUE(st.IsCorrupt());
  LobValue w = db.Read({21, 1, 0}, &st);
  EXPECT_TRUE(w.bytes.empty());
  EXPECT_TRUE(st.IsCorrupt());
  EXPECT_TRUE(db.Read({5, 9, 0}, &st).bytes.empty());  // unknown file id
  EXPECT_FALSE(st.ok());
}

TEST(LobReaderTest, OversizedValueIsCutAndSaysSo) {
  LobDb db;
  PageBuilder p(20);
  p.AddRecord(LobLargeRoot({{20, 1, 1}, {20, 1, 2}}));
  p.AddRecord(LobData(Text('a', 60)));
  p.AddRecord(LobData(Text('b', 60)));
  db.f1.SetPage(20, p.Build());
  db.Open();
  LobLimits lim;
  // The first 60 bytes fit; 60 more would make 120, over 100, so the second fragment is dropped
  // whole, not trimmed to 40.
  lim.maxBytes = 100;
  LobReader r(*db.engine, lim);
  LobValue v;
  Status st = r.Follow({20, 1, 0}, &v);
  EXPECT_EQ(v.bytes, Text('a', 60));
  EXPECT_NE(st.message().find("value cut"), std::string::npos);
}

TEST(LobReaderTest, ComplexValuePointersFollowTheHeaderRule) {
  // 24 bytes less the 16 uncounted leave room for exactly one pointer. The header bytes themselves
  // are not read here.
  std::string v = std::string(16, '\4') + fixture::TextPointerBytes(7, 1, 3);
  auto ptrs = ComplexValuePointers(ByteView(v), 16, 16);
  ASSERT_EQ(ptrs.size(), 1u);
  EXPECT_EQ(ptrs[0], (TextPointer{7, 1, 3}));
  // The 4 filler bytes put the second pointer at 28, 12 after the first; without them it would be
  // read from the wrong place.
  std::string two = std::string(16, '\0') + fixture::TextPointerBytes(7, 1, 3) + std::string(4, '\0') +
                    fixture::TextPointerBytes(8, 2, 4);
  ptrs = ComplexValuePointers(ByteView(two), 16, 16);
  ASSERT_EQ(ptrs.size(), 2u);
  EXPECT_EQ(ptrs[1], (TextPointer{8, 2, 4}));
  // Too short for a pointer.
  EXPECT_TRUE(ComplexValuePointers(ByteView(std::string(10, '\0')), 8, 8).empty());
  // Type byte 4 has the long header either way, while 1 has it only when acceptOne is set.
  EXPECT_EQ(ComplexHeaderSize(4, false), 16u);
  EXPECT_EQ(ComplexHeaderSize(1, false), 8u);
  EXPECT_EQ(ComplexHeaderSize(1, true), 16u);
  EXPECT_EQ(ComplexHeaderSize(0, true), 8u);
}

}  // namespace
}  // namespace mq
