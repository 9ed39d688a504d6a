// Saves of copies of the samples whose catalog lost what finds or decodes a table's
// rows (the storage of its rows, its columns, their names and types, the pointer to its
// allocation map, the end of the file), made here from the samples: each such table or
// column is named and counted, the save is incomplete, and no statement without a
// column, a name or a type is sent. A lost pointer to an allocation map loses no row:
// the table's pages are found by their headers. Old copies of catalog pages that the
// PFS marks free raise no alarm and feed no definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tasks/recover_tasks.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sample_save_run.h"

namespace mq::tasks {
namespace {

using fixture::PutU16;
using fixture::PutU32;
using fixture::RecordAt;
using fixture::SlotCount;
using fixture::U32;
using fixture::ZeroPage;

const char* const kNorthwind2008[] = {"Categories", "CustomerCustomerDemo", "CustomerDemographics", "Customers",
                                      "Employees", "EmployeeTerritories", "Order Details", "Orders",
                                      "Products", "Region", "Shippers", "Suppliers", "Territories"};

std::string StorageLost(const std::string& table) {
  return "Damaged data skipped: table " + table +
         ": the storage of its rows could not be read; its rows are not listed or saved";
}
std::string ColumnsLost(const std::string& table) {
  return "Damaged data skipped: table " + table +
         ": none of its columns could be read; its rows are counted, not listed or saved";
}

struct Case {
  const char* what;
  const char* sample;
  std::function<void(std::string&)> damage;
  std::vector<std::string> lines;      // each logged (at least once)
  std::vector<std::string> summaries;  // each an entry of the summary at the end; none: the save succeeds
  std::vector<std::pair<std::string, int64_t>> recovered = {};  // rows each table ("[dbo].[T]") saved
  std::vector<std::string> unsent = {};  // texts no statement holds
};

// Sets bytes first..last of a page (file offsets page x 8192 + first ..) to value.
std::function<void(std::string&)> FillBytes(size_t page, size_t first, size_t last, char value) {
  return [=](std::string& b) { std::fill_n(b.begin() + long(page * kPageSize + first), last - first + 1, value); };
}
std::function<void(std::string&)> ZeroBytes(size_t page, size_t first, size_t last) {
  return FillBytes(page, first, last, '\0');
}

// Every table whose rows the catalog cannot find or decode is named in the log and
// counted among the tables not read: the save is incomplete.
TEST(SaveCatalogLossesTest, TablesWhoseStorageOrColumnsAreLostAreNamedAndCounted) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf", "northwnd-2008r2-from2000.mdf", "bltoolkit-2005.mdf",
                     "pubs.mdf", "halloween-2012.mdf");
  std::vector<std::string> everyStorage;
  for (const char* t : kNorthwind2008) everyStorage.push_back(StorageLost(std::string("dbo.") + t));
  const Case cases[] = {
      // Page 130 holds the allocation-unit rows of every user table.
      {"2008: allocation units lost", "northwnd.mdf", [](std::string& b) { ZeroPage(b, 130); }, everyStorage,
       {"13 table(s) could not be read"}},
      // Page 84 holds the index rows of Orders and Products: no heap or clustered index.
      {"2000: index rows lost", "northwnd-2000.mdf", [](std::string& b) { ZeroPage(b, 84); },
       {StorageLost("Orders"), StorageLost("Products")}, {"2 table(s) could not be read"}},
      // Page 42 holds the column rows of Order Details, Orders and Products, and ten of
      // the twelve of Suppliers.
      {"2008: column rows lost", "northwnd.mdf", [](std::string& b) { ZeroPage(b, 42); },
       {ColumnsLost("dbo.Order Details"), ColumnsLost("dbo.Orders"), ColumnsLost("dbo.Products"),
        "Damaged data skipped: table dbo.Suppliers: 10 column(s) its rows hold could not be read; they are left out"},
       {"3 table(s) could not be read", "10 column(s) were left out of their table's INSERTs"}},
      // The same page of column rows whole, its slot array rejected: no slot (slot count
      // 0), or more slots than the page holds. Upgraded file: page 412 holds 7 of the
      // column rows of Employees.
      {"2008: slot count 0 on a page of column rows", "northwnd.mdf",
       [](std::string& b) { PutU16(b, 42 * kPageSize + 22, 0); },
       {ColumnsLost("dbo.Order Details"), ColumnsLost("dbo.Orders"), ColumnsLost("dbo.Products"),
        "Damaged data skipped: table dbo.Suppliers: 10 column(s) its rows hold could not be read; they are left out"},
       {"3 table(s) could not be read", "10 column(s) were left out of their table's INSERTs"}},
      {"2008: slot count 4000 on a page of column rows", "northwnd.mdf",
       [](std::string& b) { PutU16(b, 41 * kPageSize + 22, 4000); },
       {ColumnsLost("dbo.Categories"),
        "Damaged data skipped: table dbo.Suppliers: 2 column(s) its rows hold could not be read; they are left out"},
       {"3 table(s) could not be read", "2 column(s) were left out of their table's INSERTs"}},
      {"upgraded: slot count 0 on a page of column rows", "northwnd-2008r2-from2000.mdf",
       [](std::string& b) { PutU16(b, 412 * kPageSize + 22, 0); },
       {"Damaged data skipped: table dbo.Employees: 7 column(s) its rows hold could not be read; they are left out"},
       {"7 column(s) were left out of their table's INSERTs"}},
      // The index and column rows lie past the end of the file; the page free space map
      // marks the pages from 64 on allocated.
      {"2000: file cut at page 64", "northwnd-2000.mdf", [](std::string& b) { b.resize(64 * kPageSize); },
       {"Damaged data skipped: the data file is cut short at page 1:64: the page free space map marks 225 page(s) "
        "from there allocated",
        StorageLost("Orders"), StorageLost("Order Details"), StorageLost("EmployeeTerritories")},
       {"8 table(s) could not be read"}},
      // A flipped bit in the type code of Categories' object row (2000: page 308 slot 6
      // at 568, the code at 8; upgraded 2008: page 372 slot 15 at 746, the code at 17):
      // no object of any kind, so its rows are a lost table's.
      {"2000: object row of an unknown type", "northwnd-2000.mdf",
       [](std::string& b) { b[308 * kPageSize + 568 + 9] ^= 0x04; },
       {"Damaged data skipped: object row in page 308 slot 6: object row of an unknown type (object id "
        "2041058307); the object it names is not created",
        "Damaged data skipped: the object row of table id 2041058307 could not be read; its 8 row(s) (the "
        "catalog's count) are not listed or saved"},
       {"1 table(s) could not be read"}},
      {"upgraded 2008: object row of an unknown type", "northwnd-2008r2-from2000.mdf",
       [](std::string& b) { b[372 * kPageSize + 746 + 18] ^= 0x04; },
       {"Damaged data skipped: object row in page 372 slot 15: object row of an unknown type (object id "
        "2041058307); the object it names is not created",
        "Damaged data skipped: the object row of table id 2041058307 could not be read; its 8 row(s) (the "
        "catalog's count) are not listed or saved"},
       {"1 table(s) could not be read"}},
      // A bit flipped in the count of variable-length values of Orders' object row (2000:
      // page 8 slot 20 at 1616; upgraded 2008: page 404 slot 3 at 252): 3 values, not the
      // name alone, so the name would be read two characters late ("ders").
      {"2000: object row counting more values than its name", "northwnd-2000.mdf",
       [](std::string& b) { b[8 * kPageSize + 1662] ^= 0x02; },
       {"Damaged data skipped: object row in page 8 slot 20: the object row of id 21575115 counts 3 variable-length "
        "values, not its name alone",
        "Damaged data skipped: the object row of table id 21575115 could not be read; its 830 row(s) (the "
        "catalog's count) are not listed or saved"},
       {"1 table(s) could not be read"},
       {},
       {"[ders]"}},
      {"upgraded 2008: object row counting more values than its name", "northwnd-2008r2-from2000.mdf",
       [](std::string& b) { b[404 * kPageSize + 298] ^= 0x02; },
       {"Damaged data skipped: object row in page 404 slot 3: the object row of id 21575115 counts 3 "
        "variable-length values, not its name alone",
        "Damaged data skipped: the object row of table id 21575115 could not be read; its 830 row(s) (the "
        "catalog's count) are not listed or saved"},
       {"1 table(s) could not be read"},
       {},
       {"[ders]"}},
      // The first-IAM pointer of a storage row zeroed (2000: Orders' index row; 2005:
      // dbo.Person's allocation-unit row): the map is damaged, every row is still found.
      {"2000: first IAM pointer zeroed", "northwnd-2000.mdf", ZeroBytes(84, 4692, 4695),
       {"Damaged data skipped: the allocation map of Orders is damaged: the catalog names no first page of it"},
       {},
       {{"Orders", 830}}},
      {"2005: first IAM pointer zeroed", "bltoolkit-2005.mdf", ZeroBytes(20, 6632, 6635),
       {"Damaged data skipped: the allocation map of dbo.Person is damaged: the catalog names no first page of it",
        "page 1:20 fails its checksum; it is read as it is"},
       {"1 page(s) failed their checksum or torn-page check"},
       {{"[dbo].[Person]", 2}}},
      // The file id of a first-IAM pointer flipped to a file the database does not hold
      // (2000: Orders' index row; upgraded 2008: dbo.Orders' allocation-unit row): the map
      // is damaged, every row is still found.
      {"2000: first IAM pointer into no data file", "northwnd-2000.mdf",
       [](std::string& b) { b[84 * kPageSize + 4696] ^= 0x02; },
       {"Damaged data skipped: the allocation map of Orders could not be read: page 3:204: no data file has id 3"},
       {},
       {{"Orders", 830}}},
      {"upgraded 2008: first IAM pointer into no data file", "northwnd-2008r2-from2000.mdf",
       [](std::string& b) { b[16 * kPageSize + 3604] ^= 0x02; },
       {"Damaged data skipped: the allocation map of dbo.Orders could not be read: page 3:204: no data file has id 3"},
       {},
       {{"[dbo].[Orders]", 830}}},
      // An allocation-unit row whose id is another unit's (2008: dbo.Employees' row, page
      // 130 slot 54, its id's low bit flipped; upgraded 2008: dbo.Orders' row, page 16 slot
      // 50, given dbo.Shippers' id): its map names the unit no other row names, which is
      // taken. No page of the other unit is read as the table's.
      {"2008: allocation unit id altered into another unit's", "northwnd.mdf",
       [](std::string& b) { b[130 * kPageSize + 4260] ^= 0x01; },
       {"Damaged data skipped: allocation-unit row in page 130 slot 54: its allocation unit id (72057594039762944) "
        "is another unit's; the unit its allocation map names (72057594039828480) is taken"},
       {"1 page(s) failed their checksum or torn-page check"},
       {{"[dbo].[Employees]", 9}}},
      {"upgraded 2008: allocation unit id set to another unit's", "northwnd-2008r2-from2000.mdf",
       [](std::string& b) { PutU32(b, 16 * kPageSize + 3567, 2105058535); },
       {"Damaged data skipped: allocation-unit row in page 16 slot 50: its allocation unit id (419432092860416) is "
        "another unit's; the unit its allocation map names (282888923447296) is taken"},
       {},
       {{"[dbo].[Orders]", 830}, {"[dbo].[Shippers]", 3}}},
      // The same row's first-IAM pointer set to the map of dbo.Shippers (page 288): the map
      // is damaged, and the pages of dbo.Orders are found by their headers.
      {"upgraded 2008: first IAM pointer at another unit's map", "northwnd-2008r2-from2000.mdf",
       [](std::string& b) { PutU32(b, 16 * kPageSize + 3600, 288); },
       {"Damaged data skipped: the allocation map of dbo.Orders is damaged at page 1:288"},
       {},
       {{"[dbo].[Orders]", 830}, {"[dbo].[Shippers]", 3}}},
      // Two allocation-unit rows naming one owner, a table's rowset left with none. pubs:
      // dbo.titleauthor's row (page 130 slot 57), its owner's low bit flipped into
      // dbo.stores' rowset: its records hold 4 columns, as the rowset no unit names lists,
      // not 6, so it is taken as that rowset's. northwnd: dbo.EmployeeTerritories' row
      // (page 130 slot 96) given dbo.Region's rowset, the two rowsets of 2 columns alike:
      // neither table is read, and both are named.
      {"2008: two allocation units of one rowset", "pubs.mdf", [](std::string& b) { b[130 * kPageSize + 5424] ^= 0x01; },
       {"Damaged data skipped: the allocation-unit row in page 130 slot 57 and the allocation-unit row in page 130 "
        "slot 58 name one rowset (id 72057594039042048) as their owner",
        "Damaged data skipped: allocation-unit row in page 130 slot 57: its records hold 4 columns, as the rowset "
        "72057594038976512 that no allocation unit names lists, not 6 as the rowset it names; it is taken as that "
        "rowset's"},
       {"1 page(s) failed their checksum or torn-page check"},
       {{"[dbo].[titleauthor]", 25}, {"[dbo].[stores]", 6}}},
      {"2008: two allocation units of one rowset, of rowsets alike", "northwnd.mdf",
       [](std::string& b) { b[130 * kPageSize + 7503] ^= 0x02; },
       {"Damaged data skipped: the allocation-unit row in page 130 slot 94 and the allocation-unit row in page 130 "
        "slot 96 name one rowset (id 72057594041139200) as their owner",
        StorageLost("dbo.Region"), StorageLost("dbo.EmployeeTerritories")},
       {"2 table(s) could not be read"}},
      // Two rowset rows naming one rowset id, the damaged one told by the rowset's columns,
      // which are not its table's: halloween's dbo.InvoiceData (page 292 slot 0, its id's
      // low bit flipped into dbo.Customers' id); bltoolkit's dbo.Person (page 17 slot 78,
      // the low 32 bits of its id zeroed into another table's) and dbo.Doctor (page 17
      // slot 79, the high 16 bits zeroed into a system table's). The table takes the
      // rowset no rowset row names whose columns are its own: no row is lost or foreign.
      {"2012: rowset id altered into another table's", "halloween-2012.mdf",
       [](std::string& b) { b[292 * kPageSize + 102] ^= 0x01; },
       {"Damaged data skipped: rowset row in page 292 slot 0 (dbo.InvoiceData): its rowset id (72057594039304192) "
        "is also named by the rowset row of object id 933578364, and the rowset's columns are not the table's; the "
        "rowset 72057594039238656, which no rowset row names and whose columns are the table's, is taken"},
       {"1 page(s) failed their checksum or torn-page check"},
       {{"[dbo].[InvoiceData]", 1}, {"[dbo].[Customers]", 137}}},
      {"2005: rowset id zeroed into another table's", "bltoolkit-2005.mdf", ZeroBytes(17, 4050, 4053),
       {"Damaged data skipped: rowset row in page 17 slot 78 (dbo.Person): its rowset id (72057594037927936) is "
        "also named by the rowset row of object id 1993058136, and the rowset's columns are not the table's; the "
        "rowset 72057594038321152, which no rowset row names and whose columns are the table's, is taken"},
       {"1 page(s) failed their checksum or torn-page check"},
       {{"[dbo].[Person]", 2}}},
      {"2005: rowset id zeroed into a system table's", "bltoolkit-2005.mdf", ZeroBytes(17, 4096, 4097),
       {"Damaged data skipped: rowset row in page 17 slot 79 (dbo.Doctor): its rowset id (458752) is also named by "
        "the rowset row of object id 7, and the rowset's columns are not the table's; the rowset "
        "72057594038386688, which no rowset row names and whose columns are the table's, is taken"},
       {"1 page(s) failed their checksum or torn-page check"},
       {{"[dbo].[Doctor]", 1}}},
      // Two tables of the same column ids (dbo.Region, dbo.EmployeeTerritories: page 380
      // slot 3, a bit of its id flipped into dbo.Region's): which of them holds the rowset
      // is not known, so neither is read, and both are named.
      {"2008: rowset id altered into that of a table of the same columns", "northwnd.mdf",
       [](std::string& b) { b[380 * kPageSize + 288] ^= 0x02; },
       {"Damaged data skipped: the rowset row in page 380 slot 1 (object id 1013578649, index id 0) and the rowset "
        "row in page 380 slot 3 (object id 1045578763, index id 0) name one rowset (id 72057594041139200)",
        StorageLost("dbo.Region"), StorageLost("dbo.EmployeeTerritories")},
       {"2 table(s) could not be read"}},
      // Orders.Freight's column row (page 42 slot 17): its owner id zeroed, or its type id.
      {"2008: column row of no owner", "northwnd.mdf", ZeroBytes(42, 1294, 1297),
       {"Damaged data skipped: column row in page 42 slot 17 (column 8 of dbo.Orders, by the rows beside it): its "
        "owner (object id 0) is no object of the catalog",
        "Damaged data skipped: table dbo.Orders: 1 column(s) its rows hold could not be read; they are left out"},
       {"1 column(s) were left out of their table's INSERTs"},
       {{"[dbo].[Orders]", 830}},
       {"[Freight]"}},
      // 2000: the owner id of Orders.Freight's column row (page 85 slot 10) zeroed; the
      // rows beside it are Orders', whose key orders the rows.
      {"2000: column row of no owner", "northwnd-2000.mdf", ZeroBytes(85, 1272, 1275),
       {"Damaged data skipped: column row in page 85 slot 10 (column 8 of Orders, by the rows beside it): its owner "
        "(object id 0) is no object of the catalog",
        "Damaged data skipped: table Orders: 1 column(s) its rows hold could not be read; they are left out"},
       {"1 column(s) were left out of their table's INSERTs"},
       {{"Orders", 830}},
       {"[Freight]"}},
      {"2008: column row of no type", "northwnd.mdf", ZeroBytes(42, 1304, 1304),
       {"Damaged data skipped: column row in page 42 slot 17 (column 8 of dbo.Orders): its type (id 0) and length "
        "(8) do not hold together",
        "Damaged data skipped: table dbo.Orders: 1 column(s) its rows hold could not be read; they are left out"},
       {"1 column(s) were left out of their table's INSERTs"},
       {{"[dbo].[Orders]", 830}},
       {"[Freight]"}},
      // The length a column row keeps beside its stored length, which the type texts use,
      // zeroed: upgraded 2008, Employees.PhotoPath (page 357 slot 10 at 768, an
      // nvarchar(255)); a bit of it flipped: 2005, dbo.DataTypeTest.Xml_ (page 114 slot 109
      // at 7451, an xml column, whose length is 8000). Never declared as nvarchar(0).
      {"upgraded 2008: column row whose two lengths differ", "northwnd-2008r2-from2000.mdf", ZeroBytes(357, 799, 800),
       {"Damaged data skipped: column row in page 357 slot 10 (column 18 of dbo.Employees): its lengths (510 and 0) do "
        "not hold together",
        "Damaged data skipped: table dbo.Employees: 1 column(s) its rows hold could not be read; they are left out"},
       {"1 column(s) were left out of their table's INSERTs"},
       {{"[dbo].[Employees]", 9}},
       {"[PhotoPath]", "nvarchar(0)"}},
      {"2005: (max) column row of another length than 8000", "bltoolkit-2005.mdf",
       [](std::string& b) { b[114 * kPageSize + 7451 + 32] ^= 0x01; },
       {"Damaged data skipped: column row in page 114 slot 109 (column 22 of dbo.DataTypeTest): its lengths (65535 "
        "and 7744) do not hold together",
        "Damaged data skipped: table dbo.DataTypeTest: 1 column(s) its rows hold could not be read; they are left out"},
       {"1 column(s) were left out of their table's INSERTs", "1 page(s) failed their checksum or torn-page check"},
       {{"[dbo].[DataTypeTest]", 2}},
       {"[Xml_]"}},
      // The collation id of a character column zeroed, which no such column holds:
      // upgraded 2008, Employees.PhotoPath (page 357 slot 10 at 768, the id at 23); 2000,
      // Orders.ShipName (page 85 slot 11 at 1340, the id at 38). The column takes the
      // database's default collation, named, rather than one the file does not give it
      // (the 7.0/2000 statements declare the collation of char and text columns alone).
      {"upgraded 2008: character column row of collation 0", "northwnd-2008r2-from2000.mdf", ZeroBytes(357, 791, 794),
       {"Damaged data skipped: column row in page 357 slot 10 (column 18 of dbo.Employees): its collation id is 0, "
        "which no character column has; the column takes the database's default collation "
        "(SQL_Latin1_General_CP1_CI_AS) for its declaration and its values"},
       {"1 definition(s) could not be read"},
       {{"[dbo].[Employees]", 9}},
       {"Latin1_General_CI_AS"}},
      {"2000: character column row of collation 0", "northwnd-2000.mdf", ZeroBytes(85, 1378, 1381),
       {"Damaged data skipped: column row in page 85 slot 11 (column 9 of Orders): its collation id is 0, which no "
        "character column has; the column takes the database's default collation (SQL_Latin1_General_CP1_CI_AS) "
        "for its declaration and its values"},
       {"1 definition(s) could not be read"},
       {{"Orders", 830}}},
      // All ones: binary with every comparison option, which no collation is (Employees.City,
      // page 357 slot 1, the id at 186). The column's values are read as the database's.
      {"upgraded 2008: character column row of a collation no collation is", "northwnd-2008r2-from2000.mdf",
       FillBytes(357, 186, 189, '\xFF'),
       {"Damaged data skipped: column row in page 357 slot 1 (column 9 of dbo.Employees): its collation id "
        "(4294967295) is a binary one with comparison options, which no collation is; the column takes the "
        "database's default collation (SQL_Latin1_General_CP1_CI_AS) for its declaration and its values"},
       {"1 definition(s) could not be read"},
       {{"[dbo].[Employees]", 9}},
       {"Latin1_General_CI_AS"}},
      // A column's default id all ones (Products.UnitPrice, page 42 slot 29): its DEFAULT
      // constraint is named, not dropped in silence.
      {"2008: a column's default id that names no object", "northwnd.mdf", FillBytes(42, 2226, 2229, '\xFF'),
       {"Damaged data skipped: column row in page 42 slot 29 (column 6 of dbo.Products, named UnitPrice): its "
        "default id (-1) names no object of the catalog; its default is not created"},
       {"1 definition(s) could not be read", "1 page(s) failed their checksum or torn-page check"},
       {{"[dbo].[Products]", 77}}},
      // 7.0/2000 index rows: the object id of CustomerDemographics' primary key zeroed (page
      // 87 slot 10), the name of Orders' index CustomerID lost with its row's variable part
      // (page 84 slot 11). Neither key nor index is left out in silence.
      {"2000: a primary key's row that names no object", "northwnd-2000.mdf", ZeroBytes(87, 5632, 5635),
       {"Damaged data skipped: index row in page 87 slot 10 (index id 2 of CustomerDemographics, by the rows beside "
        "it, named PK_CustomerDemographics): its object id (0) names no object of the catalog; the primary key is "
        "not created"},
       {"1 definition(s) could not be read"}},
      {"2000: an index row without its variable part", "northwnd-2000.mdf", ZeroBytes(84, 4788, 4788),
       {"Damaged data skipped: index row in page 84 slot 11 (index id 2 of Orders): it holds no name; the index is "
        "not created"},
       {"1 definition(s) could not be read"},
       {{"Orders", 830}}},
      // A count of variable-length fields zeroed: the name of Categories' object row
      // (page 116 slot 46), of EmployeeTerritories.TerritoryID's column row (page 43 slot 52).
      {"2008: object row without a name", "northwnd.mdf", ZeroBytes(116, 3562, 3563),
       {"Damaged data skipped: object row in page 116 slot 46: the object row of id 21575115 has no name",
        "Damaged data skipped: the object row of table id 21575115 could not be read; its 8 row(s) (the "
        "catalog's count) are not listed or saved"},
       {"1 table(s) could not be read"}},
      {"2008: column row without a name", "northwnd.mdf", ZeroBytes(43, 3988, 4003),
       {"Damaged data skipped: column row in page 43 slot 52 (column 2 of dbo.EmployeeTerritories): the column has "
        "no name",
        "Damaged data skipped: table dbo.EmployeeTerritories: 1 column(s) its rows hold could not be read; they are "
        "left out"},
       {"1 column(s) were left out of their table's INSERTs"},
       {{"[dbo].[EmployeeTerritories]", 49}}},
      // A column row whose layout does not hold together: Categories.CategoryID's fixed
      // end flipped (page 41 slot 97), the count of variable-length values of
      // Shippers.ShipperID's (page 41 slot 112), the end of the name of Orders.OrderID's
      // (2000: page 85 slot 3).
      {"2008: column row whose fixed part ends elsewhere", "northwnd.mdf",
       [](std::string& b) { b[41 * kPageSize + 6449] ^= 0x01; },
       {"Damaged data skipped: column row in page 41 slot 97 (column 1 of dbo.Categories): its fixed part ends at "
        "byte 44, not at 45",
        "Damaged data skipped: table dbo.Categories: 1 column(s) its rows hold could not be read; they are left out"},
       {"1 column(s) were left out of their table's INSERTs"},
       {{"[dbo].[Categories]", 8}}},
      {"2008: column row counting more variable-length values", "northwnd.mdf",
       [](std::string& b) { b[41 * kPageSize + 7558] ^= 0x01; },
       {"Damaged data skipped: column row in page 41 slot 112 (column 1 of dbo.Shippers): it counts 3 "
        "variable-length values",
        "Damaged data skipped: table dbo.Shippers: 1 column(s) its rows hold could not be read; they are left out",
        // The key onto it and the foreign key that references it go with it.
        "Primary key [PK_Shippers] of [dbo].[Shippers] not created: a column of it is not in the table",
        "Damaged data skipped: foreign key FK_Orders_Shippers: a key column is not in its table"},
       {"2 definition(s) could not be read", "1 column(s) were left out of their table's INSERTs"},
       {{"[dbo].[Shippers]", 3}},
       // As a column's name, in brackets: the view Invoices' own text names it too.
       {"hipperID]"}},
      {"2000: column row whose name ends mid-character", "northwnd-2000.mdf",
       [](std::string& b) { b[85 * kPageSize + 777] ^= 0x01; },
       {"Damaged data skipped: column row in page 85 slot 3 (column 1 of Orders): its name ends at byte 70, "
        "mid-character",
        "Damaged data skipped: table Orders: 1 column(s) its rows hold could not be read; they are left out"},
       {"1 column(s) were left out of their table's INSERTs"},
       {{"Orders", 830}}},
      // A column id flipped into another column's id: nothing tells which of the two rows
      // is right, so both are named and neither column is saved; the rows still hold both.
      // 2005: dbo.LinqDataTypes.ID (page 58 slot 4) takes DateTimeValue's id 3; 2000:
      // Orders.OrderID (page 85 slot 3) takes EmployeeID's.
      {"2005: two column rows of one column id", "bltoolkit-2005.mdf",
       [](std::string& b) { b[58 * kPageSize + 376] ^= 0x02; },
       {"Damaged data skipped: column row in page 58 slot 4 (column 3 of dbo.LinqDataTypes, named ID): another "
        "column row of the table has its column id",
        "Damaged data skipped: column row in page 58 slot 6 (column 3 of dbo.LinqDataTypes, named DateTimeValue): "
        "another column row of the table has its column id",
        "Damaged data skipped: table dbo.LinqDataTypes: 2 column(s) its rows hold could not be read; they are left "
        "out"},
       {"2 column(s) were left out of their table's INSERTs"}},
      {"2000: two column rows of one column id", "northwnd-2000.mdf",
       [](std::string& b) { b[85 * kPageSize + 740] ^= 0x02; },
       {"Damaged data skipped: column row in page 85 slot 3 (column 3 of Orders, named OrderID): another column row "
        "of the table has its column id",
        "Damaged data skipped: column row in page 85 slot 5 (column 3 of Orders, named EmployeeID): another column "
        "row of the table has its column id",
        // The key on OrderID alone would refuse no row, but it names a column left out: a
        // key is never shortened or sent without its columns.
        "Primary key [PK_Orders] of [Orders] not created: a column of it is not in the table"},
       {"2 column(s) were left out of their table's INSERTs"},
       {{"Orders", 830}},
       {"[Orders]([OrderID]", "[PK_Orders]"}},
      // The empty table CustomerCustomerDemo holds no record to show a column it lost: its
      // column rows (page 299 slots 39 and 40) tell it. CustomerID's owner id zeroed (slot 38
      // before it is another table's, with column id 2), CustomerTypeID's flipped (the
      // table's rows on both sides), CustomerID's fixed end flipped (the page cannot hold
      // the layout it then gives).
      {"2000: empty table's first column row of no owner", "northwnd-2000.mdf", ZeroBytes(299, 3132, 3135),
       {"Damaged data skipped: column row in page 299 slot 39 (column 1 of CustomerCustomerDemo, by the rows beside "
        "it): its owner (object id 0) is no object of the catalog",
        "Damaged data skipped: table CustomerCustomerDemo: 1 column(s) its rows hold could not be read; they are left "
        "out"},
       {"1 column(s) were left out of their table's INSERTs"}},
      {"2000: empty table's column row of another owner id", "northwnd-2000.mdf",
       [](std::string& b) { b[299 * kPageSize + 3208] ^= 0x01; },
       {"Damaged data skipped: column row in page 299 slot 40 (column 2 of CustomerCustomerDemo, by the rows beside "
        "it): its owner (object id 853578078) is no object of the catalog"},
       {"1 column(s) were left out of their table's INSERTs"}},
      {"2000: empty table's column row past the record area", "northwnd-2000.mdf",
       [](std::string& b) { b[299 * kPageSize + 3130] ^= 0x01; },
       {"Damaged data skipped: column row in page 299 slot 39 (column 1 of CustomerCustomerDemo): its layout runs past "
        "the record area"},
       {"1 column(s) were left out of their table's INSERTs"}},
      // Page 320 holds the text of LineItems.Extension, a computed column: it is declared
      // by its type, named and counted, never passed off as a stored column in silence.
      {"2012: the text of a computed column lost", "halloween-2012.mdf", [](std::string& b) { ZeroPage(b, 320); },
       {"Damaged data skipped: the expression of computed column [Extension] of table [dbo].[LineItems] could not be "
        "read; the column is declared by its type"},
       {"1 column(s) were left out of their table's INSERTs"}},
      // Orders' name given U+FFFF for its first letter (2000: page 8 slot 20, the name at
      // 1666): named by the scan, and no statement names the table by it: its rows are
      // counted among those of tables not created.
      {"2000: a table's name holding U+FFFF", "northwnd-2000.mdf",
       [](std::string& b) { PutU16(b, 8 * kPageSize + 1666, 0xFFFF); },
       {"Damaged data skipped: object row in page 8 slot 20: the object row of id 21575115: its name holds U+FFFF, "
        "which no name holds",
        "Description : the statement names something by a name holding U+FFFF, which no name holds"},
       {"830 record(s) of tables not created were not sent"},
       {},
       {"\xEF\xBF\xBFrders"}},
      // Page 75 holds pubs' user types: each column of one is declared by its base type
      // and named; its values are all saved.
      {"2005: the page of user types lost", "pubs.mdf", [](std::string& b) { ZeroPage(b, 75); },
       {"Damaged data skipped: the user type (id 257) of column [au_id] of table [dbo].[authors] could not be read; "
        "the column is declared by its base type",
        "Damaged data skipped: the user type (id 259) of column [emp_id] of table [dbo].[employee] could not be "
        "read; the column is declared by its base type",
        "Damaged data skipped: page 1:75 of sysscalartypes could not be read: it holds only zeros"},
       {"1 page(s) could not be read"},
       {{"[dbo].[authors]", 23}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = fixture::ReadWholeFile(fixture::SamplePath(c.sample));
    c.damage(bytes);
    auto save = SaveDamagedCopy(c.sample, bytes, "Recovered_x");
    ASSERT_TRUE(save->sample->ok);
    for (const std::string& line : c.lines) EXPECT_TRUE(save->Logged(line)) << line;
    for (const std::string& entry : c.summaries)
      EXPECT_NE(save->EndMessage().find(entry + ";"), std::string::npos) << save->EndMessage();
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), c.summaries.empty() ? 1 : 0) << save->EndMessage();
    for (const auto& [table, rows] : c.recovered) EXPECT_EQ(save->Recovered(table), rows) << table;
    // A statement without a column or a name would only be refused, or store a table the
    // file does not hold: none is sent.
    for (const auto& s : save->target->statements) {
      EXPECT_EQ(s.sql.find("]()"), std::string::npos) << s.sql;
      EXPECT_EQ(s.sql.find("() values"), std::string::npos) << s.sql;
      EXPECT_EQ(s.sql.find("[]"), std::string::npos) << s.sql;
      for (const std::string& text : c.unsent) EXPECT_EQ(s.sql.find(text), std::string::npos) << s.sql;
    }
  }
}

