// Saves of damaged copies of northwnd.mdf, made here from the sample: what the file
// did not yield is named in the log whatever the cap of damage lines, summed up at the
// end of the save, and the save does not end in success.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>

#include "engine/database_files.h"
#include "tasks/recover_tasks.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/sample_save_run.h"

namespace mq::tasks {
namespace {

constexpr size_t kPage = 8192;

struct DamagedSave {
  std::unique_ptr<fixture::OpenedSample> sample;
  WorkerSession session;
  std::vector<std::string> log;

  bool Logged(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
  // The rows the save logged as recovered for the table ("[dbo].[T]"), -1 when not logged.
  int64_t Recovered(const std::string& table) const {
    auto at = std::find(log.begin(), log.end(), "Repairing Table.....  " + table);
    const std::string head = "Total record(s) recovered  :  ";
    auto line = std::find_if(at, log.end(), [&](const std::string& l) { return l.rfind(head, 0) == 0; });
    return line == log.end() ? -1 : std::stoll(line->substr(head.size()));
  }
};

// The bytes of northwnd.mdf, or empty when the sample is missing (the caller skips).
std::string Northwind() {
  const std::string path = fixture::SamplePath("northwnd.mdf");
  return path.empty() ? std::string() : fixture::ReadWholeFile(path);
}

// Saves every table of the file held in bytes through a recording connection.
std::unique_ptr<DamagedSave> SaveCopy(const std::string& bytes) {
  auto out = std::make_unique<DamagedSave>();
  out->sample = fixture::OpenSample(fixture::SamplePath("northwnd.mdf"), &bytes);
  EXPECT_TRUE(out->sample->ok);
  if (!out->sample->ok) return out;
  fixture::TempDir dir;
  SaveEveryTable(*out->sample->engine, out->sample->rep, out->session, "Recovered_northwnd", dir.path(),
                 [](const std::string&) { return std::make_unique<RecordingConnection>(); });
  out->log = out->sample->rep.LogText();
  return out;
}

// "dbo.T" of "[dbo].[T]", as the damage lines name a table.
std::string PlainName(const std::string& bracketed) {
  return bracketed.substr(1, 3) + "." + bracketed.substr(7, bracketed.size() - 8);
}

// The save ended with the one message of an incomplete database, summary its losses.
void ExpectIncomplete(const DamagedSave& save, const std::string& summary) {
  const auto& messages = save.sample->rep.messages;
  ASSERT_EQ(messages.size(), 1u) << summary;
  EXPECT_EQ(messages[0].first, "Recovery process completed with errors.");
  EXPECT_EQ(messages[0].second,
            "The database Recovered_northwnd is incomplete: 0 statement(s) and 0 record(s) were refused; " + summary +
                "; see the log.");
  EXPECT_EQ(save.session.m_bSaveSucceeded.load(), 0) << summary;
}

uint16_t U16(const std::string& bytes, size_t at) { return uint16_t(uint8_t(bytes[at]) | (uint8_t(bytes[at + 1]) << 8)); }
void PutU16(std::string& bytes, size_t at, uint16_t v) {
  bytes[at] = char(v & 0xFF);
  bytes[at + 1] = char(v >> 8);
}
uint16_t SlotCount(const std::string& bytes, size_t page) { return U16(bytes, page * kPage + 22); }
// The offset in the file of the record in slot k of page.
size_t RecordAt(const std::string& bytes, size_t page, size_t k) {
  return page * kPage + U16(bytes, (page + 1) * kPage - 2 * (k + 1));
}

// The record of a data page that holds the UTF-16 text, or npos.
size_t RecordHolding(const std::string& bytes, const std::string& text) {
  std::string wide;
  for (char ch : text) wide += std::string{ch, '\0'};
  const size_t at = bytes.find(wide);
  if (at == std::string::npos) return at;
  const size_t page = at / kPage;
  size_t best = std::string::npos;
  for (size_t k = 0; k < SlotCount(bytes, page); ++k) {
    const size_t r = RecordAt(bytes, page, k);
    if (r <= at && (best == std::string::npos || r > best)) best = r;
  }
  return best;
}

// Zeroes everything of page after its header.
void ZeroRecords(std::string& bytes, size_t page) {
  std::fill(bytes.begin() + long(page * kPage + 96), bytes.begin() + long((page + 1) * kPage), '\0');
}

// Moves the end of the last variable value of the plain row at record past the page:
// the value's bytes are lost.
void LastValueEndsPastThePage(std::string& bytes, size_t record) {
  const size_t fixedEnd = record + U16(bytes, record + 2);
  const size_t bitmap = (size_t(U16(bytes, fixedEnd)) + 7) / 8;
  const size_t count = U16(bytes, fixedEnd + 2 + bitmap);
  const size_t last = fixedEnd + 4 + bitmap + 2 * (count - 1);
  PutU16(bytes, last, uint16_t((U16(bytes, last) & 0xE000) | 0x1FFF));
}

// The rows of Northwind's tables (the sample's README).
const std::map<std::string, int64_t> kNorthwindRows = {
    {"[dbo].[Categories]", 8},      {"[dbo].[CustomerCustomerDemo]", 0}, {"[dbo].[CustomerDemographics]", 0},
    {"[dbo].[Customers]", 91},      {"[dbo].[Employees]", 9},            {"[dbo].[EmployeeTerritories]", 49},
    {"[dbo].[Order Details]", 2155}, {"[dbo].[Orders]", 830},             {"[dbo].[Products]", 77},
    {"[dbo].[Region]", 4},          {"[dbo].[Shippers]", 3},             {"[dbo].[Suppliers]", 29},
    {"[dbo].[Territories]", 53}};

// Page 18 holds the rowset columns of most user tables: with its records zeroed, their
// column storage is unknown and their rows cannot be saved.
TEST(SaveLossesTest, TablesWhoseColumnStorageIsLostAreSummedUpAndTheSaveIsIncomplete) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  std::string bytes = Northwind();
  ASSERT_FALSE(bytes.empty());
  const size_t from = 18 * kPage + 96, to = 19 * kPage - 2 * size_t(SlotCount(bytes, 18));
  std::fill(bytes.begin() + long(from), bytes.begin() + long(to), '\0');
  auto save = SaveCopy(bytes);
  ASSERT_TRUE(save->sample->ok);

