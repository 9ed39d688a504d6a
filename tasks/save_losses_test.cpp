// Saves of damaged copies of northwnd.mdf, made here from the sample: what the file
// did not yield is named in the log whatever the cap of damage lines, summed up at the
// end of the save, and the save does not end in success.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <set>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "engine/files/version_answer.h"
#include "tasks/recover_tasks.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sample_save_run.h"

namespace mq::tasks {
namespace {

// How a failing PFS page is named: its bytes are not trusted.
constexpr const char* kNoPageTakenForFree = "; no page it covers is taken for free";

using fixture::PutU16;
using fixture::RecordAt;
using fixture::SlotCount;
using fixture::U16;
using fixture::ZeroPage;

// The bytes of northwnd.mdf, or empty when the sample is missing (the caller skips).
std::string Northwind() {
  const std::string path = fixture::SamplePath("northwnd.mdf");
  return path.empty() ? std::string() : fixture::ReadWholeFile(path);
}

// Saves every table of the copy of northwnd.mdf held in bytes.
std::unique_ptr<DamagedCopySave> SaveCopy(const std::string& bytes) {
  return SaveDamagedCopy("northwnd.mdf", bytes, "Recovered_northwnd");
}

// "dbo.T" of "[dbo].[T]", as the damage lines name a table.
std::string PlainName(const std::string& bracketed) {
  return bracketed.substr(1, 3) + "." + bracketed.substr(7, bracketed.size() - 8);
}

// The save ended with the one message of an incomplete database, summary its losses.
void ExpectIncomplete(const DamagedCopySave& save, const std::string& summary) {
  const auto& messages = save.sample->rep.messages;
  ASSERT_EQ(messages.size(), 1u) << summary;
  EXPECT_EQ(messages[0].first, "Recovery process completed with errors.");
  // Nothing was refused: the summary names only what was lost.
  const std::string verdict = "The database Recovered_northwnd is incomplete: " + summary + "; see the log.";
  const std::string folder = messages[0].second.substr(messages[0].second.find('\n') + 1);
  EXPECT_EQ(messages[0].second, verdict + "\n" + folder);
  EXPECT_EQ(folder.rfind("Recovered file saved at location : ", 0), 0u) << folder;
  // The log ends with the same verdict.
  ASSERT_GE(save.log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(save.log.end() - 3, save.log.end()),
            (std::vector<std::string>{messages[0].first, verdict, folder}));
  EXPECT_EQ(save.session.m_bSaveSucceeded.load(), 0) << summary;
}

// The record of a data page that holds the UTF-16 text, or npos.
size_t RecordHolding(const std::string& bytes, const std::string& text) {
  std::string wide;
  for (char ch : text) wide += std::string{ch, '\0'};
  const size_t at = bytes.find(wide);
  if (at == std::string::npos) return at;
  const size_t page = at / kPageSize;
  size_t best = std::string::npos;
  for (size_t k = 0; k < SlotCount(bytes, page); ++k) {
    const size_t r = RecordAt(bytes, page, k);
    if (r <= at && (best == std::string::npos || r > best)) best = r;
  }
  return best;
}

// Zeroes everything of page after its header.
void ZeroRecords(std::string& bytes, size_t page) {
  std::fill(bytes.begin() + long(page * kPageSize + 96), bytes.begin() + long((page + 1) * kPageSize), '\0');
}

// Zeroes the records of page, up to its slot array.
void ZeroRecordArea(std::string& bytes, size_t page) {
  const size_t slots = 2 * size_t(SlotCount(bytes, page));
  std::fill(bytes.begin() + long(page * kPageSize + 96), bytes.begin() + long((page + 1) * kPageSize - slots),
            '\0');
}

// Random bytes over the records and slot arrays of pages 18 and 51.
void RandomPages18And51(std::string& bytes) {
  std::mt19937 rng(30);
  for (size_t page : {18, 51})
    for (size_t i = page * kPageSize + 96; i < (page + 1) * kPageSize; ++i) bytes[i] = char(uint8_t(rng()));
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

// Page 18 holds the rowset rows of most user tables: with its records zeroed, the
// storage of their rows is unknown and their rows cannot be saved.
TEST(SaveLossesTest, TablesWhoseRowStorageIsLostAreSummedUpAndTheSaveIsIncomplete) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  std::string bytes = Northwind();
  ASSERT_FALSE(bytes.empty());
  ZeroRecordArea(bytes, 18);
  auto save = SaveCopy(bytes);
  ASSERT_TRUE(save->sample->ok);

  int64_t saved = 0, notRead = 0;
  for (const auto& [table, rows] : kNorthwindRows) {
    const int64_t recovered = save->Recovered(table);
    ASSERT_GE(recovered, 0) << table;
    saved += recovered;
    const std::string plain = PlainName(table);
    if (save->Logged("Damaged data skipped: table " + plain +
                     ": the storage of its rows could not be read; its rows are not listed or saved")) {
      ++notRead;
      EXPECT_EQ(recovered, 0) << table;
    } else {
      EXPECT_EQ(recovered, rows) << table;
    }
  }
  EXPECT_EQ(saved, 106);
  EXPECT_EQ(notRead, 9);
  // The page's checksum names it as well.
  ExpectIncomplete(*save, "9 table(s) could not be read; 1 page(s) failed their checksum or torn-page check");
}

// Random bytes over the records and slot arrays of pages 18 and 51 fill the cap of
// damage lines while the catalog is read; every table that then loses its rows still
// has its line.
TEST(SaveLossesTest, EveryTableThatLostItsRowsIsNamedDespiteTheCapOfDamageLines) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  std::string bytes = Northwind();
  ASSERT_FALSE(bytes.empty());
  RandomPages18And51(bytes);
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
  // The tables not read: those eight and the empty CustomerCustomerDemo; both pages fail
  // their checksums.
  ExpectIncomplete(*save, "9 table(s) could not be read; 2 page(s) failed their checksum or torn-page check");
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
       "1 column(s) were left out of their table's INSERTs; 1 page(s) failed their checksum or torn-page check"},
      {"a value's end past the page",
       [](std::string& b) {
         const size_t record = RecordHolding(b, "Federal Shipping");
         ASSERT_NE(record, std::string::npos);
         LastValueEndsPastThePage(b, record);
       },
       "Damaged data skipped: dbo.Shippers.Phone: page 1:",
       "1 damaged value(s) were saved as NULL; 1 page(s) failed their checksum or torn-page check; 3 record(s) were "
       "read from pages that failed their check"},
      {"a datetime past 9999",
       [](std::string& b) {
         // Order 10248's OrderDate, 1996-07-04 at midnight (day 35248, no other order's
         // date), becomes day 6459000, in the year 19584.
         const std::string orderDate{'\0', '\0', '\0', '\0', char(0xB0), char(0x89), '\0', '\0'};
         const size_t at = b.find(orderDate);
         ASSERT_NE(at, std::string::npos);
         b.replace(at + 4, 4, std::string{char(0x78), char(0x8E), char(0x62), '\0'});
       },
       "Damaged data skipped: dbo.Orders.OrderDate: page 1:",
       "1 damaged value(s) were saved as NULL; 1 page(s) failed their checksum or torn-page check; 42 record(s) were "
       "read from pages that failed their check"},
      // Text pages of Categories and Employees: 173 holds the second part of one picture,
      // 216 the whole of ten photos and notes.
      // A value of which a piece is lost is not the value: NULL, not the pieces left.
      {"a piece of a large value zeroed", [](std::string& b) { ZeroRecords(b, 173); },
       "Damaged data skipped: dbo.Categories.Picture: large value record 1:173:0: ",
       "1 large value(s) could not be read and were saved as NULL; 1 page(s) failed their checksum or torn-page check"},
      {"large values zeroed", [](std::string& b) { ZeroRecords(b, 216); },
       "Damaged data skipped: dbo.Employees.Photo: large value record 1:216:1: ",
       "10 large value(s) could not be read and were saved as NULL; 1 page(s) failed their checksum or torn-page check"},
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
      {"slot count 0", [](std::string& b) { PutU16(b, 323 * kPageSize + 22, 0); }, "[dbo].[Orders]", 787,
       "1 page(s) could not be read; 43 record(s) that the catalog counts were not found; 1 page(s) failed their "
       "checksum or torn-page check"},
      {"slot count 4000", [](std::string& b) { PutU16(b, 323 * kPageSize + 22, 4000); }, "[dbo].[Orders]", 787,
       "1 page(s) could not be read; 43 record(s) that the catalog counts were not found; 1 page(s) failed their "
       "checksum or torn-page check"},
      {"a data page typed as an index page", [](std::string& b) { b[231 * kPageSize + 1] = 2; }, "[dbo].[Order Details]",
       2155 - 261,
       "1 page(s) could not be read; 261 record(s) that the catalog counts were not found; 1 page(s) failed their "
       "checksum or torn-page check"},
      {"the map zeroed and one of its pages marked free",
       [](std::string& b) {
         ZeroPage(b, 256);
         b[kPageSize + 100 + 231] = 0x20;
       },
       "[dbo].[Order Details]", 2155 - 261,
       "261 record(s) that the catalog counts were not found; 1 page(s) failed their checksum or torn-page check"},
      {"the file cut before the last maps", [](std::string& b) { b.resize(384 * kPageSize); },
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
    EXPECT_NE(save->sample->rep.messages[0].second.find("49 record(s) that the catalog counts were not found"),
              std::string::npos)
        << save->sample->rep.messages[0].second;
  }
}