// A rowset row of an id with no object row, on an old copy of the rowset page that the
// PFS marks free, is what dropped tables leave behind: no lost table, no loss.
TEST(SaveCatalogLossesTest, RowsetRowsOnAPageMarkedFreeAreNoEvidenceOfALostTable) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf");
  std::string bytes = fixture::ReadWholeFile(fixture::SamplePath("northwnd.mdf"));
  // Page 18 holds the rowset rows; page 44 is free (its PFS byte has no allocated bit).
  constexpr size_t kRowsets = 18, kFree = 44;
  ASSERT_EQ(uint8_t(bytes[kPageSize + 100 + kFree]) & 0x40, 0);
  std::copy_n(bytes.begin() + long(kRowsets * kPageSize), kPageSize, bytes.begin() + long(kFree * kPageSize));
  PutU32(bytes, kFree * kPageSize + 32, uint32_t(kFree));  // the page's own id in its header
  // The rowset row of Orders (id 149575571) is given an id no object row has, and a
  // rowset id of its own.
  size_t changed = 0;
  for (size_t k = 0; k < SlotCount(bytes, kFree); ++k) {
    const size_t record = RecordAt(bytes, kFree, k);
    if (U32(bytes, record + 13) != 149575571u || U32(bytes, record + 17) > 1) continue;  // its clustered index
    PutU32(bytes, record + 13, 123456789u);
    PutU32(bytes, record + 6, U32(bytes, record + 6) ^ 0x5A5A5A5Au);
    ++changed;
  }
  ASSERT_EQ(changed, 1u);
  auto save = SaveDamagedCopy("northwnd.mdf", bytes, "Recovered_x");
  ASSERT_TRUE(save->sample->ok);
  EXPECT_EQ(save->LinesStartingWith("Damaged data skipped"), 0u);
  EXPECT_EQ(save->sample->engine->catalog().m_nTablesLost, 0);
  EXPECT_TRUE(save->sample->rep.messages.empty()) << save->EndMessage();
  EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 1);
  // Orders keeps the count of its live rowset row.
  const StructTable* orders = save->sample->engine->catalog().FindTableById(149575571);
  ASSERT_NE(orders, nullptr);
  EXPECT_EQ(orders->m_nCatalogRowCount, 830);
}

