#include "engine/files/large_value_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

// Pages whose first byte is their number; page 99 cannot be read. Counts the reads.
struct CountedPages {
  std::map<uint32_t, int> reads;
  PageRead Read() {
    return [this](uint16_t fileId, uint32_t pageId, Page* out) {
      ++reads[pageId];
      out->fileId = fileId;
      out->pageId = pageId;
      out->bytes.fill(0);
      out->bytes[0] = uint8_t(pageId);
      return pageId == 99 ? Status::IoError("page 99 unreadable here") : Status::Ok();
    };
  }
};

TEST(LargeValuePageCacheTest, KeepsTheMostRecentlyUsedPagesWithinItsBound) {
  struct Case {
    size_t pages;                    // the bound, in pages
    std::vector<uint32_t> asked;     // pages asked for, in order
    uint64_t reads;                  // reads that reach the file
    size_t held;
  } cases[] = {
      {4, {1, 1, 1}, 1, 1},
      {4, {1, 2, 3, 1, 2, 3}, 3, 3},
      // 1 used again before 3 comes: 2 is the one given up, not 1.
      {2, {1, 2, 1, 3, 1, 2}, 4, 2},
      {1, {1, 2, 1, 2}, 4, 1},
      // A failed read is not kept: each asking reads again and meets the failure.
      {4, {99, 99, 1}, 3, 1},
  };
  for (const auto& c : cases) {
    CountedPages file;
    auto cache = std::make_shared<LargeValuePageCache>(c.pages * sizeof(Page));
    PageRead read = CachedPageRead(cache, file.Read());
    for (uint32_t id : c.asked) {
      Page page;
      Status st = read(1, id, &page);
      EXPECT_EQ(st.ok(), id != 99) << id;
      if (id == 99) {
        EXPECT_EQ(st.message(), "page 99 unreadable here");
      }
      EXPECT_EQ(page.pageId, id);
      EXPECT_EQ(page.bytes[0], uint8_t(id));
    }
    EXPECT_EQ(cache->reads(), c.reads) << c.pages << " pages, " << c.asked.size() << " asked";
    EXPECT_EQ(cache->held(), c.held) << c.pages << " pages, " << c.asked.size() << " asked";
  }
}

TEST(LargeValuePageCacheTest, FileIdTellsPagesWithTheSameNumberApart) {
  CountedPages file;
  auto cache = std::make_shared<LargeValuePageCache>();
  PageRead read = CachedPageRead(cache, file.Read());
  Page a, b;
  ASSERT_TRUE(read(1, 7, &a).ok());
  ASSERT_TRUE(read(2, 7, &b).ok());
  EXPECT_EQ(a.fileId, 1);
  EXPECT_EQ(b.fileId, 2);
  EXPECT_EQ(cache->reads(), 2u);
}

// The store fills a page it gave up again: a read that fails before it writes the page
// must hand on what a new page holds, not the bytes of the page given up.
TEST(LargeValuePageCacheTest, AFailedReadGivesNoBytesOfAPageGivenUp) {
  CountedPages file;
  PageRead read = file.Read();
  PageRead failsUnwritten = [&read](uint16_t fileId, uint32_t pageId, Page* out) {
    if (pageId == 98) return Status::IoError("page 98 not read");
    return read(fileId, pageId, out);
  };
  auto cache = std::make_shared<LargeValuePageCache>(sizeof(Page));
  Page page;
  ASSERT_TRUE(cache->Read(1, 1, &page, failsUnwritten).ok());
  ASSERT_TRUE(cache->Read(1, 2, &page, failsUnwritten).ok());  // page 1 given up
  EXPECT_FALSE(cache->Read(1, 98, &page, failsUnwritten).ok());
  const Page fresh;
  EXPECT_EQ(page.bytes, fresh.bytes);
  EXPECT_EQ(page.pageId, 0u);
  // The pages read well are whole whichever buffer they were read into.
  ASSERT_TRUE(cache->Read(1, 3, &page, failsUnwritten).ok());
  EXPECT_EQ(page.bytes[0], 3);
  ASSERT_TRUE(cache->Read(1, 2, &page, failsUnwritten).ok());
  EXPECT_EQ(page.bytes[0], 2);
}

TEST(LargeValuePageCacheTest, ThreadsAskingForOnePageAtOnceReadItOnce) {
  std::atomic<int> reads{0};
  PageRead slow = [&](uint16_t fileId, uint32_t pageId, Page* out) {
    ++reads;
    // Long enough for the other threads to ask while this read is under way.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    out->fileId = fileId;
    out->pageId = pageId;
    return Status::Ok();
  };
  auto cache = std::make_shared<LargeValuePageCache>();
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int i = 0; i < 6; ++i)
    threads.emplace_back([&] {
      Page page;
      if (cache->Read(1, 5, &page, slow).ok() && page.pageId == 5) ++good;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(reads.load(), 1);
  EXPECT_EQ(good.load(), 6);
}

// Two readers whose values run over more text pages than a reader holds of its own, and
// come back to the first: every text page is read from the file once.
TEST(LargeValuePageCacheTest, ReadersSharingTheCacheReadEachTextPageOnce) {
  fixture::DataFileBuilder f1{1, 40};
  // Root on page 20 with a link to a data record on each of pages 21..26; a second value's
  // root on page 20 too, whose data lies on page 21.
  fixture::PageBuilder root = fixture::TextPage(20);
  std::vector<fixture::LobPtr> links;
  std::string expect;
  for (uint32_t p = 21; p <= 26; ++p) {
    fixture::PageBuilder data = fixture::TextPage(p);
    const std::string frag(100, char('a' + (p - 21)));
    data.AddRecord(fixture::LobData(frag));
    f1.SetPage(p, data.Build());
    links.push_back({p, 1, 0, uint32_t(frag.size())});
    expect += frag;
  }
  root.AddRecord(fixture::LobLargeRoot(links));
  root.AddRecord(fixture::LobLargeRoot({{21, 1, 0, 100}}));
  f1.SetPage(20, root.Build());
  fixture::MemoryFiles files;
  files.Put("/db/a.mdf", f1.Build());
  AppState app;
  app.m_arrDataFiles.push_back({1, "a.mdf", "/db/a.mdf", 1, 40 * 8192});
  fixture::RecordingReporter rep;
  DatabaseFiles engine(app, rep, files.Opener());

  std::map<uint32_t, int> reads;
  PageRead counted = [&reads, inner = LargeValuePagesOf(engine.store())](uint16_t fileId, uint32_t pageId, Page* out) {
    ++reads[pageId];
    return inner(fileId, pageId, out);
  };
  auto cache = std::make_shared<LargeValuePageCache>();
  LobReader first(CachedPageRead(cache, counted)), second(CachedPageRead(cache, counted));
  for (LobReader* r : {&first, &second, &first}) {
    for (uint16_t slot : {0, 1, 0}) {
      LobValue v;
      ASSERT_TRUE(r->Follow({{20, 1, slot}, LobStart::Kind::kTextPointer, fixture::kLobBlobId}, &v).ok());
      EXPECT_EQ(v.bytes, slot == 0 ? expect : expect.substr(0, 100));
    }
  }
  EXPECT_EQ(reads.size(), 7u);
  for (const auto& [page, n] : reads) EXPECT_EQ(n, 1) << "page " << page;
}

}  // namespace
}  // namespace mq
