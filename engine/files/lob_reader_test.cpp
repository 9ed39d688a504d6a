/*
 * Checks the large-value walk against small databases built in memory. Each walking test lays
 * records on text pages with the fixture builders, opens the files through the real page store and
 * follows a pointer, then compares bytes, flags and status with what the layout implies. Pages
 * have to be set before the database is opened, because opening builds the file images. The links
 * given to the builders carry sizes, which become running end offsets in the record. One further
 * test covers the pointer list of an in-row value without a database.
 */
#include "engine/files/lob_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "engine/files/database_files.h"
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
using fixture::TextPage;

// A database of one or two files whose pages the test fills.
struct LobDb {
  // File ids 1 and 2 with 40 pages each, so a test can put the same page number in both files or
  // point past the end of one.
  fixture::DataFileBuilder f1{1, 40}, f2{2, 40};
  AppState app;
  fixture::RecordingReporter rep;
  // Declared last and so destroyed first, before the app state and reporter it was built with.
  std::unique_ptr<DatabaseFiles> engine;

  // Takes the pages as they stand now; a SetPage on f1 or f2 after this does not reach the opened
  // files.
  void Open() {
    fixture::MemoryFiles files;
    files.Put("/db/a.mdf", f1.Build());
    files.Put("/db/a2.ndf", f2.Build());
    app.m_arrDataFiles.push_back({1, "a.mdf", "/db/a.mdf", 1, 40 * 8192});
    app.m_arrDataFiles.push_back({1, "a2.ndf", "/db/a2.ndf", 2, 40 * 8192});
    engine = std::make_unique<DatabaseFiles>(app, rep, files.Opener());
  }
  LobValue Read(LobStart start, Status* st = nullptr, std::vector<uint64_t> owners = {}) {
    // A new reader for every call, so no cached page or remembered failure passes from one read to
    // the next.
    LobReader r(LargeValuePagesOf(engine->store()));
    r.SetOwners(std::move(owners));
    LobValue v;
    Status s = r.Follow(start, &v);
    if (st) *st = s;
    return v;
  }
};

// A text pointer to a root written by the fixtures, and a link of a root held in a row.
LobStart Root(uint32_t page, uint16_t file, uint16_t slot) {
  // The timestamp must equal the blob id the fixtures write into roots, or Follow refuses the
  // root.
  return {{page, file, slot}, LobStart::Kind::kTextPointer, fixture::kLobBlobId};
}
// No timestamp is compared for this kind, so 0 will do.
LobStart Link(uint32_t page, uint16_t file, uint16_t slot) { return {{page, file, slot}, LobStart::Kind::kRootLink, 0}; }

std::string Text(char c, size_t n) { return std::string(n, c); }

TEST(LobReaderTest, DataAndSmallRootRecordsAreSingleFragments) {
  LobDb db;
  PageBuilder p = TextPage(20);
  p.AddRecord(LobData("hello"));
  p.AddRecord(LobSmallRoot("small"));
  db.f1.SetPage(20, p.Build());
  db.Open();
  // The data record is entered as a link and the small root below as a text pointer; the other way
  // round, both would fail the check of the record's type.
  EXPECT_EQ(db.Read(Link(20, 1, 0)).bytes, "hello");
  LobValue v = db.Read(Root(20, 1, 1));
  EXPECT_EQ(v.bytes, "small");
  EXPECT_EQ(v.fragmentEnds, (std::vector<size_t>{5}));
  EXPECT_FALSE(v.hasNullRecord);
  EXPECT_FALSE(v.damaged);
}