// Old copies of the catalog pages that hold definitions (schemas, objects, keys, indexes,
// types, module texts, properties), left on pages the PFS marks free, create nothing a
// second time: the server would refuse each second CREATE, and a healthy file would end
// with refusals. The save sends exactly the statements of the file without them.
TEST(SaveCatalogLossesTest, OldCopiesOfCatalogPagesOnFreePagesFeedNoDefinition) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf", "bltoolkit-2005.mdf");
  struct CopyCase {
    const char* sample;
    std::vector<uint32_t> systemTables;  // the owners of the pages copied
  };
  const CopyCase cases[] = {
      {"northwnd.mdf", {27, 34, 49, 50, 54, 55, 60, 64, 74}},
      {"bltoolkit-2005.mdf", {27, 34, 49, 50, 54, 55, 60, 64, 74}},
      {"northwnd-2000.mdf", {1, 2, 4, 6, 8, 10, 14}},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(c.sample);
    const std::string healthy = fixture::ReadWholeFile(fixture::SamplePath(c.sample));
    std::string bytes = healthy;
    // Pages of the first PFS stretch its byte marks not allocated, past the first extents.
    const size_t pages = std::min<size_t>(bytes.size() / kPageSize, 8088);
    std::vector<size_t> freePages;
    for (size_t p = 16; p < pages; ++p)
      if (!(uint8_t(bytes[kPageSize + 100 + p]) & 0x40)) freePages.push_back(p);
    size_t copied = 0;
    for (size_t p = 0; p < pages && copied < freePages.size(); ++p) {
      const size_t at = p * kPageSize;
      const bool dataPage = bytes[at + 1] == 1 && fixture::U16(bytes, at + 6) <= 1;
      const bool allocated = uint8_t(bytes[kPageSize + 100 + p]) & 0x40;
      const auto& owners = c.systemTables;
      if (!dataPage || !allocated || std::find(owners.begin(), owners.end(), U32(bytes, at + 24)) == owners.end())
        continue;
      const size_t to = freePages[copied++];
      std::copy_n(bytes.begin() + long(at), kPageSize, bytes.begin() + long(to * kPageSize));
      PutU32(bytes, to * kPageSize + 32, uint32_t(to));  // the page's own id in its header
    }
    ASSERT_GE(copied, 8u);
    auto original = SaveDamagedCopy(c.sample, healthy, "Recovered_x");
    auto save = SaveDamagedCopy(c.sample, bytes, "Recovered_x");
    ASSERT_TRUE(original->sample->ok);
    ASSERT_TRUE(save->sample->ok);
    EXPECT_EQ(save->LinesStartingWith("Damaged data skipped"), 0u);
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 1) << save->EndMessage();
    std::vector<std::string> sent, sentBefore;
    for (const auto& s : save->target->statements) sent.push_back(s.sql);
    for (const auto& s : original->target->statements) sentBefore.push_back(s.sql);
    EXPECT_EQ(sent, sentBefore);
  }
}

