// Saves of copies of the samples whose catalog lost a page of a system table: the page is
// named from the table's allocation map whatever it now holds, and the save is incomplete.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sample_save_run.h"

namespace mq::tasks {
namespace {

TEST(CatalogPagesLostTest, APageOfASystemTableThatHoldsNoneOfItsRowsIsNamedAndCounted) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf", "pubs.mdf", "northwnd-2008r2-from2000.mdf");
  struct Case {
    const char* sample;
    const char* edits;
    std::vector<std::string> lines;  // the damage lines of each part of the log, in order
    const char* summary;  // the verdict's counts, all of them
  } cases[] = {
      // The module texts (system table 60): every view and procedure stood on it.
      {"northwnd.mdf", "zero 128", {"page 1:128 of sysobjvalues could not be read: it holds only zeros"},
       "1 page(s) could not be read; 29 definition(s) could not be read"},
      // Its type made an index page's: no reader takes it, so only its map finds it.
      {"northwnd.mdf",
       "set 128+1=02",
       {"page 1:128 of sysobjvalues could not be read: it fails its own check, and no reader takes rows from a page of "
        "type 2"},
       "1 page(s) could not be read; 29 definition(s) could not be read; 1 page(s) failed their checksum or torn-page "
       "check"},
      // The foreign keys' page (system table 74) given another owner.
      {"northwnd.mdf",
       "set 97+24=FF",
       {"page 1:97 of syssingleobjrefs could not be read: its header names another owner (object id 255, index id 1)"},
       "1 page(s) could not be read; 13 definition(s) could not be read; 1 page(s) failed their checksum or torn-page "
       "check"},
      // The user types (system table 50).
      {"pubs.mdf", "zero 75", {"page 1:75 of sysscalartypes could not be read: it holds only zeros"},
       "1 page(s) could not be read; 3 definition(s) could not be read"},
      // 7.0/2000: a page of the module texts (syscomments), found through its index row's map.
      {"northwnd-2000.mdf", "zero 89", {"page 1:89 of syscomments could not be read: it holds only zeros"},
       "1 page(s) could not be read; 16 definition(s) could not be read"},
      // The first page of the catalog, which the boot page names, holds the rows of the maps
      // themselves (the allocation units; on 7.0/2000 the index rows): lost with them, it is
      // still named.
      {"northwnd.mdf", "zero 16", {"page 1:16 of sysallocunits could not be read: it holds only zeros"},
       "1 page(s) could not be read"},
      {"northwnd-2000.mdf", "zero 24", {"page 1:24 of sysindexes could not be read: it holds only zeros"},
       "1 page(s) could not be read"},
      // The schemas' page swapped with a free page: the page its map reaches holds another's
      // old rows, and the schema rows moved away are an old copy's.
      {"northwnd.mdf", "swap 14,44",
       {"page 1:14 of sysclsobjs could not be read: its header names another owner (object id 10, index id 3)"},
       "1 page(s) could not be read"},
      // The schemas' only page made an index page's: its records are still data records.
      {"northwnd-2008r2-from2000.mdf", "set 330+1=02",
       {"page 1:330 of sysclsobjs could not be read: its header gives page type 2, but its records are data records"},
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
    // Named by the scan, and again by the save, whose verdict counts the page.
    std::vector<std::string> twice = c.lines;
    twice.insert(twice.end(), c.lines.begin(), c.lines.end());
    EXPECT_EQ(damage, twice);
    const std::string verdict = "The database Recovered_x is incomplete: " + std::string(c.summary) + "; see the log.";
    EXPECT_EQ(save->EndMessage().rfind(verdict, 0), 0u)
        << save->EndMessage();
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 0);
  }
}

// A definition the save cannot create, its rows lost or naming what the catalog does not
// hold, is counted in the verdict as rows are; what can still be created is.
TEST(CatalogPagesLostTest, DefinitionsTheSaveCannotCreateAreCounted) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf", "pubs.mdf");
  struct Case {
    const char* sample;
    const char* edits;
    const char* line;  // one of the lines that name what is lost
    const char* summary;
    // When not -1: the damage lines of the save's part, each naming one definition not created.
    int definitionLines = -1;
  } cases[] = {
      // A column row's id cut to 0: the primary key of Categories and the foreign key onto it.
      {"northwnd-2000.mdf", "set 88+1724=0000",
       "Primary key [PK_Categories] of [Categories] not created: a column of it is not in the table",
       "2 definition(s) could not be read; 1 column(s) were left out of their table's INSERTs"},
      // The index-column rows of Employees' keys and indexes.
      {"northwnd.mdf", "zero 80",
       "Damaged data skipped: Index [LastName] of dbo.Employees: its column rows are not in the catalog; it is not "
       "created",
       "1 page(s) could not be read; 3 definition(s) could not be read"},
      // The foreign keys' column rows: every foreign key.
      {"northwnd.mdf", "zero 97",
       "Damaged data skipped: foreign key FK_Employees_Employees: its key columns are not in the catalog",
       "1 page(s) could not be read; 13 definition(s) could not be read"},
      // 7.0/2000: the foreign keys' reference rows.
      {"northwnd-2000.mdf", "zero 79", "Damaged data skipped: page 1:79 of sysreferences could not be read: it holds only zeros",
       "1 page(s) could not be read; 13 definition(s) could not be read"},
      // The index rows: the keys named by their object rows, the other indexes by their
      // rowset rows.
      // The index rows: the keys named by their object rows, the other indexes by their
      // rowset rows, each definition on one line (13 keys and 26 indexes).
      {"northwnd.mdf", "zero 55",
       "Damaged data skipped: Index 8 of the 8 of dbo.Orders beside its keys named (its rowsets name index ids 1, 2, "
       "3, 4, 5, 6, 7, 8, 9): its rowset row names it, yet no index row of its table holds it; it is not created",
       "1 page(s) could not be read; 39 definition(s) could not be read", 39},
      // An index whose status bits were all set names itself the primary key, which the
      // table's key object row names another: the index is named, the key still created.
      {"northwnd-2008r2-from2000.mdf", "set 405+2104=ffffffff",
       "Damaged data skipped: Index [OrderID] of dbo.Order Details: its status (255) marks a primary key, yet the "
       "table's primary-key object row names [PK_Order_Details]; it is not created",
       "1 definition(s) could not be read", 1},
      // The type byte of the clustered primary key's index row zeroed.
      {"northwnd-2008r2-from2000.mdf", "set 382+117=00",
       "Damaged data skipped: Primary key [PK_Employees] of dbo.Employees: its index id (1) is the clustered index's, "
       "yet its type (0) is not clustered; it is not created",
       "1 definition(s) could not be read", 1},
      // The key ordinal of a key's only index-column row zeroed; its partition ordinal, and
      // an index's, set past the one column a partition function takes.
      {"northwnd-2008r2-from2000.mdf", "set 377+120=00",
       "Damaged data skipped: Primary key [PK_Employees] of dbo.Employees: none of its index-column rows gives a key "
       "ordinal; it is not created",
       "1 definition(s) could not be read", 1},
      {"northwnd-2008r2-from2000.mdf", "set 377+121=ff",
       "Damaged data skipped: Primary key [PK_Employees] of dbo.Employees: its index-column row of column id 1 gives "
       "the partition ordinal 255, yet an index is partitioned by one column at most; it is not created",
       "1 definition(s) could not be read", 1},
      {"northwnd-2008r2-from2000.mdf", "xor 384+3224=02",
       "Damaged data skipped: Index [ShipPostalCode] of dbo.Orders: its index-column row of column id 13 gives the "
       "partition ordinal 2, yet an index is partitioned by one column at most; it is not created",
       "1 definition(s) could not be read", 1},
      // An object row's type code turned into none an object has: a foreign key (its
      // reference row not named again), a CHECK constraint, a view (its column rows not
      // named again); upgraded 2008: a foreign key.
      {"northwnd-2000.mdf", "set 8+2736=4720",
       "Damaged data skipped: object row in page 8 slot 33: object row of an unknown type (object id 229575856); the "
       "object it names is not created",
       "1 definition(s) could not be read", 1},
      {"northwnd-2000.mdf", "set 8+3988=0000",
       "Damaged data skipped: object row in page 8 slot 47: object row of an unknown type (object id 453576654); the "
       "object it names is not created",
       "1 definition(s) could not be read", 1},
      {"northwnd-2000.mdf", "set 8+4356=5720",
       "Damaged data skipped: object row in page 8 slot 51: object row of an unknown type (object id 517576882); the "
       "object it names is not created",
       "1 definition(s) could not be read", 1},
      {"northwnd-2008r2-from2000.mdf", "set 372+325=0000",
       "Damaged data skipped: object row in page 372 slot 2: object row of an unknown type (object id 1077578877); "
       "the object it names is not created",
       "1 definition(s) could not be read", 1},
      // 7.0/2000: a key column entry's column id zeroed (an index of Orders, of Employees).
      {"northwnd-2000.mdf", "set 84+5304=0000",
       "Damaged data skipped: index row in page 84 slot 13 (index id 4 of Orders, named EmployeeID): its key entry 1 "
       "(column 0) is a key column, yet column id 0 is no column's; the index is not created",
       "1 definition(s) could not be read", 1},
      {"northwnd-2000.mdf", "set 87+1216=0000",
       "Damaged data skipped: index row in page 87 slot 21 (index id 2 of Employees, named LastName): its key entry 1 "
       "(column 0) is a key column, yet column id 0 is no column's; the index is not created",
       "1 definition(s) could not be read", 1},
      // 7.0/2000: an index's status made 1, which no index, key or statistics has.
      {"northwnd-2000.mdf", "set 87+4364=01000000",
       "Damaged data skipped: index row in page 87 slot 6 (index id 5 of Order Details, named ProductsOrder_Details): "
       "its status (1) is none an index, a key or statistics has; the index is not created",
       "1 definition(s) could not be read", 1},
      // 7.0/2000: a text row's status made one whose text cannot be read (a view's, a
      // procedure's): the module is named with it.
      {"northwnd-2000.mdf", "set 93+3920=0300",
       "Damaged data skipped: View Category Sales for 1997: definition-text row in page 93 slot 8: its status (3) is "
       "none whose text can be read; it is not created",
       "1 definition(s) could not be read"},
      {"northwnd-2000.mdf", "set 94+1136=ffff",
       "Damaged data skipped: Stored procedure Ten Most Expensive Products: definition-text row in page 94 slot 3: its "
       "status (65535) is none whose text can be read; it is not created",
       "1 definition(s) could not be read"},
      // 7.0/2000: the reference rows lost: each foreign key named, as the 2005 path does.
      {"northwnd-2000.mdf", "zero 79",
       "Damaged data skipped: foreign key FK_Employees_Employees: its key columns are not in the catalog",
       "1 page(s) could not be read; 13 definition(s) could not be read"},
      // 7.0/2000: a built-in type's row given a user type's id: no sp_addtype of it.
      {"northwnd-2000.mdf", "set 28+102=ffff",
       "Damaged data skipped: type row in page 28 slot 0 (named bigint): its type id (65535) is a user type's, yet no "
       "built-in type's row holds its system type id (127); it is not created",
       "1 definition(s) could not be read", 1},
      // 7.0/2000: a key entry's flags past the three an entry has.
      {"northwnd-2000.mdf", "set 87+6010=ffff",
       "Damaged data skipped: index row in page 87 slot 13 (index id 2 of Region, named PK_Region): its key entry 2 "
       "(column 0) has flags 65535, which no entry of an index has (0 or 4 a key column, 1 to 7 the row locator); the "
       "primary key is not created",
       "1 definition(s) could not be read"},
      // A key column marked the row locator's, on a heap and on a clustered table.
      {"northwnd-2000.mdf", "xor 87+5530=01",
       "Damaged data skipped: index row in page 87 slot 8 (index id 2 of CustomerCustomerDemo, named "
       "PK_CustomerCustomerDemo): its row locator holds 2 entries; on a heap the row locator is the one entry of a row "
       "id; the primary key is not created",
       "1 definition(s) could not be read"},
      {"northwnd-2000.mdf", "xor 84+4932=02",
       "Damaged data skipped: index row in page 84 slot 11 (index id 2 of Orders, named CustomerID): its row locator "
       "(column 3) is not its table's clustered key (column 1); the index is not created",
       "1 definition(s) could not be read"},
      // The user types: three, each counted once however many columns name it.
      {"pubs.mdf", "zero 75",
       "Damaged data skipped: the user type (id 257) of column [au_id] of table [dbo].[authors] could not be read; the "
       "column is declared by its base type",
       "1 page(s) could not be read; 3 definition(s) could not be read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + ": " + c.edits);
    const auto edits = fixture::ParseEdits(c.edits);
    ASSERT_TRUE(edits);
    // The scan composes the foreign keys and reads the indexes: the save follows one.
    const std::string path = fixture::SamplePath(c.sample);
    fixture::TempDir data;
    const fixture::FileSave save =
        fixture::SaveFileInMemory(path, fixture::ApplyEdits(fixture::ReadWholeFile(path), *edits), data.path());
    ASSERT_TRUE(save.scanned);
    // The save's own part of the log names what its verdict counts, each once.
    const auto start = std::find_if(save.log.begin(), save.log.end(), [](const std::string& l) {
      return l.rfind("Repair process started on ", 0) == 0;
    });
    ASSERT_NE(start, save.log.end());
    EXPECT_EQ(std::count(start, save.log.end(), c.line), 1) << c.line;
    if (c.definitionLines >= 0) {
      const std::string ending = "is not created";
      EXPECT_EQ(std::count_if(start, save.log.end(),
                              [&](const std::string& l) {
                                return l.rfind("Damaged data skipped: ", 0) == 0 && l.size() >= ending.size() &&
                                       l.compare(l.size() - ending.size(), ending.size(), ending) == 0;
                              }),
                c.definitionLines);
    }
    const std::string stem = std::string(c.sample).substr(0, std::string(c.sample).size() - 4);
    const std::string verdict = "The database Recovered_" + stem + " is incomplete: " + c.summary + "; see the log.";
    EXPECT_NE(std::find(save.log.begin(), save.log.end(), verdict), save.log.end()) << verdict;
    EXPECT_FALSE(save.succeeded);
  }
}

}  // namespace
}  // namespace mq::tasks