// A data file cut short loses whatever was stored past the cut, tables the catalog can
// no longer name among them: the verdict itself says where the file ends and how many
// pages its header gives it.
TEST(SaveLossesTest, TheVerdictOfAFileCutShortSaysWhereItEnds) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf");
  struct Case {
    const char* sample;
    size_t pages;  // kept
    const char* verdict;  // how the message begins
  } cases[] = {
      {"northwnd-2000.mdf", 64,
       "The database Recovered_x is incomplete: the data file is cut short at page 1:64 (its header counts 336 "
       "pages); "},
      {"northwnd.mdf", 384,
       "The database Recovered_x is incomplete: the data file is cut short at page 1:384 (its header counts 416 "
       "pages); "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    std::string bytes = fixture::ReadWholeFile(fixture::SamplePath(c.sample));
    bytes.resize(c.pages * kPageSize);
    auto save = SaveDamagedCopy(c.sample, bytes, "Recovered_x");
    ASSERT_TRUE(save->sample->ok);
    EXPECT_EQ(save->EndMessage().rfind(c.verdict, 0), 0u) << save->EndMessage();
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 0);
  }
}

// A boot page so damaged that the user gives the version: its collation id is not the
// database's, and the new database and its character columns take a stand-in. The rows
// are all saved, yet the verdict says the database's own collation was not read.
TEST(SaveLossesTest, TheVerdictOfABootPageAnsweredByTheUserSaysItsCollationWasNotRead) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf");
  const std::pair<const char*, VersionAnswer> cases[] = {{"northwnd.mdf", VersionAnswer::k2008},
                                                         {"northwnd-2000.mdf", VersionAnswer::k2000}};
  for (const auto& [sample, answer] : cases) {
    SCOPED_TRACE(sample);
    std::string bytes = fixture::ReadWholeFile(fixture::SamplePath(sample));
    fixture::ZeroPage(bytes, 9);
    auto save = SaveDamagedCopy(sample, bytes, "Recovered_x", [answer = answer](DatabaseVersion& v) {
      ApplyVersionAnswer(v, answer);
      return true;
    });
    ASSERT_TRUE(save->sample->ok);
    EXPECT_TRUE(save->Logged("Damaged data skipped: page 1:9: not a boot page (page type 0); its version words are "
                             "taken as they are"));
    EXPECT_EQ(save->EndMessage().rfind("The database Recovered_x is incomplete: the database's own collation could "
                                       "not be read (Latin1_General_CI_AS was used); ", 0), 0u)
        << save->EndMessage();
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 0);
    EXPECT_EQ(save->Recovered(std::string(sample) == "northwnd.mdf" ? "[dbo].[Orders]" : "Orders"), 830);
  }
  // A boot page read whole leaves the verdict alone.
  auto healthy = SaveDamagedCopy("northwnd.mdf", fixture::ReadWholeFile(fixture::SamplePath("northwnd.mdf")),
                                 "Recovered_x");
  EXPECT_EQ(healthy->session.m_bSaveSucceeded.load(), 1) << healthy->EndMessage();
}