// A system table's pages are those its map reaches. An unchanged image of a live catalog
// page on a page the PFS marks free (its header naming the page it was an image of, as a
// server leaves one) feeds nothing and raises no alarm; a live page the PFS calls free is
// named and read. Every statement is sent as from the undamaged file.
TEST(SaveCatalogLossesTest, TheCatalogsPagesAreThoseItsMapsReach) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2000.mdf", "northwnd-2008r2-from2000.mdf");
  struct MapCase {
    const char* sample;
    const char* edits;
    const char* line;  // the one line logged, or none
  };
  const MapCase cases[] = {
      // The foreign keys' column rows, the schemas and the allocation units.
      {"northwnd.mdf", "copy 97,415", nullptr},
      // The same image, its header giving a place that is neither its own nor a live page's:
      // its map was read and does not reach it, so it feeds no foreign key.
      {"northwnd.mdf", "copy 97,415;set 415+32=9e010000", nullptr},
      {"northwnd.mdf", "copy 14,415", nullptr},
      {"northwnd-2008r2-from2000.mdf", "copy 16,116", nullptr},
      // One bit of the PFS: a page of the index rows, of the schemas, of the objects.
      {"northwnd-2000.mdf", "xor 1+184=40", "page 1:84 of sysindexes is held by its map, but the PFS marks it free"},
      {"northwnd-2008r2-from2000.mdf", "xor 1+430=40",
       "page 1:330 of sysclsobjs is held by its map, but the PFS marks it free"},
      {"northwnd-2008r2-from2000.mdf", "xor 1+472=40",
       "page 1:372 of sysschobjs is held by its map, but the PFS marks it free"},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + ": " + c.edits);
    const std::string healthy = fixture::ReadWholeFile(fixture::SamplePath(c.sample));
    const auto edits = fixture::ParseEdits(c.edits);
    ASSERT_TRUE(edits);
    auto original = SaveDamagedCopy(c.sample, healthy, "Recovered_x");
    auto save = SaveDamagedCopy(c.sample, fixture::ApplyEdits(healthy, *edits), "Recovered_x");
    ASSERT_TRUE(original->sample->ok);
    ASSERT_TRUE(save->sample->ok);
    EXPECT_EQ(save->LinesStartingWith("Damaged data skipped"), 0u);
    EXPECT_EQ(save->LinesStartingWith("page "), c.line ? 2u : 0u);  // by the scan, and again by the save
    if (c.line) {
      EXPECT_EQ(save->LinesStartingWith(c.line), 2u);
    }
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 1) << save->EndMessage();
    std::vector<std::string> sent, sentBefore;
    for (const auto& s : save->target->statements) sent.push_back(s.sql);
    for (const auto& s : original->target->statements) sentBefore.push_back(s.sql);
    EXPECT_EQ(sent, sentBefore);
  }
}