  int64_t saved = 0, notRead = 0;
  for (const auto& [table, rows] : kNorthwindRows) {
    const int64_t recovered = save->Recovered(table);
    ASSERT_GE(recovered, 0) << table;
    saved += recovered;
    const std::string plain = PlainName(table);
    if (save->Logged("Damaged data skipped: table " + plain +
                     ": the storage of its columns could not be read; its rows are counted, not listed or saved")) {
      ++notRead;
      EXPECT_EQ(recovered, 0) << table;
    } else {
      EXPECT_EQ(recovered, rows) << table;
    }
  }
  EXPECT_EQ(saved, 106);
  EXPECT_EQ(notRead, 9);
  ExpectIncomplete(*save, "9 table(s) could not be read");
}

// Random bytes over the records and slot arrays of pages 18 and 51 fill the cap of
// damage lines while the catalog is read; every table that then loses its rows still
// has its line.
TEST(SaveLossesTest, EveryTableThatLostItsRowsIsNamedDespiteTheCapOfDamageLines) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  std::string bytes = Northwind();
  ASSERT_FALSE(bytes.empty());
  std::mt19937 rng(30);
  for (size_t page : {18, 51})
    for (size_t i = page * kPage + 96; i < (page + 1) * kPage; ++i) bytes[i] = char(uint8_t(rng()));
  auto save = SaveCopy(bytes);
  ASSERT_TRUE(save->sample->ok);
  ASSERT_TRUE(save->Logged("Damaged data skipped: further reports of this task are not logged"))
      << "the cap is reached";