// A page whose last row was deleted, as the server leaves it: slot count 0, the whole
// record area free, the free-data offset where the records ended. Its rows are gone, not
// lost: no line, and the save succeeds (7.0/2000 pages and an upgraded file's, whose
// catalog counts may lag). Page 148 holds rows of Order Details in both files.
TEST(SaveLossesTest, AnEmptiedPageIsNoDamage) {
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf", "northwnd-2008r2-from2000.mdf");
  const std::pair<const char*, const char*> samples[] = {{"northwnd-2000.mdf", "Order Details"},
                                                         {"northwnd-2008r2-from2000.mdf", "[dbo].[Order Details]"}};
  for (const auto& [sample, table] : samples) {
    SCOPED_TRACE(sample);
    std::string bytes = fixture::ReadWholeFile(fixture::SamplePath(sample));
    const int64_t onPage = SlotCount(bytes, 148);
    ASSERT_GT(onPage, 0);
    ASSERT_GT(U16(bytes, 148 * kPageSize + 30), 96);
    PutU16(bytes, 148 * kPageSize + 22, 0);
    PutU16(bytes, 148 * kPageSize + 28, kPageSize - 96);
    auto save = SaveDamagedCopy(sample, bytes, "Recovered_x");
    ASSERT_TRUE(save->sample->ok);
    EXPECT_EQ(save->Recovered(table), 2155 - onPage);
    EXPECT_EQ(save->LinesStartingWith("Damaged data skipped"), 0u);
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 1) << save->EndMessage();
  }
}