// Where the PFS cannot be read, a page is its table's only where its own table's map gives
// it: qldiem-2008 keeps older images of its catalog pages inside the extents of other
// system tables, and with its PFS page failing its check none of them feeds a definition.
TEST(SaveCatalogLossesTest, WithoutThePfsAPageInAnotherTablesExtentIsAnOldCopy) {
  const char* sample = "../more-samples/qldiem-2008.mdf";
  MQ_REQUIRE_SAMPLES(sample);
  const std::string healthy = fixture::ReadWholeFile(fixture::SamplePath(sample));
  const auto edits = fixture::ParseEdits("xor 1+150=40");  // one bit of page 50's PFS byte
  ASSERT_TRUE(edits);
  auto original = SaveDamagedCopy(sample, healthy, "Recovered_x");
  auto save = SaveDamagedCopy(sample, fixture::ApplyEdits(healthy, *edits), "Recovered_x");
  ASSERT_TRUE(original->sample->ok);
  ASSERT_TRUE(save->sample->ok);
  std::vector<std::string> sent, sentBefore;
  for (const auto& s : save->target->statements) sent.push_back(s.sql);
  for (const auto& s : original->target->statements) sentBefore.push_back(s.sql);
  EXPECT_EQ(sent, sentBefore);
}

// Where a system table's map cannot be read, its pages are the ones the PFS marks
// allocated at the place their header gives and the pages they link to: older images of
// qldiem-2008's first pages of sysclsobjs and sysschobjs lie on free pages, and
// sysschobjs' last page (194, holding five of DIEM's foreign keys), freed in the PFS, is
// still linked from the page before it. With either map zeroed the save sends what the
// undamaged file's save sends, foreign keys included, and says why.
TEST(SaveCatalogLossesTest, WithoutItsMapATablesPagesAreItsAllocatedPagesAndThoseTheyLinkTo) {
  const char* sample = "../more-samples/qldiem-2008.mdf";
  MQ_REQUIRE_SAMPLES(sample);
  const std::string healthy = fixture::ReadWholeFile(fixture::SamplePath(sample));
  auto original = SaveDamagedCopy(sample, healthy, "Recovered_x");
  ASSERT_TRUE(original->sample->ok);
  const struct {
    size_t map;
    const char* table;
    size_t freed;  // a page the PFS then marks free, 0 for none
  } cases[] = {{88, "sysclsobjs", 0}, {117, "sysschobjs", 0}, {117, "sysschobjs", 194}};
  std::vector<std::string> sentBefore;
  for (const auto& s : original->target->statements) sentBefore.push_back(s.sql);
  ASSERT_EQ(std::count_if(sentBefore.begin(), sentBefore.end(),
                          [](const std::string& s) { return s.find(" FOREIGN KEY (") != std::string::npos; }),
            31);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.table) + " freed " + std::to_string(c.freed));
    std::string bytes = healthy;
    ZeroPage(bytes, c.map);
    if (c.freed) {
      // Its PFS byte loses the allocated bit; the PFS page keeps a checksum that holds.
      bytes[kPageSize + 100 + c.freed] = char(uint8_t(bytes[kPageSize + 100 + c.freed]) & ~0x40);
      bytes.replace(kPageSize, kPageSize, fixture::WithPageChecksum(bytes.substr(kPageSize, kPageSize)));
    }
    auto save = SaveDamagedCopy(sample, bytes, "Recovered_x");
    ASSERT_TRUE(save->sample->ok);
    EXPECT_TRUE(save->Logged("Damaged data skipped: the map of " + std::string(c.table) + " cannot be read (page 1:" +
                             std::to_string(c.map) + " is no IAM page): its pages are told by their headers and the PFS"));
    std::vector<std::string> sent;
    for (const auto& s : save->target->statements) sent.push_back(s.sql);
    EXPECT_EQ(sent, sentBefore);
  }
}

