// A catalog that cannot be read is told by its cause: a copy of northwnd.mdf cut short,
// and one whose catalog pages fail to read, against the version message that only a
// version the table does not know deserves.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "engine/catalog_read/catalog_read.h"
#include "engine/files/database_files.h"
#include "engine/files/page_scanner.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/tsql_insert_parser.h"

namespace mq::fixture {
namespace {

// The sample in memory; reads that touch one of the failing pages fail as a bad disk
// fails them.
class FailingPagesReader : public FileReader {
 public:
  FailingPagesReader(std::string bytes, std::set<int64_t> failing)
      : bytes_(std::move(bytes)), failing_(std::move(failing)) {}
  // A failing page is checked before the end of the data, so an overlap with one gives an error
  // even past the end. Otherwise a read that crosses the end is Ok with fewer bytes in *got than
  // asked for, and one that starts at or past it is Ok with 0.
  Status Read(uint64_t offset, size_t n, uint8_t* out, size_t* got) override {
    *got = 0;
    // Page p covers the bytes from p * 8192 up to (p + 1) * 8192, and one shared byte is enough to
    // fail the whole read: 400 bytes at offset 8000 end at 8400, so they touch pages 0 and 1.
    for (int64_t p : failing_)
      if (uint64_t(p) * 8192 < offset + n && offset < uint64_t(p + 1) * 8192) return Status::IoError("Input/output error");
    // Returning here also keeps the subtraction below from wrapping round.
    if (offset >= bytes_.size()) return Status::Ok();
    *got = std::min<size_t>(n, bytes_.size() - size_t(offset));
    std::copy_n(bytes_.data() + offset, *got, out);
    return Status::Ok();
  }
  uint64_t Size() const override { return bytes_.size(); }