// Leaves the tables' names as the tree build would, for the scan's count.
class TreeNamesReporter : public fixture::RecordingReporter {
 public:
  void ScanComplete() override {
    RecordingReporter::ScanComplete();
    for (auto& t : files->catalog().m_listTables) {
      session->m_arrCountTableNames.push_back(t->m_strTableName);
      session->m_arrCountTableIds.push_back(t->m_nTableId);
    }
  }
  DatabaseFiles* files = nullptr;
  WorkerSession* session = nullptr;
};

// The scan (with its row count) and then the save of every table of a copy of
// northwnd.mdf holding bytes, as the window runs them one after the other: the log.
std::vector<std::string> ScanAndSaveCopy(const std::string& bytes) {
  fixture::TempDir dir;
  const std::string path = dir.File("northwnd.mdf");
  std::ofstream(path, std::ios::binary) << bytes;
  AppState state;
  state.m_strFilePath = path;
  state.m_strOpenFileName = "northwnd.mdf";
  DatabaseFiles::DetectDatabaseVersion(state, path);
  WorkerSession session;
  TreeNamesReporter rep;
  DatabaseFiles files(state, rep);
  rep.files = &files;
  rep.session = &session;
  RunRecoverTask(files, rep, session, DefaultEngineHooks(dir.path()), ScanTask{}, [] { return std::time_t(0); });
  EXPECT_EQ(session.m_arrCountTableNames.size(), kNorthwindRows.size());
  SaveEveryTable(files, rep, session, "Recovered_northwnd", dir.path(),
                 [](const std::string&) { return std::make_unique<RecordingConnection>(); });
  return rep.LogText();
}

