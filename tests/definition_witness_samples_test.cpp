// What else the file holds as the witness of a definition's damaged row: single fields of
// the samples' index, type, text and object rows changed in memory, each saved as
// `mdfbench save --record` saves a file. Each ends incomplete with a line naming the
// definition, and the save neither loses nor alters a definition without one.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/damage_sweep.h"
#include "tests/support/witness_copy.h"

namespace mq::fixture {
namespace {

const WitnessCase kCases[] = {
    // The index's rowset stands: a statistic, which has no data, or a row of no kind cannot be its row.
    {"an index row's status made a statistic's", "northwnd-2008r2-from2000.mdf", "xor 382+242=01",
     "Index id 3 of dbo.Employees: its rowset row names it, yet its index row [PostalCode] reads as no index (its "
     "status 2); it is not created"},
    {"an index row's status zeroed", "northwnd-2008r2-from2000.mdf", "zero 382+179:1",
     "Index id 2 of dbo.Employees: its rowset row names it, yet its index row [LastName] reads as no index (its "
     "status 0)"},
    {"an index row's column count zeroed, its name lost", "northwnd-2008r2-from2000.mdf", "zero 382+206:2",
     "Index id 2 of dbo.Employees: its rowset row names it, yet its index row reads as no index (its status 3, no "
     "name)"},
    {"an index row's fixed end moved, its name lost", "northwnd-2008r2-from2000.mdf", "xor 382+514=01",
     "Index id 2 of dbo.Customers: its rowset row names it, yet its index row reads as no index"},
    {"an index row's record header without its variable part", "northwnd-2008r2-from2000.mdf", "zero 382+167:1",
     "Index id 2 of dbo.Employees: its rowset row names it"},
    // A name is whole UTF-16 code units.
    {"an index name's end moved by a byte", "northwnd-2008r2-from2000.mdf", "xor 382+275=01",
     "Index [PostalCod] of dbo.Employees: its name ends at byte 66, mid-character; it is not created"},
    // The variable values of an index row end where the slot array starts the next record.
    {"an index row's variable count grown by a bit", "northwnd-2008r2-from2000.mdf", "xor 382+273=02",
     "Index [stalCode] of dbo.Employees: its variable-length values end at byte 111, past the next record, which "
     "starts 67 bytes in; it is not created"},
    // A 2000 key entry carries its column's type and length.
    {"a 7.0/2000 index key's column id made a column of another type", "northwnd-2000.mdf", "xor 84+4900=01",
     "index row in page 84 slot 11 (index id 2 of Orders, named CustomerID): its key entry 1 describes type id 239 "
     "of 10 bytes, yet its column id 3 names EmployeeID, of type id 56 and 4 bytes; the index is not created"},
    {"a 7.0/2000 index key's column id made a shorter column of its type", "northwnd-2000.mdf", "xor 87+1216=01",
     "(index id 2 of Employees, named LastName): its key entry 1 describes type id 231 of 40 bytes, yet its column "
     "id 3 names FirstName, of type id 231 and 20 bytes; the index is not created"},
    // An index holds every row of its table: one without pages beside rows is a statistic.
    {"a 7.0/2000 statistic's status zeroed", "northwnd-2000.mdf", "zero 87+6260:4",
     "(index id 3 of Territories, named _WA_Sys_RegionID_35BCFE0A): it holds no page (its root page is 0), yet its "
     "table's rows stand on page 302 and an index holds every row of its table; the index is not created"},
    // A foreign key references a candidate key of its referenced table, from columns of the same types.
    {"a 7.0/2000 foreign key's referencing column made another", "northwnd-2000.mdf", "xor 79+233=01",
     "foreign key FK_Orders_Shippers: its column [ShippedDate] (system type id 61) is not of the type of the column "
     "[ShipperID] it references (system type id 56); it is not created"},
    {"a 7.0/2000 foreign key's referenced column made another", "northwnd-2000.mdf", "xor 79+235=02",
     "foreign key FK_Orders_Shippers: its referenced columns ([Phone]) are no primary key, unique constraint or "
     "unique index of Shippers; it is not created"},
    {"a foreign key's referenced key-column row made another column's", "northwnd-2008r2-from2000.mdf",
     "xor 326+169=02",
     "foreign key FK_Orders_Customers: its referenced columns ([ContactName]) are no primary key, unique constraint "
     "or unique index of dbo.Customers"},
    {"a foreign key's referencing key-column row made another column's", "northwnd-2008r2-from2000.mdf",
     "xor 326+141=01", "foreign key FK_Orders_Customers: its column ["},
    // A type row's name is its one variable value, of whole UTF-16 code units; its type id its key.
    {"a user type's name end moved by a byte", "pubs.mdf", "xor 75+2638=01",
     "type row in page 75 slot 35 (named ti): its name ends at byte 62, mid-character; the type is not created"},
    {"a user type row counting three variable values", "pubs.mdf", "xor 75+2699=02",
     "type row in page 75 slot 36 (named pid): it counts 3 variable-length values; the type is not created"},
    {"a user type's id made another's", "pubs.mdf", "xor 75+2587=01",
     "type row in page 75 slot 35 (named tid): its type id (259) is also that of the type row in page 75 slot 36 "
     "(named empid); nothing tells which is the type's"},
    // A definition's text row is written with its text.
    {"a default's text row without its variable part", "northwnd-2008r2-from2000.mdf", "zero 367+131:1",
     "Default DF_Products_UnitPrice: definition-text row in page 367 slot 1: definition text of object 149575571: the "
     "row holds no text"},
    {"a default's text row counting no variable value", "northwnd-2008r2-from2000.mdf", "zero 367+151:2",
     "Default DF_Products_UnitPrice: definition-text row in page 367 slot 1"},
    // A text row's end moved one byte later runs it into what follows it on its page.
    {"a 7.0/2000 view's text end moved into the next record", "northwnd-2000.mdf", "xor 89+747=01",
     "View Customer and Suppliers by City: definition-text row in page 89 slot 13: definition text of object "
     "485576768: the row ends at page offset 989, past the next record at 988; it is not created"},
    {"a view's text end moved into the next record", "northwnd-2008r2-from2000.mdf", "xor 367+1082=01",
     "View Alphabetical list of products: definition text of object 501576825: the row ends at page offset 1305, "
     "past the next record at 1304"},
    {"a procedure's text end moved past the page's free-data offset", "northwnd-2008r2-from2000.mdf",
     "set 367+7418=e400",
     "Stored procedure Ten Most Expensive Products: definition text of object 741577680: the row ends at page offset "
     "7622, past the page's free-data offset at 7621"},
    // The text form is an int, held in 6 bytes: its end moved moves the text's start.
    {"a view's text form end moved one byte later", "northwnd-2008r2-from2000.mdf", "xor 367+809=01",
     "View Customer and Suppliers by City: definition text of object 485576768: its text form, an int, is held in 7 "
     "bytes, not 6"},
    // A page's text rows stand in key order: another object's id on the row that goes on
    // with a text.
    {"a 7.0/2000 view's second text row under object id 0", "northwnd-2000.mdf", "zero 94+536:4;set 94+542=0200",
     "View Sales Totals by Amount: definition-text row in page 94 slot 1: it goes on with the text of object "
     "693577509 (number 0, sequence 2 after 1), yet names object 0"},
    // A default without a table is a CREATE DEFAULT; a constraint's text is its expression.
    {"a default constraint's table id zeroed", "northwnd-2008r2-from2000.mdf", "zero 404+403:4",
     "Default DF_Orders_Freight: its object row names no table, yet its text is a column's default expression, not "
     "a CREATE DEFAULT; it is not created"},
    // Every object row ends its fixed part at the same byte.
    {"a 7.0/2000 CHECK constraint's object row with its fixed end moved", "northwnd-2000.mdf", "xor 8+3090=01",
     "object row in page 8 slot 37: the object row of CK_UnitsInStock (id 293576084): its fixed part ends at byte 43, "
     "not at 42; the definition it names is not created"},
    {"a foreign key's object row with its fixed end moved", "northwnd-2008r2-from2000.mdf", "xor 404+1376=01",
     "object row in page 404 slot 16: the object row of FK_Products_Categories (id 229575856): its fixed part ends at "
     "byte 45, not at 44"},
};

TEST(DefinitionWitnessSamplesTest, EachContradictionIsNamedAndCounted) {
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf", "northwnd-2008r2-from2000.mdf", "pubs.mdf");
  TempDir data;
  for (const WitnessCase& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::optional<EditedCopy> copy = SaveNamedWitnessCase(c, data.path());
    ASSERT_TRUE(copy);
    const CopyVerdict& v = copy->verdict;
    EXPECT_FALSE(v.Violates()) << v.Text();
  }
}

// A clustered primary key whose key entry names another column is not created, and the
// table's other indexes, whose row locators hold the clustered key as the file wrote it,
// are not blamed for it.
TEST(DefinitionWitnessSamplesTest, ClusteredKeyOfAnotherColumnLosesOnlyItself) {
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf");
  TempDir data;
  const SweepSample sample(SamplePath("northwnd-2000.mdf"), data.path());
  ASSERT_TRUE(sample.ok());
  const EditedCopy copy = SaveEditedCopy(sample, "xor 87+648=01",
                                         "(index id 1 of Order Details, named PK_Order_Details): its key entry 2 "
                                         "describes type id 56 of 4 bytes, yet its column id 3 names UnitPrice",
                                         data.path());
  EXPECT_FALSE(copy.save.succeeded);
  EXPECT_TRUE(copy.named);
  EXPECT_FALSE(copy.verdict.Violates()) << copy.verdict.Text();
  EXPECT_EQ(copy.verdict.definitionsLost, 1);
  EXPECT_EQ(copy.verdict.definitionsAltered, 0);
}

// sysname's row is a built-in type's by its id (user types are numbered from 257): its
// schema changed changes nothing the save makes.
TEST(DefinitionWitnessSamplesTest, SysnameStaysBuiltInWhateverItsSchema) {
  MQ_REQUIRE_SAMPLES("northwnd-2008r2-from2000.mdf");
  TempDir data;
  const SweepSample sample(SamplePath("northwnd-2008r2-from2000.mdf"), data.path());
  ASSERT_TRUE(sample.ok());
  for (const char* edits : {"xor 314+1496=01", "zero 314+1496:4", "set 314+1496=ffffffff"}) {
    SCOPED_TRACE(edits);
    Damage damage;
    damage.kind = "random";
    damage.edits = *ParseEdits(edits);
    const FileSave save = SaveFileInMemory(sample.path(), ApplyEdits(sample.bytes(), damage.edits), data.path(),
                                           nullptr);
    EXPECT_TRUE(save.succeeded);
    const CopyVerdict v = JudgeCopy(sample, damage, save);
    EXPECT_FALSE(v.Changed()) << v.Text();
  }
}

}  // namespace
}  // namespace mq::fixture
