// Copies of the samples with one page damaged the way real files are damaged: an IAM
// page zeroed, a data page zeroed or with one wrong header field or lost slot entries. No page is lost
// without a line: the rows of a damaged IAM page are still found through the page
// headers and the PFS, each exactly once; a data page that is not what its IAM says is
// named with its table and counted, alike in counting, listing and saving.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "rows/table_row_reader.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/decoded_rows.h"

namespace mq::fixture {
namespace {

// One edit of a copy: bytes written at a page's offset; no bytes: the whole page zeroed;
// cut: the file ends before the page.
struct Edit {
  size_t page;
  size_t offset = 0;
  std::string bytes;
  bool cut = false;
};

struct Damage {
  const char* sample;
  std::vector<Edit> edits;
  const char* table;
  int64_t rows;       // rows still read
  int64_t lostPages;
  std::string line;   // the log line that names the damage
  int damageReports;  // damage lines of the table's first read (a page that fails its own check is one more)
  int64_t recordsNotFound = 0;
  int64_t damagedRecords = 0;
};

std::string Edited(std::string bytes, const std::vector<Edit>& edits) {
  for (const Edit& e : edits) {
    const size_t at = e.page * 8192 + e.offset;
    if (e.cut)
      bytes.resize(at);
    else if (e.bytes.empty())
      std::fill(bytes.begin() + long(at), bytes.begin() + long(at + 8192), '\0');
    else
      bytes.replace(at, e.bytes.size(), e.bytes);
  }
  return bytes;
}

std::string U16Bytes(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

StructTable* FindTable(DatabaseFiles& files, const std::string& name) {
  for (auto& t : files.catalog().m_listTables)
    if (t->m_strTableName == name) return t.get();
  return nullptr;
}

std::vector<RowTexts> Sorted(std::vector<RowTexts> rows) {
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(RowsLostPagesSamplesTest, DamagedPagesAreFoundOrNamed) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf", "northwnd-2008r2-from2000.mdf", "bltoolkit-2005.mdf",
                     "pubs.mdf");
  const std::string zeroedIam2008 = "Damaged data skipped: the allocation map of dbo.Order Details is damaged at page 1:256";
  const std::string page231 = "Damaged data skipped: data page 1:231 of dbo.Order Details: ";
  const std::string page323 = "Damaged data skipped: data page 1:323 of dbo.Orders: ";
  const std::string countedOrderDetails = "Damaged data skipped: table dbo.Order Details: the catalog counts 2155 row(s), ";
  auto damaged = [](int n, int page, const std::string& table) {
    return "Damaged data skipped: " + std::to_string(n) + " damaged record(s) skipped on page 1:" +
           std::to_string(page) + " of " + table;
  };
  // On a 2008 file the catalog's count is kept: the rows of a lost page are counted as
  // not found as well. The upgraded file's count may lag, and its units keep the 7.0/2000
  // form: its data pages carry index id 0, its IAM pages 1.
  const Damage cases[] = {
      {"northwnd.mdf", {{256}}, "dbo.Order Details", 2155, 0, zeroedIam2008, 1},
      {"northwnd-2000.mdf", {{110}}, "Customers", 91, 0,
       "Damaged data skipped: the allocation map of Customers is damaged at page 1:110", 1},
      {"northwnd-2008r2-from2000.mdf", {{204}}, "dbo.Orders", 830, 0,
       "Damaged data skipped: the allocation map of dbo.Orders is damaged at page 1:204", 1},
      {"northwnd.mdf", {{231}}, "dbo.Order Details", 2155 - 261, 1,
       page231 + "the page is zeroed; its rows could not be read", 2, 261},
      {"northwnd-2008r2-from2000.mdf", {{148}}, "dbo.Order Details", 2155 - 261, 1,
       "Damaged data skipped: data page 1:148 of dbo.Order Details: the page is zeroed; its rows could not be read", 1},
      {"northwnd.mdf", {{231, 24, std::string(1, char(62))}}, "dbo.Order Details", 2155 - 261, 1,
       page231 + "its header names another owner (62); its rows could not be read", 3, 261},
      // A clustered index's page above its leaf level zeroed: every leaf page is read,
      // linked to the next, so no row was on it (2008, 7.0/2000, upgraded). With a leaf
      // page lost as well, what the zeroed page held cannot be told.
      {"northwnd.mdf", {{312}}, "dbo.Orders", 830, 0,
       "Damaged data skipped: index page 1:312 of dbo.Orders: the page is zeroed; the table's rows do not depend on "
       "it", 1},
      {"northwnd-2000.mdf", {{146}}, "Order Details", 2155, 0,
       "Damaged data skipped: index page 1:146 of Order Details: the page is zeroed; the table's rows do not depend "
       "on it", 1},
      {"northwnd-2008r2-from2000.mdf", {{203}}, "dbo.Orders", 830, 0,
       "Damaged data skipped: index page 1:203 of dbo.Orders: the page is zeroed; the table's rows do not depend on "
       "it", 1},
      {"northwnd.mdf", {{312}, {314}}, "dbo.Orders", 830 - 42, 2,
       "Damaged data skipped: data page 1:312 of dbo.Orders: the page is zeroed; its rows could not be read", 3, 42},
      // A table's only data page zeroed beside its clustered index's root: nothing links
      // to it, and no page of its level is left to tell it from an index page.
      {"northwnd-2000.mdf", {{136}}, "Employees", 0, 1,
       "Damaged data skipped: data page 1:136 of Employees: the page is zeroed; its rows could not be read", 1},
      {"northwnd.mdf", {{231, 1, std::string(1, char(3))}}, "dbo.Order Details", 2155 - 261, 1,
       page231 + "not a data page (page type 3); its rows could not be read", 3, 261},
      // An index page at the leaf level is a data page whose type byte was damaged.
      {"northwnd.mdf", {{231, 1, std::string(1, char(2))}}, "dbo.Order Details", 2155 - 261, 1,
       page231 + "not a data page (page type 2); its rows could not be read", 3, 261},
      // An index page with the index id and level of the 7.0/2000 form's upper levels, as
      // the data pages a later server adds to an upgraded unit carry them, that is linked
      // to the table's data pages is a leaf page whose type was damaged: Customers' first
      // data page, one of its map's single pages.
      {"northwnd-2008r2-from2000.mdf", {{111, 1, std::string(1, char(2))}, {111, 6, U16Bytes(1)}}, "dbo.Customers",
       91 - 32, 1, "Damaged data skipped: data page 1:111 of dbo.Customers: not a data page (page type 2); its rows "
       "could not be read", 1},
      {"northwnd-2000.mdf", {{111, 1, std::string(1, char(2))}, {111, 6, U16Bytes(1)}}, "Customers", 91 - 32, 1,
       "Damaged data skipped: data page 1:111 of Customers: not a data page (page type 2); its rows could not be "
       "read", 1},
      // A header that does not hold together: no slot for the records it has, or a slot
      // array reaching into them.
      {"northwnd.mdf", {{323, 22, U16Bytes(0)}}, "dbo.Orders", 830 - 43, 1,
       page323 + "slot count 0, but the records end at 8044", 3, 43},
      {"northwnd.mdf", {{323, 22, U16Bytes(4000)}}, "dbo.Orders", 830 - 43, 1,
       page323 + "slot count 4000 reaches into the records (they end at 8044)", 3, 43},
      // The map zeroed and a page it held marked free: the free page is not read, and the
      // catalog's count tells that rows are missing.
      {"northwnd.mdf", {{256}, {1, 100 + 231, std::string(1, char(0x20))}}, "dbo.Order Details", 2155 - 261, 0,
       countedOrderDetails + "1894 were read", 3, 261},
      // The PFS page zeroed as well: a zeroed page of the map may be free or lost, and the
      // catalog's count, even where it may lag, tells what the table lost.
      {"northwnd-2000.mdf", {{1}, {247}}, "Orders", 830 - 42, 0,
       "Damaged data skipped: table Orders: the catalog counts 830 row(s), 788 were read", 1, 42},
      // Where the count may lag, it is still the one measure of a table whose map is damaged.
      {"northwnd-2000.mdf", {{110}, {1, 100 + 111, std::string(1, '\0')}}, "Customers", 91 - 32, 0,
       "Damaged data skipped: table Customers: the catalog counts 91 row(s), 59 were read", 2, 32},
      // A system unit's page that names the table's object id with another index id is
      // not the table's. Its failing checksum is named when the file is opened, by the
      // check of the system tables' pages, not by the table's read.
      {"bltoolkit-2005.mdf", {{80}, {23, 24, std::string("\x52\0\0\0", 4)}}, "dbo.Person", 2, 0,
       "Damaged data skipped: the allocation map of dbo.Person is damaged at page 1:80", 2},
      // The map zeroed and another unit's data page given the table's whole unit id in its
      // header: the page is its own unit's, whose map holds together, and is named, not
      // taken (2005, 2008, 7.0/2000 and upgraded files).
      {"bltoolkit-2005.mdf", {{109}, {8, 24, std::string("\x53\0\0\0", 4)}}, "dbo.Doctor", 1, 0,
       "Damaged data skipped: data page 1:8 names dbo.Doctor as its owner, but the allocation map of object id 10, "
       "index id 256 claims it; its rows are not taken as the table's", 2},
      {"pubs.mdf", {{119}, {90, 24, std::string("\x26\0\0\0", 4)}}, "dbo.pub_info", 8, 0,
       "Damaged data skipped: data page 1:90 names dbo.pub_info as its owner, but the allocation map of object id 29, "
       "index id 256 claims it; its rows are not taken as the table's", 2},
      {"northwnd-2000.mdf", {{110}, {91, 24, "\x75\x5C\x90\x7B"}}, "Customers", 91, 0,
       "Damaged data skipped: data page 1:91 names Customers as its owner, but the allocation map of object id 3, "
       "index id 1 claims it; its rows are not taken as the table's", 2},
      {"northwnd-2008r2-from2000.mdf", {{110}, {10, 24, "\x75\x5C\x90\x7B"}}, "dbo.Customers", 91, 0,
       "Damaged data skipped: data page 1:10 names dbo.Customers as its owner, but the allocation map of object id "
       "91, index id 1 claims it; its rows are not taken as the table's", 2},
      // The table's own IAM page naming another unit: the pages it maps are still the
      // table's, found without it.
      {"northwnd.mdf", {{256, 24, std::string(1, char(0x3E))}}, "dbo.Order Details", 2155, 0, zeroedIam2008, 2},
      // The file ends before the maps of the last tables: Territories' pages are found
      // without their map, EmployeeTerritories' are not there.
      {"northwnd.mdf", {{384, 0, "", true}}, "dbo.Territories", 53, 1,
       "Damaged data skipped: the allocation map of dbo.Territories could not be read: page 1:384: short read (0 "
       "of 8192 bytes; file truncated)", 1},
      {"northwnd.mdf", {{384, 0, "", true}}, "dbo.EmployeeTerritories", 0, 1,
       "Damaged data skipped: table dbo.EmployeeTerritories: the catalog counts 49 row(s), 0 were read", 2, 49},
      // Slot entries lost: the rows no entry reaches are damaged records. A clustered
      // index's page keeps its slots packed, so an entry of 0 there is lost: slots 0..33
      // zeroed (7.0/2000), all 41 (upgraded), slot 5 (2008).
      {"northwnd-2000.mdf", {{235, 8124, std::string(68, '\0')}}, "Orders", 830 - 34, 0, damaged(34, 235, "Orders"), 2,
       0, 34},
      {"northwnd-2008r2-from2000.mdf", {{266, 8000, std::string(192, '\0')}}, "dbo.Orders", 830 - 41, 0,
       damaged(41, 266, "dbo.Orders"), 2, 0, 41},
      {"northwnd.mdf", {{323, 8180, U16Bytes(0)}}, "dbo.Orders", 829, 0, damaged(1, 323, "dbo.Orders"), 3, 0, 1},
      // On a heap's page an entry of 0 is a deleted row's, unless the header's free count
      // still holds the row's bytes in use: slot 5 of Territories' page zeroed.
      {"northwnd.mdf", {{383, 8180, U16Bytes(0)}}, "dbo.Territories", 52, 0, damaged(1, 383, "dbo.Territories"), 3,
       0, 1},
      {"northwnd-2000.mdf", {{302, 8180, U16Bytes(0)}}, "Territories", 52, 0, damaged(1, 302, "Territories"), 1, 0, 1},
      {"northwnd-2008r2-from2000.mdf", {{302, 8180, U16Bytes(0)}}, "dbo.Territories", 52, 0,
       damaged(1, 302, "dbo.Territories"), 1, 0, 1},
      // A damaged entry and the row it no longer reaches are one damaged record.
      {"northwnd.mdf", {{383, 8180, U16Bytes(9000)}}, "dbo.Territories", 52, 0, damaged(1, 383, "dbo.Territories"),
       3, 0, 1},
      // A deleted row: its slot emptied and its 125 bytes counted free. Only the catalog's
      // count, not changed with it, names the table.
      {"northwnd.mdf", {{383, 8180, U16Bytes(0)}, {383, 28, U16Bytes(1365 + 125)}}, "dbo.Territories", 52, 0,
       "Damaged data skipped: table dbo.Territories: the catalog counts 53 row(s), 52 were read", 2, 1, 0},
  };

  std::map<std::string, std::vector<RowTexts>> cleanRows;
  for (const Damage& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " page " + std::to_string(c.edits[0].page) + " at " +
                 std::to_string(c.edits[0].offset) + ", " + c.table);
    const std::string path = SamplePath(c.sample);
    const std::string clean = ReadWholeFile(path);
    const std::string key = std::string(c.sample) + " " + c.table;
    if (!cleanRows.count(key)) {
      auto s = OpenSample(path, &clean);
      ASSERT_TRUE(s->ok);
      StructTable* t = FindTable(*s->engine, c.table);
      ASSERT_NE(t, nullptr);
      ReadRows(*s->engine, *t, RowReadMode::kList);
      cleanRows[key] = Sorted(s->rep.rows);
      EXPECT_FALSE(s->rep.LogContains("Damaged data skipped")) << "the undamaged sample is silent";
    }
    std::string bytes = Edited(clean, c.edits);
    auto s = OpenSample(path, &bytes);
    ASSERT_TRUE(s->ok);
    StructTable* t = FindTable(*s->engine, c.table);
    ASSERT_NE(t, nullptr);

    // A page that fails its own check is named once for the opened database: by the scan
    // and catalog read that opened it, or by the first read that uses it.
    std::map<std::string, int> failingNamed;
    auto nameFailing = [&] {
      int named = 0;
      for (const auto& l : s->rep.log)
        if (l.text.find("fails its checksum") != std::string::npos || l.text.find(" is torn") != std::string::npos) {
          ++failingNamed[l.text];
          ++named;
        }
      return named;
    };
    nameFailing();
    for (RowReadMode mode : {RowReadMode::kCount, RowReadMode::kList}) {
      s->rep.log.clear();
      s->rep.rows.clear();
      const RowsRead read = ReadRows(*s->engine, *t, mode);
      const int failing = nameFailing();
      EXPECT_EQ(read.rows, c.rows) << "mode " << int(mode);
      EXPECT_EQ(read.lost.pagesLost, c.lostPages) << "mode " << int(mode);
      EXPECT_EQ(read.lost.recordsNotFound, c.recordsNotFound) << "mode " << int(mode);
      EXPECT_EQ(read.lost.damagedRecords, c.damagedRecords) << "mode " << int(mode);
      EXPECT_TRUE(s->rep.LogContains(c.line)) << "mode " << int(mode);
      EXPECT_EQ(read.damageReports - failing, c.damageReports - (failingNamed.empty() ? 0 : 1)) << "mode " << int(mode);
    }
    for (const auto& [line, times] : failingNamed) EXPECT_EQ(times, 1) << line;
    // Each row once: the rows listed are the undamaged file's, less those of a lost page.
    const std::vector<RowTexts> listed = Sorted(s->rep.rows);
    const std::vector<RowTexts>& all = cleanRows[key];
    EXPECT_TRUE(std::includes(all.begin(), all.end(), listed.begin(), listed.end()));
    if (c.rows == int64_t(all.size())) {
      EXPECT_EQ(listed, all);
    }
  }
}

}  // namespace
}  // namespace mq::fixture