// Damage lines logged while a line waits for its end (the scan's catalog line, a
// table's count) never receive that end: each table's count has a line of its own with
// the table's name, and a table whose rows could not be counted says so instead of 0.
TEST(SaveLossesTest, DamageLinesNeverReceiveAnotherLinesEnd) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  const std::string clean = Northwind();
  ASSERT_FALSE(clean.empty());
  struct Case {
    const char* what;
    std::function<void(std::string&)> edit;
  };
  const Case cases[] = {
      // The rowset columns of most tables: the catalog read and each count log lines.
      {"page 18's records zeroed", [](std::string& b) { ZeroRecordArea(b, 18); }},
      {"pages 18 and 51 random", RandomPages18And51},
      {"a data page of Shippers zeroed",
       [](std::string& b) { ZeroRecords(b, RecordHolding(b, "Federal Shipping") / kPageSize); }},
  };
  const std::set<std::string> kCompletedLines = {"Scanning file...Completed",
                                                 "Reading Database Structures...Completed",
                                                 "Connection Establishing....Completed", "Repairing Tables....Completed"};
  const std::regex countLine("(.*)  :  ([0-9]+) Record\\(s\\)|(.*)  :  could not be counted");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = clean;
    c.edit(bytes);
    const std::vector<std::string> log = ScanAndSaveCopy(bytes);
    std::map<std::string, int64_t> counts;
    for (const std::string& line : log) {
      if (line.size() >= 9 && line.compare(line.size() - 9, 9, "Completed") == 0) {
        EXPECT_TRUE(kCompletedLines.count(line)) << "glued: " << line;
      }
      const bool notCounted = line.size() > 20 && line.compare(line.size() - 20, 20, "could not be counted") == 0;
      if (!notCounted && (line.find("Record(s)") == std::string::npos || line.rfind("Record(s) that may", 0) == 0))
        continue;
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, countLine)) << "glued: " << line;
      const std::string name = notCounted ? m[3].str() : m[1].str();
      ASSERT_TRUE(kNorthwindRows.count("[dbo].[" + name.substr(4) + "]")) << "glued: " << line;
      EXPECT_EQ(counts.count(name), 0u) << "counted twice: " << line;
      counts[name] = notCounted ? -1 : std::stoll(m[2].str());
    }
    EXPECT_EQ(counts.size(), kNorthwindRows.size());
    // A table whose pages are lost with its columns' storage says that its rows could
    // not be counted; the others show their rows.
    if (c.what == cases[0].what) {
      for (const auto& [table, rows] : kNorthwindRows) {
        const bool lost = std::count(log.begin(), log.end(),
                                     "Damaged data skipped: table " + PlainName(table) +
                                         ": the storage of its columns and its pages could not be read; its rows are "
                                         "not counted, listed or saved") != 0 ||
                          std::count(log.begin(), log.end(),
                                     "Damaged data skipped: table " + PlainName(table) +
                                         ": the storage of its rows could not be read; its rows are not listed or "
                                         "saved") != 0;
        EXPECT_EQ(counts[PlainName(table)], lost ? -1 : rows) << table;
      }
    }
  }
}

// The first system-table page filed under objects (sysschobjs, object id 34); 0 when none.
size_t ObjectPage(const std::string& b) {
  for (size_t p = 16; p < b.size() / kPageSize; ++p)
    if (uint8_t(b[p * kPageSize + 1]) == 1 && fixture::U32(b, p * kPageSize + 24) == 34) return p;
  return 0;
}