// A PFS page that cannot be trusted marks no catalog page free: the rows of every catalog
// page are read as live, a zeroed page the map gives a system table is named, and the PFS
// page itself is named and counted. With the PFS page alone zeroed, every statement but
// the INSERTs is sent as from the undamaged file.
TEST(SaveCatalogLossesTest, ADamagedPfsPageIsNamedAndMarksNoCatalogPageFree) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "pubs.mdf", "northwnd-2000.mdf", "northwnd-2008r2-from2000.mdf",
                     "bltoolkit-2005.mdf", "halloween-2012.mdf");
  struct PfsCase {
    const char* sample;
    std::vector<size_t> zeroed;           // page 1 and those after it
    std::vector<std::string> lines;       // each logged
    const char* summary;
    bool sameDefinitions;                 // every statement but the INSERTs as the undamaged file's
  };
  const std::string pfsLine =
      "page 1:1 of the page free space map is damaged (it holds only zeros): no page it covers "
      "is taken for free";
  std::vector<PfsCase> cases;
  for (const char* sample : fixture::kSampleFiles)
    cases.push_back({sample, {1}, {pfsLine}, "1 page(s) could not be read", true});
  // Page 87 holds the schema rows.
  cases.push_back({"bltoolkit-2005.mdf", {1, 87},
                   {pfsLine, "Damaged data skipped: page 1:87 of sysclsobjs could not be read: it holds only zeros"},
                   "2 page(s) could not be read", false});
  auto definitions = [](const DamagedCopySave& save) {
    std::vector<std::string> out;
    for (const auto& st : save.target->statements)
      if (st.sql.rfind("insert", 0) != 0) out.push_back(st.sql);
    return out;
  };
  for (const PfsCase& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " with " + std::to_string(c.zeroed.size()) + " page(s) zeroed");
    const std::string healthy = fixture::ReadWholeFile(fixture::SamplePath(c.sample));
    std::string bytes = healthy;
    for (size_t p : c.zeroed) ZeroPage(bytes, p);
    auto save = SaveDamagedCopy(c.sample, bytes, "Recovered_x");
    ASSERT_TRUE(save->sample->ok);
    for (const std::string& line : c.lines) EXPECT_TRUE(save->Logged(line)) << line;
    EXPECT_NE(save->EndMessage().find(std::string(c.summary) + ";"), std::string::npos) << save->EndMessage();
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 0);
    if (c.sameDefinitions) {
      auto original = SaveDamagedCopy(c.sample, healthy, "Recovered_x");
      EXPECT_EQ(definitions(*save), definitions(*original));
    }
  }
}