TEST(LobReaderTest, TreeAcrossPagesAndFilesComesOutInLeafOrder) {
  LobDb db;
  // Root on file 1 page 20 -> two internal records (file 1 page 21, file 2 page 22);
  // each lists data records on pages of both files.
  PageBuilder root = TextPage(20), mid = TextPage(21), data1 = TextPage(23), data2 = TextPage(24, 2),
              mid2 = TextPage(22, 2);
  // The sizes become ends of 6000 and 9010, so the second internal record's part starts at 6000
  // and holds 3010 bytes.
  root.AddRecord(LobLargeRoot({{21, 1, 0, 6000}, {22, 2, 0, 3010}}));
  data1.AddRecord(LobData(Text('a', 3000)));
  data1.AddRecord(LobData(Text('b', 3000)));
  data2.AddRecord(LobData(Text('c', 3000)));
  data2.AddRecord(LobData(Text('d', 10)));
  // Each internal record takes one slot from page 23 and one from page 24. The value is therefore
  // a, c, b, d, which differs from the order of the slots on the pages.
  mid.AddRecord(LobInternal({{23, 1, 0, 3000}, {24, 2, 0, 3000}}));
  mid2.AddRecord(LobInternal({{23, 1, 1, 3000}, {24, 2, 1, 10}}));
  db.f1.SetPage(20, root.Build()).SetPage(21, mid.Build()).SetPage(23, data1.Build());
  db.f2.SetPage(22, mid2.Build()).SetPage(24, data2.Build());
  db.Open();
  Status st;
  // The walk touches five pages with four cache entries: loading page 22 of file 2 replaces the
  // root's page. That does no harm, since the root's links are already on the stack.
  LobValue v = db.Read(Root(20, 1, 0), &st);
  EXPECT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(v.bytes, Text('a', 3000) + Text('c', 3000) + Text('b', 3000) + Text('d', 10));
  EXPECT_EQ(v.fragmentEnds.size(), 4u);
}

TEST(LobReaderTest, FileIdTellsPagesWithTheSameNumberApart) {
  LobDb db;
  PageBuilder a = TextPage(25), b = TextPage(25, 2), root = TextPage(26);
  a.AddRecord(LobData("file one"));
  b.AddRecord(LobData("file two"));
  // File 2 comes first, so a lookup by page number alone, in the cache or in the visited set,
  // would give the wrong text or drop one of the two.
  root.AddRecord(LobLargeRoot({{25, 2, 0, 8}, {25, 1, 0, 8}}));
  db.f1.SetPage(25, a.Build()).SetPage(26, root.Build());
  db.f2.SetPage(25, b.Build());
  db.Open();
  EXPECT_EQ(db.Read(Root(26, 1, 0)).bytes, "file twofile one");
}

TEST(LobReaderTest, RepeatedAndCyclicPointersAreVisitedOnce) {
  LobDb db;
  PageBuilder p = TextPage(20);
  // The second link to slot 1 is dropped before its size 0 is compared with the one byte of "x",
  // so it is no fault.
  p.AddRecord(LobLargeRoot({{20, 1, 1, 1}, {20, 1, 1, 0}, {20, 1, 2, 1}}));    // slot 0
  p.AddRecord(LobData("x"));                                                  // slot 1
  // The links to the root and to the record itself are already in the visited set, leaving slot 3.
  // The sizes add up to 1, as the root's link says.
  p.AddRecord(LobInternal({{20, 1, 0, 0}, {20, 1, 2, 0}, {20, 1, 3, 1}}));     // slot 2 points back at the root
  p.AddRecord(LobData("y"));                                                  // slot 3
  db.f1.SetPage(20, p.Build());
  db.Open();
  EXPECT_EQ(db.Read(Root(20, 1, 0)).bytes, "xy");
}