 private:
  std::string bytes_;
  std::set<int64_t> failing_;
};

// Declaration order matters: engine is built over app and rep, and read over engine, so
// destruction in reverse order takes down each user before what it was built on.
struct Read {
  AppState app;
  RecordingReporter rep;
  std::unique_ptr<DatabaseFiles> engine;
  std::unique_ptr<CatalogRead> read;
  // Stays 0 when the primary file does not reopen, since the catalog read is then not tried.
  int result = 0;
};

std::unique_ptr<Read> ReadCatalogOf(const std::string& path, std::string bytes, std::set<int64_t> failing) {
  auto r = std::make_unique<Read>();
  r->app.m_strFilePath = path;
  r->app.m_strFileName = "northwnd.mdf";
  // The folder keeps its trailing slash: "/data/northwnd.mdf" gives "/data/".
  r->app.m_strFileFolder = path.substr(0, path.rfind('/') + 1);
  // The lambda owns the bytes and the failing set, and copies both into each reader it makes, so
  // the file can be opened more than once.
  FileOpener opener = [path, bytes = std::move(bytes), failing = std::move(failing)](const std::string& p,
                                                                                     Status* st) -> std::unique_ptr<FileReader> {
    // Any other path fails to open, so files that lie beside the sample on disk play no part in
    // the result.
    if (p != path) {
      *st = Status::IoError("no such file");
      return nullptr;
    }
    return std::make_unique<FailingPagesReader>(bytes, failing);
  };
  r->engine = std::make_unique<DatabaseFiles>(r->app, r->rep, opener);
  // An empty pause, so that retries of a failing page do not slow the test.
  r->engine->store().SetRetryPause([] {});
  r->read = std::make_unique<CatalogRead>(*r->engine);
  if (r->engine->ReopenPrimaryFile()) r->result = r->read->ReadSystemCatalog();
  return r;
}

TEST(CatalogNotReadTest, TheMessageNamesTheCause) {
  const std::string path = SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  const std::string clean = ReadWholeFile(path);
  // The pages that hold the object rows, from a clean read.
  std::set<int64_t> objectPages;
  {
    auto base = ReadCatalogOf(path, clean, {});
    ASSERT_EQ(base->result, 1);
    const bool is2005 = base->app.m_version.catalogKind == CATALOG_2005;
    for (const StructFilePages& p : ScanDataFilePages(*base->engine, is2005).systemPages.objects)
      objectPages.insert(p.PageId());
    // An empty set would make the dereference of begin() below undefined.
    ASSERT_FALSE(objectPages.empty());
  }
  // The set is ordered, so this is the lowest-numbered object page, the one the message is
  // expected to name.
  const std::string firstObjectPage = "page 1:" + std::to_string(*objectPages.begin());
  // A data page of no system table: the catalog does not need it.
  const int64_t userPage = int64_t(clean.size() / 8192) - 1;

  struct Case {
    const char* name;
    std::string bytes;
    std::set<int64_t> failing;
    int result;
    std::string log, message;  // empty: none
  };
  // The cuts are byte counts: 100 * 1024 is 102400, and page 12 starts at 98304, so that copy
  // holds 12 whole pages and half of page 12.
  const Case cases[] = {
      {"cut inside page 12 (a 100 KB copy)", clean.substr(0, 100 * 1024), {}, 0,
       "Database structures not read: the data file is cut short at page 1:12.",
       "The database structures could not be read:\nthe data file is cut short at page 1:12."},
      {"cut before the boot page", clean.substr(0, 5 * 8192 + 100), {}, 0,
       "Database structures not read: the data file is cut short at page 1:5.",
       "The database structures could not be read:\nthe data file is cut short at page 1:5."},
      // Cut on a page boundary: the boot page names a catalog page past the end (12,
      // 16), or the catalog's reads reach past it (64).
      {"cut after 12 whole pages", clean.substr(0, 12 * 8192), {}, 0,
       "Database structures not read: the data file is cut short at page 1:12.",
       "The database structures could not be read:\nthe data file is cut short at page 1:12."},
      {"cut after 16 whole pages", clean.substr(0, 16 * 8192), {}, 0,
       "Database structures not read: the data file is cut short at page 1:16.",
       "The database structures could not be read:\nthe data file is cut short at page 1:16."},
      {"cut inside page 16", clean.substr(0, 16 * 8192 + 100), {}, 0,
       "Database structures not read: the data file is cut short at page 1:16.",
       "The database structures could not be read:\nthe data file is cut short at page 1:16."},
      {"cut after 64 whole pages", clean.substr(0, 64 * 8192), {}, 0,
       "Database structures not read: the data file is cut short at page 1:64.",
       "The database structures could not be read:\nthe data file is cut short at page 1:64."},
      {"cut inside page 64", clean.substr(0, 64 * 8192 + 8191), {}, 0,
       "Database structures not read: the data file is cut short at page 1:64.",
       "The database structures could not be read:\nthe data file is cut short at page 1:64."},
      {"the object pages cannot be read", clean, objectPages, 0,
       "Database structures not read: " + firstObjectPage + " cannot be read.",
       "The database structures could not be read:\n" + firstObjectPage + " cannot be read."},
      {"a page the catalog does not need cannot be read", clean, {userPage}, 1, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = ReadCatalogOf(path, c.bytes, c.failing);
    EXPECT_EQ(r->result, c.result);
    // The flag is the inverse of the result: set when the catalog was not read, clear when it was.
    EXPECT_EQ(r->app.m_bCatalogReadFailed.load(), c.result ? 0 : 1);
    EXPECT_FALSE(r->rep.LogContains("Invalid Database File Version."));
    if (c.message.empty()) {
      EXPECT_TRUE(r->rep.messages.empty());
      continue;
    }
    const std::vector<std::string> log = r->rep.LogText();
    // Whole lines are compared and exactly one must match, so a repeated report fails too.
    EXPECT_EQ(std::count(log.begin(), log.end(), c.log), 1) << log.back();
    // Asserted because the next line indexes the first message; a failure here ends the test,
    // leaving the later cases unrun.
    ASSERT_EQ(r->rep.messages.size(), 1u);
    EXPECT_EQ(r->rep.messages[0].second, c.message);
  }
}

}  // namespace
}  // namespace mq::fixture