// On files without page checksums, a catalog page whose type or slot count was changed is
// named and counted, and each module whose text rows stood on it alone is named and
// counted as a definition that could not be read.
TEST(SaveCatalogLossesTest, CatalogPagesOfAChangedTypeOrSlotCountAreCountedWithTheirModules) {
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf", "northwnd-2008r2-from2000.mdf");
  struct PageCase {
    const char* what;
    const char* sample;
    size_t page, offset;
    std::string bytes;
    std::string line;         // the page's line
    const char* module;       // a module named as not read
    const char* definitions;  // the verdict's count of them
  };
  const PageCase cases[] = {
      // 7.0/2000: page 89 holds the texts of three views, seven CHECK constraints and six
      // defaults; an index page carries its index's id, never 0.
      {"2000: view texts, type 2", "northwnd-2000.mdf", 89, 1, "\x02",
       "page 1:89 of syscomments could not be read: its header gives page type 2, but index id 0, a data page's",
       "View Current Product List", "16 definition(s) could not be read"},
      {"2000: view texts, no slot", "northwnd-2000.mdf", 89, 22, std::string(2, '\0'),
       "page 1:89: slot count 0, but the records end at 8000", "View Current Product List",
       "16 definition(s) could not be read"},
      // Page 370 holds the texts of six procedures and a CHECK constraint and is linked to
      // page 367 of the same table.
      {"upgraded: procedure texts, type 2", "northwnd-2008r2-from2000.mdf", 370, 1, "\x02",
       "page 1:370 of sysobjvalues could not be read: its header gives page type 2, but it is linked to page 1:367, a "
       "data page of its table",
       "Stored procedure Sales by Year", "7 definition(s) could not be read"},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = fixture::ReadWholeFile(fixture::SamplePath(c.sample));
    bytes.replace(c.page * kPageSize + c.offset, c.bytes.size(), c.bytes);
    auto save = SaveDamagedCopy(c.sample, bytes, "Recovered_x");
    ASSERT_TRUE(save->sample->ok);
    EXPECT_TRUE(save->Logged("Damaged data skipped: " + c.line)) << c.line;
    EXPECT_TRUE(save->Logged("Damaged data skipped: " + std::string(c.module) +
                             ": no row of its text could be read; it is not created"));
    ASSERT_EQ(save->sample->rep.messages.size(), 1u);
    const std::string verdict = save->EndMessage();
    EXPECT_NE(verdict.find("1 page(s) could not be read;"), std::string::npos) << verdict;
    EXPECT_NE(verdict.find(std::string(c.definitions) + ";"), std::string::npos) << verdict;
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 0);
  }
}