TEST(LobReaderTest, LongChainsAreNotCutAtOldLimits) {
  // 9000 data records behind 600 internal records: more than 8,192 records and more
  // than 500 pending internal records.
  LobDb db;
  // The test fills 90 pages of leaves and 30 of internal records from page 20 on, with the root on
  // page 140, so the usual 40 pages are not enough.
  db.f1 = fixture::DataFileBuilder(1, 1200);
  std::vector<LobPtr> internals;
  uint32_t page = 20;
  std::string expect;
  size_t made = 0;
  std::vector<LobPtr> leaves;
  while (made < 9000) {
    PageBuilder p = TextPage(page);
    for (int k = 0; k < 100 && made < 9000; ++k, ++made) {
      // Each fragment carries its own number, so a lost, doubled or misplaced one changes the
      // text.
      std::string frag = std::to_string(made) + ",";
      expect += frag;
      p.AddRecord(LobData(frag));
      leaves.push_back({page, 1, uint16_t(k), uint32_t(frag.size())});
    }
    db.f1.SetPage(page++, p.Build());
  }
  // Internal records of 15 leaves each, 400 per page.
  size_t li = 0;
  while (li < leaves.size()) {
    PageBuilder p = TextPage(page);
    // With 15 leaves to a record and 20 records to a page, the 9000 leaves give 600 internal
    // records.
    for (int k = 0; k < 20 && li < leaves.size(); ++k) {
      std::vector<LobPtr> group(leaves.begin() + li, leaves.begin() + std::min(li + 15, leaves.size()));
      li += group.size();
      p.AddRecord(LobInternal(group));
      uint32_t size = 0;
      // The root's link must give the sum of its group's sizes, or the internal record fails the
      // check of its last end.
      for (const LobPtr& g : group) size += g.size;
      internals.push_back({page, 1, uint16_t(k), size});
    }
    db.f1.SetPage(page++, p.Build());
  }
  ASSERT_GT(internals.size(), 500u);
  // Root: one large root per page can hold ~650 entries.
  PageBuilder root = TextPage(page);
  // 600 entries of 12 bytes after a 24-byte header make 7224 bytes, which still fits one page.
  root.AddRecord(LobLargeRoot(internals));
  db.f1.SetPage(page, root.Build());
  db.Open();
  Status st;
  LobValue v = db.Read(Root(page, 1, 0), &st);
  EXPECT_TRUE(st.ok()) << st.message();
  EXPECT_EQ(v.bytes, expect);
}

TEST(LobReaderTest, NullRecordMarksTheValue) {
  LobDb db;
  PageBuilder p = TextPage(20);
  p.AddRecord(LobNull());
  db.f1.SetPage(20, p.Build());
  db.Open();
  LobValue v = db.Read(Root(20, 1, 0));
  // NULL and an empty value both have no bytes; the flag is what tells them apart.
  EXPECT_TRUE(v.hasNullRecord);
  EXPECT_TRUE(v.bytes.empty());
  EXPECT_FALSE(v.damaged);
}

TEST(LobReaderTest, DamageSkipsTheRecordAndIsReported) {
  LobDb db;
  PageBuilder p = TextPage(20);
  // Between two good links stand three bad ones: slot 9 on a page with three slots, file 7, which
  // the database does not have, and page 39999 of a 40-page file. The walk must pass all three and
  // still reach "last".
  p.AddRecord(LobLargeRoot({{20, 1, 1, 5}, {20, 1, 9, 1}, {20, 7, 0, 1}, {39999, 1, 0, 1}, {20, 1, 2, 4}}));
  p.AddRecord(LobData("first"));
  p.AddRecord(LobData("last"));
  db.f1.SetPage(20, p.Build());
  // A data record whose length runs past the page end.
  PageBuilder q = TextPage(21);
  q.AddRecord(LobData("zz"));
  // The first record starts at 96 and its length lies at 2. The bytes F0 7F are 0x7FF0, or 32752,
  // far more than a page holds.
  q.Patch(96 + 2, std::string("\xF0\x7F", 2));
  db.f1.SetPage(21, q.Build());
  db.Open();
  Status st;
  LobValue v = db.Read(Root(20, 1, 0), &st);
  EXPECT_EQ(v.bytes, "firstlast");
  EXPECT_TRUE(v.damaged);
  EXPECT_TRUE(st.IsCorrupt());
  LobValue w = db.Read(Link(21, 1, 0), &st);
  EXPECT_TRUE(w.bytes.empty());
  EXPECT_TRUE(w.damaged);
  EXPECT_TRUE(st.IsCorrupt());
  // The read has to stand in its own statement before st is looked at, since it is what sets st.
  EXPECT_TRUE(db.Read(Root(5, 9, 0), &st).bytes.empty());  // unknown file id
  EXPECT_FALSE(st.ok());
}

