// Copies of the samples holding older images of a table's data pages, as a server leaves
// them: a freed page of the table's own extent with the rows it held, an image of a live
// page on a free page, one on a page the PFS marks allocated while the table's map is
// lost, and an image of a system table's page. A save of each keeps every row of the file
// once, adds none, and writes the definitions of the undamaged file; the image found
// without a map is named.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/damage_edits.h"
#include "tests/support/sweep_save.h"
#include "tests/support/tsql_insert_parser.h"

namespace mq::fixture {
namespace {

TEST(PageMembershipSamplesTest, OlderImagesFeedNoRows) {
  struct Case {
    const char* sample;
    const char* edits;
    const char* line;  // a line the save writes, or nullptr
  } cases[] = {
      // Page 148's rows on free page 213 of the same extent, its header at its own place.
      {"northwnd-2000.mdf", "copy 148,213;set 213+32=d5000000", nullptr},
      // An older image of page 192, one value changed, on free page 212 of its extent.
      {"northwnd-2000.mdf", "copy 192,212;xor 212+610=01", nullptr},
      // The same under checksums: the freed page's own checksum is right.
      {"northwnd.mdf", "copy 231,290;set 290+32=22010000;set 290+60=bde47d0b", nullptr},
      // Page 277's image on page 290, which the PFS marks allocated; Order Details' map zeroed.
      {"northwnd.mdf", "copy 277,290;zero 256;set 1+390=60;set 1+60=2a018a87",
       "Damaged data skipped: data page 1:290 of dbo.Order Details gives page 1:277 as its place: an image of that "
       "page, its rows are not taken; page 1:277 holds that page too"},
      // A free page of the system tables at its own place, which no map reaches: an old
      // copy, whose rows give no foreign key.
      {"northwnd.mdf", "copy 97,415;set 415+32=9e010000", nullptr},
  };
  const std::string dir = MQ_SAMPLES_DIR;
  TempDir data;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + ": " + c.edits);
    const std::string path = dir + "/" + c.sample;
    const std::string clean = ReadWholeFile(path);
    ASSERT_FALSE(clean.empty());
    const auto edits = ParseEdits(c.edits);
    ASSERT_TRUE(edits);
    const FileSave undamaged = SaveFileInMemory(path, clean, data.path());
    const FileSave damaged = SaveFileInMemory(path, ApplyEdits(clean, *edits), data.path());
    ASSERT_TRUE(damaged.scanned);
    EXPECT_TRUE(damaged.succeeded);
    EXPECT_EQ(damaged.rows, undamaged.rows);
    // Each definition the one save wrote and the other did not (a foreign key built from an
    // old copy's rows among them).
    const auto apart = [](std::vector<std::string> a, std::vector<std::string> b) {
      std::sort(a.begin(), a.end());
      std::sort(b.begin(), b.end());
      std::vector<std::string> out;
      std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
      return out;
    };
    EXPECT_EQ(apart(damaged.definitions, undamaged.definitions), std::vector<std::string>());
    EXPECT_EQ(apart(undamaged.definitions, damaged.definitions), std::vector<std::string>());
    if (c.line) {
      EXPECT_NE(std::find(damaged.log.begin(), damaged.log.end(), c.line), damaged.log.end());
    }
  }
}

}  // namespace
}  // namespace mq::fixture
