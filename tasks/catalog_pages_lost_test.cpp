// Saves of copies of the samples whose catalog lost a page of a system table: the page is
// named from the table's allocation map whatever it now holds, and the save is incomplete.
#include <gtest/gtest.h>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sample_save_run.h"

namespace mq::tasks {
namespace {

TEST(CatalogPagesLostTest, APageOfASystemTableThatHoldsNoneOfItsRowsIsNamedAndCounted) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf", "pubs.mdf");
  struct Case {
    const char* sample;
    const char* edits;
    std::vector<std::string> lines;  // the damage lines, in order
    const char* summary;
  } cases[] = {
      // The module texts (system table 60): every view and procedure stood on it.
      {"northwnd.mdf", "zero 128", {"page 1:128 of the catalog could not be read: it holds only zeros"},
       "1 page(s) could not be read"},
      // Its type made an index page's: no reader takes it, so only its map finds it.
      {"northwnd.mdf",
       "set 128+1=02",
       {"page 1:128 fails its checksum",
        "page 1:128 of the catalog could not be read: it fails its own check, and no reader takes rows from a page of "
        "type 2"},
       "1 page(s) could not be read; 1 page(s) failed their checksum or torn-page check"},
      // The foreign keys' page (system table 74) given another owner.
      {"northwnd.mdf",
       "set 97+24=FF",
       {"page 1:97 fails its checksum",
        "page 1:97 of the catalog could not be read: its header names another owner (object id 255, index id 1)"},
       "1 page(s) could not be read; 1 page(s) failed their checksum or torn-page check"},
      // The user types (system table 50).
      {"pubs.mdf", "zero 75", {"page 1:75 of the catalog could not be read: it holds only zeros"},
       "1 page(s) could not be read"},
      // 7.0/2000: a page of the module texts (syscomments), found through its index row's map.
      {"northwnd-2000.mdf", "zero 89", {"page 1:89 of the catalog could not be read: it holds only zeros"},
       "1 page(s) could not be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + ": " + c.edits);
    const auto edits = fixture::ParseEdits(c.edits);
    ASSERT_TRUE(edits);
    const std::string bytes = fixture::ApplyEdits(fixture::ReadWholeFile(fixture::SamplePath(c.sample)), *edits);
    auto save = SaveDamagedCopy(c.sample, bytes, "Recovered_x");
    ASSERT_TRUE(save->sample->ok);
    std::vector<std::string> damage;
    for (const std::string& line : save->log)
      if (line.rfind("Damaged data skipped: page ", 0) == 0) damage.push_back(line.substr(22));
    EXPECT_EQ(damage, c.lines);
    EXPECT_EQ(save->EndMessage().rfind("The database Recovered_x is incomplete: " + std::string(c.summary), 0), 0u)
        << save->EndMessage();
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 0);
  }
}

}  // namespace
}  // namespace mq::tasks