TEST(LobReaderTest, OversizedValueIsCutAndSaysSo) {
  LobDb db;
  PageBuilder p = TextPage(20);
  // The ends are 60 and 120. The first fragment fits the limit of 100 and the second would bring
  // the total to 120, so it is left out whole.
  p.AddRecord(LobLargeRoot({{20, 1, 1, 60}, {20, 1, 2, 60}}));
  p.AddRecord(LobData(Text('a', 60)));
  p.AddRecord(LobData(Text('b', 60)));
  db.f1.SetPage(20, p.Build());
  db.Open();
  LobLimits lim;
  lim.maxBytes = 100;
  // Built directly because LobDb::Read uses the default limits.
  LobReader r(LargeValuePagesOf(db.engine->store()), lim);
  LobValue v;
  Status st = r.Follow(Root(20, 1, 0), &v);
  EXPECT_EQ(v.bytes, Text('a', 60));
  EXPECT_TRUE(v.cut);
  // A cut is not damage: the bytes gathered are a true start of the value.
  EXPECT_FALSE(v.damaged);
  EXPECT_NE(st.message().find("value cut"), std::string::npos);
}

// A value of three data records behind a large root and an internal record, on pages of
// the unit 39/256: 20:0 root -> 21:0 "hello" (5 bytes), 22:0 internal (6) -> 23:0 "wor"
// (3), 23:1 "ld!" (3); 24:0 is a small root of another value. Each case changes one
// thing of it.
struct Chain {
  // The ends are 5 and 11, so the internal record holds the bytes from 5 to 11, and its own links
  // end at 3 and 6.
  std::vector<LobPtr> rootLinks{{21, 1, 0, 5}, {22, 1, 0, 6}};
  std::vector<LobPtr> internalLinks{{23, 1, 0, 3}, {23, 1, 1, 3}};
  PageBuilder root = TextPage(20, 1, 39, 256), data = TextPage(21, 1, 39, 256), mid = TextPage(22, 1, 39, 256),
              leaves = TextPage(23, 1, 39, 256);
  // Kept as raw record bytes so that a case can change the status byte before the record goes on
  // its page.
  std::string hello = LobData("hello");
  LobStart start = Root(20, 1, 0);
  std::vector<uint64_t> owners{UnitIdOf(39, 256)};
};