  int lostTables = 0;
  for (const auto& [table, rows] : kNorthwindRows) {
    if (rows == 0 || save->Recovered(table) != 0) continue;
    ++lostTables;
    // Between the table's heading and its count, a line names it.
    auto at = std::find(save->log.begin(), save->log.end(), "Repairing Table.....  " + table);
    const std::string plain = PlainName(table);
    auto named = std::find_if(at, save->log.end(), [&](const std::string& l) {
      return l.rfind("Damaged data skipped: table " + plain + ": ", 0) == 0 ||
             l.rfind("Total record(s) recovered", 0) == 0;
    });
    ASSERT_NE(named, save->log.end()) << table;
    EXPECT_EQ(named->rfind("Damaged data skipped: table " + plain + ": ", 0), 0u) << table << " has no line";
  }
  EXPECT_EQ(lostTables, 8);
  // The tables not read: those eight and the empty CustomerCustomerDemo.
  ExpectIncomplete(*save, "9 table(s) could not be read");
}

// One value lost in each way, on an edited copy: the log names it, the summary counts
// it, and the save is incomplete.
TEST(SaveLossesTest, LostValuesAndColumnsAreSummedUp) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  const std::string clean = Northwind();
  ASSERT_FALSE(clean.empty());
  struct Case {
    const char* what;
    std::function<void(std::string&)> edit;
    const char* line;     // the log line that names the loss
    const char* summary;  // its entry in the summary
  };
  const Case cases[] = {
      {"a column's storage row damaged",
       // Page 51 holds rowset columns: slot 103 is Employees.LastName's.
       [](std::string& b) { b[RecordAt(b, 51, 103)] = char(0xFF); },
       "Damaged data skipped: table dbo.Employees: the storage of column(s) [LastName] could not be read; they are "
       "left empty",
       "1 column(s) were left out of their table's INSERTs"},
      {"a value's end past the page",
       [](std::string& b) {
         const size_t record = RecordHolding(b, "Federal Shipping");
         ASSERT_NE(record, std::string::npos);
         LastValueEndsPastThePage(b, record);
       },
       "Damaged data skipped: dbo.Shippers.Phone: page 1:", "1 damaged value(s) were saved as NULL"},
      {"a datetime past 9999",
       [](std::string& b) {
         // Order 10248's OrderDate, 1996-07-04 at midnight (day 35248, no other order's
         // date), becomes day 6459000, in the year 19584.
         const std::string orderDate{'\0', '\0', '\0', '\0', char(0xB0), char(0x89), '\0', '\0'};
         const size_t at = b.find(orderDate);
         ASSERT_NE(at, std::string::npos);
         b.replace(at + 4, 4, std::string{char(0x78), char(0x8E), char(0x62), '\0'});
       },
       "Damaged data skipped: dbo.Orders.OrderDate: page 1:", "1 damaged value(s) were saved as NULL"},
      // Text pages of Categories and Employees: 173 holds the second part of one picture,
      // 216 the whole of ten photos and notes.
      {"a piece of a large value zeroed", [](std::string& b) { ZeroRecords(b, 173); },
       "Damaged data skipped: dbo.Categories.Picture: large value record 1:173:0: ",
       "1 large value(s) were saved cut short"},
      {"large values zeroed", [](std::string& b) { ZeroRecords(b, 216); },
       "Damaged data skipped: dbo.Employees.Photo: large value record 1:216:1: ",
       "10 large value(s) could not be read and were saved as NULL"},
  };
  for (const Case& c : cases) {
    std::string bytes = clean;
    c.edit(bytes);
    auto save = SaveCopy(bytes);
    ASSERT_TRUE(save->sample->ok) << c.what;
    EXPECT_TRUE(std::any_of(save->log.begin(), save->log.end(),
                            [&](const std::string& l) { return l.rfind(c.line, 0) == 0; }))
        << c.what;
    ExpectIncomplete(*save, c.summary);
  }
}

// Rows lost without a damaged record to show for them: a page whose header does not hold
// together, a data page typed as an index page, a damaged map whose pages are looked for
// without it while one of them is marked free, a file that ends before the maps of its
// last tables. The catalog's count (kept on this 2008 file) tells the rows missing, and
// the save is incomplete.
TEST(SaveLossesTest, RowsTheCatalogCountsThatWereNotReadMakeTheSaveIncomplete) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  const std::string clean = Northwind();
  ASSERT_FALSE(clean.empty());
  struct Case {
    const char* what;
    std::function<void(std::string&)> edit;
    const char* table;
    int64_t saved;
    const char* summary;  // the summary's losses; nullptr: only that the rows not found are among them
  };
  const Case cases[] = {
      {"slot count 0", [](std::string& b) { PutU16(b, 323 * kPage + 22, 0); }, "[dbo].[Orders]", 787,
       "1 page(s) could not be read; 43 record(s) that the catalog counts were not found"},
      {"slot count 4000", [](std::string& b) { PutU16(b, 323 * kPage + 22, 4000); }, "[dbo].[Orders]", 787,
       "1 page(s) could not be read; 43 record(s) that the catalog counts were not found"},
      {"a data page typed as an index page", [](std::string& b) { b[231 * kPage + 1] = 2; }, "[dbo].[Order Details]",
       2155 - 261, "1 page(s) could not be read; 261 record(s) that the catalog counts were not found"},
      {"the map zeroed and one of its pages marked free",
       [](std::string& b) {
         std::fill(b.begin() + long(256 * kPage), b.begin() + long(257 * kPage), '\0');
         b[kPage + 100 + 231] = 0x20;
       },
       "[dbo].[Order Details]", 2155 - 261, "261 record(s) that the catalog counts were not found"},
      {"the file cut before the last maps", [](std::string& b) { b.resize(384 * kPage); },
       "[dbo].[EmployeeTerritories]", 0, nullptr},
  };
  for (const Case& c : cases) {
    std::string bytes = clean;
    c.edit(bytes);
    auto save = SaveCopy(bytes);
    ASSERT_TRUE(save->sample->ok) << c.what;
    EXPECT_EQ(save->Recovered(c.table), c.saved) << c.what;
    if (c.summary) {
      ExpectIncomplete(*save, c.summary);
      continue;
    }
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 0) << c.what;
    ASSERT_EQ(save->sample->rep.messages.size(), 1u) << c.what;
    EXPECT_NE(save->sample->rep.messages[0].second.find("; 49 record(s) that the catalog counts were not found"),
              std::string::npos)
        << save->sample->rep.messages[0].second;
  }
}

}  // namespace
}  // namespace mq::tasks