// A byte altered on a page that carries a checksum, where the structure checks see no
// fault: the page is named with what was done with it, once in each part of the log that
// reads it or depends on it; its rows are still saved as they decode, and the save is incomplete with the
// pages that failed and the rows read from them counted.
TEST(SaveLossesTest, PagesThatFailTheirChecksumAreNamedTheirRowsSavedAndTheSaveIncomplete) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  const std::string clean = Northwind();
  ASSERT_FALSE(clean.empty());
  constexpr size_t kNoPage = ~size_t(0);  // the page to alter was not found
  const std::string kRowsSaved = "; its rows are saved as read", kReadAsItIs = "; it is read as it is";
  // A page the scan reads (the catalog's, the boot, file header, PFS and IAM pages) is
  // named by the scan, and again by the save, which depends on it.
  const std::vector<std::pair<std::string, std::string>> kScanAndSave = {{"", kReadAsItIs}, {"", kReadAsItIs}};
  struct Case {
    const char* what;
    // Alters one byte of the copy; returns the page it is on.
    std::function<size_t(std::string&)> edit;
    const char* table;  // a table whose rows are all saved anyway
    int64_t rows;
    const char* summary;
    // The lines that name the page, in order: what comes before its name and after.
    std::vector<std::pair<std::string, std::string>> named;
  };
  const Case cases[] = {
      {"a letter of a shipper's name",
       [](std::string& b) {
         const size_t at = b.find(std::string("S\0p\0e\0e\0d\0y\0", 12));
         b[at] = char(b[at] ^ 0x01);
         return at / kPageSize;
       },
       "[dbo].[Shippers]", 3,
       "1 page(s) failed their checksum or torn-page check; 3 record(s) were read from pages that failed their check",
       {{"Table dbo.Shippers: ", kRowsSaved}}},
      {"the free space of a catalog page",
       [&](std::string& b) {
         const size_t p = ObjectPage(b);
         if (p == 0) return kNoPage;
         const size_t at = p * kPageSize + fixture::U16(b, p * kPageSize + 30) + 16;
         b[at] = char(b[at] ^ 0x20);
         return p;
       },
       "[dbo].[Orders]", 830, "1 page(s) failed their checksum or torn-page check", kScanAndSave},
      {"a byte inside the photos of a text page",
       [](std::string& b) {
         const size_t at = RecordAt(b, 216, 0) + 2000;  // inside its 5,560-byte data record
         b[at] = char(b[at] ^ 0x08);
         return size_t(216);
       },
       "[dbo].[Employees]", 9, "1 page(s) failed their checksum or torn-page check",
       {{"Table dbo.Employees: large-value ", "; its values are saved as read"}}},
      {"the free space of the file header page",
       [](std::string& b) {
         const size_t at = fixture::U16(b, 30) + 16;
         b[at] = char(b[at] ^ 0x04);
         return size_t(0);
       },
       "[dbo].[Orders]", 830, "1 page(s) failed their checksum or torn-page check", kScanAndSave},
      {"the free space of the boot page, past its one record",
       [](std::string& b) {
         const size_t at = 9 * kPageSize + 7000;
         b[at] = char(b[at] ^ 0x01);
         return size_t(9);
       },
       "[dbo].[Orders]", 830, "1 page(s) failed their checksum or torn-page check", kScanAndSave},
      {"the free space the PFS page keeps for pages past the file's end",
       [](std::string& b) {
         const size_t at = kPageSize + 100 + 5000;
         b[at] = char(b[at] ^ 0x01);
         return size_t(1);
       },
       "[dbo].[Orders]", 830, "1 page(s) failed their checksum or torn-page check",
       {{"", kNoPageTakenForFree}, {"", kNoPageTakenForFree}}},
      // IAM pages the catalog follows by their next-page pointers: one of a nonclustered
      // index (page 198, which maps index page 197), which no table read walks, and one
      // of a table (page 127), which the table's read walks too. The PFS page is used by
      // the scan and by the reads of Orders and Order Details. Each is named once in the
      // scan's part of the log and once in the save's, which depends on it.
      {"the log sequence number of an index's IAM page",
       [](std::string& b) {
         b[198 * kPageSize + 44] ^= 0x04;
         return size_t(198);
       },
       "[dbo].[Orders]", 830, "1 page(s) failed their checksum or torn-page check", kScanAndSave},
      {"the log sequence number of a table's IAM page",
       [](std::string& b) {
         b[127 * kPageSize + 44] ^= 0x04;
         return size_t(127);
       },
       "[dbo].[Orders]", 830, "1 page(s) failed their checksum or torn-page check", kScanAndSave},
  };
  for (const Case& c : cases) {
    std::string bytes = clean;
    const size_t page = c.edit(bytes);
    ASSERT_NE(page, kNoPage) << c.what;
    auto save = SaveCopy(bytes);
    ASSERT_TRUE(save->sample->ok) << c.what;
    std::vector<std::string> named;
    for (const std::string& l : save->log)
      if (l.find("fails its checksum") != std::string::npos) named.push_back(l);
    const std::string name = "page 1:" + std::to_string(page) + " fails its checksum";
    std::vector<std::string> expected;
    for (const auto& [before, after] : c.named) expected.push_back(before + name + after);
    EXPECT_EQ(named, expected) << c.what;
    EXPECT_EQ(save->Recovered(c.table), c.rows) << c.what;
    ExpectIncomplete(*save, c.summary);
  }
}