// A text row that still walks but holds no text (its column and variable counts zeroed)
// has lost its object's text: the object is named with the row and counted, never
// created from nothing or left out in silence.
TEST(SaveCatalogLossesTest, ATextRowHoldingNoTextLosesItsObjectByName) {
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf");
  struct RowCase {
    size_t record;     // the row's offset in page 89
    const char* slot;  // its place
    const char* object;
    const char* ending;  // what the object's line ends with
  };
  const RowCase cases[] = {
      {1224, "slot 15: definition text of object 517576882", "View Current Product List", "; it is not created"},
      {124, "slot 1: definition text of object 197575742", "Default DF_Products_ReorderLevel", ""},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.object);
    std::string bytes = fixture::ReadWholeFile(fixture::SamplePath("northwnd-2000.mdf"));
    // The column count and the variable count after it (a five-column row's bitmap byte between).
    bytes.replace(89 * kPageSize + c.record + 14, 5, std::string(5, '\0'));
    auto save = SaveDamagedCopy("northwnd-2000.mdf", bytes, "Recovered_x");
    ASSERT_TRUE(save->sample->ok);
    const std::string row = "definition-text row in page 89 " + std::string(c.slot) + ": the row holds no text";
    const std::string line = "Damaged data skipped: " + std::string(c.object) + ": " + row + c.ending;
    EXPECT_EQ(std::count(save->log.begin(), save->log.end(), line), 1) << line;
    ASSERT_EQ(save->sample->rep.messages.size(), 1u);
    EXPECT_NE(save->EndMessage().find("1 definition(s) could not be read;"), std::string::npos) << save->EndMessage();
    EXPECT_EQ(save->session.m_bSaveSucceeded.load(), 0);
    const std::string name = std::string(c.object).substr(std::string(c.object).find(' ') + 1);
    for (const auto& s : save->target->statements) EXPECT_EQ(s.sql.find(name), std::string::npos) << s.sql;
  }
}

}  // namespace
}  // namespace mq::tasks