TEST(LobReaderTest, RecordsTheFormatSaysAreNotTheValuesDamageIt) {
  // Most faulty cases break one rule and leave the rest intact, so the message shows which check
  // caught it. In the type words the high byte is the page type and the low byte the header
  // version: 0x0309 is type 3 with version 9. The sound cases mark the limits of the checks, such
  // as internal ends of 8 and 11 counted from the value's start.
  struct Case {
    const char* what;
    std::function<void(Chain&)> edit;
    const char* fault;  // the fault's text after the record's name; empty: the value is sound
  } cases[] = {
      {"the value as written", [](Chain&) {}, ""},
      {"owners not known", [](Chain& c) { c.owners.clear(); }, ""},
      {"an internal record counting from the value's start",
       [](Chain& c) { c.internalLinks = {{23, 1, 0, 8}, {23, 1, 1, 3}}; }, ""},
      {"a data page where a text page belongs", [](Chain& c) { c.data.TypeWord(0x0101); },
       "large value record 1:21:0: not a text page (page type 1)"},
      {"a text tree page", [](Chain& c) { c.mid.TypeWord(0x0401); }, ""},
      {"a text page of another header version (its checksum not read)", [](Chain& c) { c.data.TypeWord(0x0309); },
       "large value record 1:21:0: not a text page (header version 9)"},
      {"another page's bytes (pages swapped)", [](Chain& c) { c.data = TextPage(23, 1, 39, 256); },
       "large value record 1:21:0: the page's header names page 1:23"},
      {"another unit's page", [](Chain& c) { c.leaves.ObjectId(40); },
       "large value record 1:23:0: the page belongs to object 40 index 256, not to the table's large values"},
      {"another unit's page, owners not known",
       [](Chain& c) {
         // The same change as in the case before, but with no owners set the unit is not compared
         // and the value reads as sound.
         c.leaves.ObjectId(40);
         c.owners.clear();
       },
       ""},
      {"a row where a large-value record belongs", [](Chain& c) { c.hello[0] = 0x30; },
       "large value record 1:21:0: not a large-value record (status byte 0x30)"},
      {"a text pointer to a data record", [](Chain& c) { c.start = Root(21, 1, 0); },
       "large value record 1:21:0: a record of type 3 where a text pointer's root belongs"},
      {"a link to a root", [](Chain& c) { c.rootLinks[1] = {24, 1, 0, 6}; },
       "large value record 1:24:0: a record of type 0 where a data or internal record belongs"},
      {"a root of another value", [](Chain& c) { c.start.timestamp = fixture::kLobBlobId + 1; },
       "large value record 1:20:0: blob id 1234605616436508552 where the text pointer's timestamp is "
       "1234605616436508553"},
      {"a link whose size is not its data's", [](Chain& c) { c.rootLinks[0].size = 4; },
       "large value record 1:21:0: 5 data bytes where its link gives 4"},
      {"an internal record whose links do not end where its link does",
       [](Chain& c) { c.internalLinks[1].size = 4; },
       "large value record 1:22:0: links ending at 7 where its link gives 6 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Chain chain;
    // Runs before any record is added, so changed links, bytes and page headers all go into the
    // pages built below.
    c.edit(chain);
    chain.root.AddRecord(LobLargeRoot(chain.rootLinks));
    chain.data.AddRecord(chain.hello);
    chain.mid.AddRecord(LobInternal(chain.internalLinks));
    chain.leaves.AddRecord(LobData("wor"));
    chain.leaves.AddRecord(LobData("ld!"));
    LobDb db;
    db.f1.SetPage(20, chain.root.Build()).SetPage(21, chain.data.Build()).SetPage(22, chain.mid.Build());
    PageBuilder other = TextPage(24, 1, 39, 256);
    // Six bytes, the same as the link that the "a link to a root" case points here, so the type is
    // the only thing wrong. The other cases never reach this page.
    other.AddRecord(LobSmallRoot("abcdef"));
    db.f1.SetPage(23, chain.leaves.Build()).SetPage(24, other.Build());
    db.Open();
    Status st;
    LobValue v = db.Read(chain.start, &st, chain.owners);
    if (!*c.fault) {
      EXPECT_TRUE(st.ok()) << st.message();
      EXPECT_FALSE(v.damaged);
      // The bytes are compared for sound cases only; in a damaged value, what remains depends on
      // which record was skipped.
      EXPECT_EQ(v.bytes, "helloworld!");
    } else {
      EXPECT_TRUE(st.IsCorrupt());
      // The whole message is compared, which also fixes which fault is returned: with both records
      // of page 23 refused, it names 1:23:0, the first one met.
      EXPECT_EQ(st.message(), c.fault);
      EXPECT_TRUE(v.damaged);
    }
  }
}

TEST(LobReaderTest, ComplexValuePointersFollowTheHeaderRule) {
  // 24 bytes less 16 uncounted leave 8, just enough for one pointer.
  std::string v = std::string(16, '\4') + fixture::TextPointerBytes(7, 1, 3);
  auto ptrs = ComplexValuePointers(ByteView(v), 16, 16);
  ASSERT_EQ(ptrs.size(), 1u);
  EXPECT_EQ(ptrs[0], (TextPointer{7, 1, 3}));
  // 36 bytes leave 20: a pointer at 16, a 4-byte gap, and a second pointer at 28.
  std::string two = std::string(16, '\0') + fixture::TextPointerBytes(7, 1, 3) + std::string(4, '\0') +
                    fixture::TextPointerBytes(8, 2, 4);
  ptrs = ComplexValuePointers(ByteView(two), 16, 16);
  ASSERT_EQ(ptrs.size(), 2u);
  EXPECT_EQ(ptrs[1], (TextPointer{8, 2, 4}));
  // Too short for a pointer.
  EXPECT_TRUE(ComplexValuePointers(ByteView(std::string(10, '\0')), 8, 8).empty());
  EXPECT_EQ(ComplexHeaderSize(4, false), 16u);
  // Type byte 1 is the one whose header size depends on the flag: 8 without it, 16 with it.
  EXPECT_EQ(ComplexHeaderSize(1, false), 8u);
  EXPECT_EQ(ComplexHeaderSize(1, true), 16u);
  EXPECT_EQ(ComplexHeaderSize(0, true), 8u);
}

}  // namespace
}  // namespace mq