// The PFS page is asked by the scan itself (which catalog pages are old copies, whether
// the file was cut short): one that fails its check is named by the catalog read alone,
// before any table's rows are read, and no page it covers is taken for free.
TEST(SaveLossesTest, APfsPageThatFailsItsCheckIsNamedByTheScanThatTrustsIt) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  std::string bytes = Northwind();
  ASSERT_FALSE(bytes.empty());
  bytes[kPageSize + 100 + 5000] ^= 0x01;  // the byte of a page past the file's end
  auto opened = fixture::OpenSample(fixture::SamplePath("northwnd.mdf"), &bytes);
  ASSERT_TRUE(opened->ok);
  const std::vector<std::string> log = opened->rep.LogText();
  EXPECT_EQ(std::count(log.begin(), log.end(), "page 1:1 fails its checksum" + std::string(kNoPageTakenForFree)), 1);
  EXPECT_EQ(opened->engine->pagesFailingCheck(), 1);
}

// In the window the scan reads the catalog and counts every table's rows before any save,
// and the log may be cleared between saves: each save still names, in its own part of
// the log, every failing page it reads or depends on (the catalog's, which it does not
// read again), so that its verdict's count has its line to see.
TEST(SaveLossesTest, EachSaveNamesTheFailingPagesItReadsOrDependsOn) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  const std::string clean = Northwind();
  ASSERT_FALSE(clean.empty());
  const size_t shipper = clean.find(std::string("S\0p\0e\0e\0d\0y\0", 12)), objects = ObjectPage(clean);
  ASSERT_NE(shipper, std::string::npos);
  ASSERT_NE(objects, 0u);
  struct Case {
    const char* what;
    size_t at;  // the byte altered
    uint8_t bits;
    const char* before;  // the line that names the page: before its name, and after
    const char* after;
  } const cases[] = {
      {"a letter of a shipper's name", shipper, 0x01, "Table dbo.Shippers: ", "; its rows are saved as read"},
      {"the free space of a catalog page", objects * kPageSize + fixture::U16(clean, objects * kPageSize + 30) + 16,
       0x20, "", "; it is read as it is"},
      {"a byte inside the photos of a text page", RecordAt(clean, 216, 0) + 2000, 0x08,
       "Table dbo.Employees: large-value ", "; its values are saved as read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = clean;
    bytes[c.at] = char(uint8_t(bytes[c.at]) ^ c.bits);
    auto sample = fixture::OpenSample(fixture::SamplePath("northwnd.mdf"), &bytes);
    ASSERT_TRUE(sample->ok);
    const std::string line =
        c.before + std::string("page 1:") + std::to_string(c.at / kPageSize) + " fails its checksum" + c.after;
    auto named = [&] {
      const std::vector<std::string> log = sample->rep.LogText();
      return std::count_if(log.begin(), log.end(),
                           [](const std::string& l) { return l.find("fails its checksum") != std::string::npos; });
    };
    for (auto& t : sample->engine->catalog().m_listTables) fixture::ReadRows(*sample->engine, *t, RowReadMode::kCount);
    for (int save = 1; save <= 2; ++save) {
      sample->rep.log.clear();
      sample->rep.messages.clear();
      WorkerSession session;
      fixture::TempDir dir;
      SaveEveryTable(*sample->engine, sample->rep, session, "Recovered_northwnd", dir.path(),
                     [](const std::string&) { return std::make_shared<RecordingConnection>(); });
      EXPECT_EQ(named(), 1) << "save " << save;
      EXPECT_TRUE(sample->rep.LogContains(line)) << "save " << save << ": " << line;
      ASSERT_EQ(sample->rep.messages.size(), 1u) << "save " << save;
      EXPECT_NE(sample->rep.messages[0].second.find("1 page(s) failed their checksum or torn-page check"),
                std::string::npos)
          << sample->rep.messages[0].second;
    }
  }
}

}  // namespace
}  // namespace mq::tasks
