// The foreign keys of the sample databases, composed by the scan, against the scripts
// that created them.
#include <gtest/gtest.h>

#include <map>

#include "definitions/definition_writer.h"
#include "definitions/foreign_key_writer.h"
#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sample_scan.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

// Scans sample databases of both catalog generations and compares each composed foreign-key
// statement, byte for byte, with one built from the creating script's facts. Scan runs the sample
// scan and indexes its statements by constraint name, and the tests look their expected text up
// there. The Northwind tests then hand the same Scanned to ExpectPreviewsEqualTheScan, which has
// the preview path compose every catalog entry afresh and must get the scan's text.
struct Scanned {
  std::unique_ptr<fixture::ScannedSample> sample;
  // Not owned: points into sample's engine, so it is valid only while sample lives.
  DatabaseFiles* files = nullptr;
  // Statement of each constraint, by name.
  std::map<std::string, std::string> byName;
};

std::unique_ptr<Scanned> Scan(const std::string& file) {
  auto s = std::make_unique<Scanned>();
  s->sample = fixture::ScanSample(file);
  s->files = s->sample->engine.get();
  // A repeated name overwrites the earlier statement, so the map's size counts distinct names;
  // duplicates show only in the size of composed.foreignKeys.
  for (const ForeignKeyStatement& key : s->sample->composed.foreignKeys) s->byName[key.name] = key.text;
  return s;
}

// Name, table, column, referenced table, referenced column, as instnwnd.sql has them.
struct NorthwindKey {
  const char *name, *table, *column, *refTable, *refColumn;
  bool created;  // by CREATE TABLE (not trusted in the files) rather than ALTER TABLE
};
// Every key here has one column on each side, so the expected texts never need a comma. "Order
// Details" holds a space and FK_Employees_Employees references its own table.
const NorthwindKey kNorthwindKeys[] = {
    {"FK_Employees_Employees", "Employees", "ReportsTo", "Employees", "EmployeeID", true},
    {"FK_Orders_Customers", "Orders", "CustomerID", "Customers", "CustomerID", true},
    {"FK_Orders_Employees", "Orders", "EmployeeID", "Employees", "EmployeeID", true},
    {"FK_Orders_Shippers", "Orders", "ShipVia", "Shippers", "ShipperID", true},
    {"FK_Products_Categories", "Products", "CategoryID", "Categories", "CategoryID", true},
    {"FK_Products_Suppliers", "Products", "SupplierID", "Suppliers", "SupplierID", true},
    {"FK_Order_Details_Orders", "Order Details", "OrderID", "Orders", "OrderID", true},
    {"FK_Order_Details_Products", "Order Details", "ProductID", "Products", "ProductID", true},
    {"FK_CustomerCustomerDemo", "CustomerCustomerDemo", "CustomerTypeID", "CustomerDemographics", "CustomerTypeID",
     false},
    {"FK_CustomerCustomerDemo_Customers", "CustomerCustomerDemo", "CustomerID", "Customers", "CustomerID", false},
    {"FK_Territories_Region", "Territories", "RegionID", "Region", "RegionID", false},
    {"FK_EmployeeTerritories_Employees", "EmployeeTerritories", "EmployeeID", "Employees", "EmployeeID", false},
    {"FK_EmployeeTerritories_Territories", "EmployeeTerritories", "TerritoryID", "Territories", "TerritoryID", false},
};

// Every scanned statement previews as itself, by object id and by name.
template <typename Entries>
void ExpectPreviewsEqualTheScan(Scanned& s, const Entries& entries) {
  // Works for both catalogs because their entry types share the member names m_nObjectId and
  // m_strName.
  for (const auto& e : entries) {
    PreviewResult p = PreviewDefinition(OpenedDatabase(*s.files), ObjectKind::kForeignKeys, {e.m_nObjectId, e.m_strName});
    EXPECT_TRUE(p.found) << e.m_strName;
    // operator[] yields an empty string for a name the scan composed nothing for, so a key the
    // scan lost fails here instead of being passed over.
    EXPECT_EQ(p.text, s.byName[e.m_strName]);
    // An id of 0 makes the selection fall back to the name.
    EXPECT_EQ(PreviewDefinition(OpenedDatabase(*s.files), ObjectKind::kForeignKeys, {0, e.m_strName}).text, p.text);
  }
}

TEST(ForeignKeySampleTest, NorthwindOnTheLaterCatalogReEnablesItsUntrustedKeys) {
  MQ_REQUIRE_SAMPLES("northwnd.mdf", "northwnd-2008r2-from2000.mdf");
  for (const char* file : {"northwnd.mdf", "northwnd-2008r2-from2000.mdf"}) {
    auto s = Scan(file);
    // Counted on the list, not the map. With 13 distinct names matched below, this rules out both
    // an extra statement and a repeated one.
    ASSERT_EQ(s->sample->composed.foreignKeys.size(), 13u) << file;
    for (const NorthwindKey& k : kNorthwindKeys) {
      const std::string table = std::string("[dbo].[") + k.table + "]";
      std::string expected = "ALTER TABLE " + table + (k.created ? " WITH NOCHECK " : " WITH CHECK ") +
                             "ADD CONSTRAINT [" + k.name + "] FOREIGN KEY ([" + k.column + "]) REFERENCES [dbo].[" +
                             k.refTable + "]([" + k.refColumn + "])";
      // Status 0x04, enabled but not trusted: WITH NOCHECK, then a blank line and the CHECK
      // statement. The other five have status 0x00, which gives WITH CHECK and an empty tail.
      if (k.created) expected += "\r\n\r\n ALTER TABLE " + table + " CHECK CONSTRAINT[" + k.name + "] ";
      EXPECT_EQ(s->byName[k.name], expected) << file;
    }
    ExpectPreviewsEqualTheScan(*s, s->files->catalog().m_arrFkey2005);
  }
}

TEST(ForeignKeySampleTest, NorthwindOnThe2000Catalog) {
  MQ_REQUIRE_SAMPLES("northwnd-2000.mdf");
  auto s = Scan("northwnd-2000.mdf");
  ASSERT_EQ(s->sample->composed.foreignKeys.size(), 13u);
  for (const NorthwindKey& k : kNorthwindKeys) {
    // Status 2: WITH CHECK and the CHECK statement; 0x802: WITH NOCHECK, nothing after.
    const std::string table = std::string("[") + k.table + "]";
    // The older format names no schema, and its spacing is part of the comparison: two spaces
    // after ALTER TABLE, and one before each bracketed column on top of the one after "FOREIGN KEY
    // (".
    std::string expected = "ALTER TABLE  " + table + (k.created ? " WITH NOCHECK" : " WITH CHECK") +
                           " ADD CONSTRAINT [" + k.name + "] FOREIGN KEY (  [" + k.column + "] ) REFERENCES [" +
                           k.refTable + "]( [" + k.refColumn + "])";
    // The reverse of the later catalog: here the keys made by ALTER TABLE get the second
    // statement. Their tail is the one listed for status 0x00; the others' is empty, as for an
    // unlisted status with none of the bits 0x35.
    if (!k.created) expected += "\r\n\r\n ALTER TABLE " + table + " CHECK CONSTRAINT[" + k.name + "] ";
    EXPECT_EQ(s->byName[k.name], expected);
  }
  ExpectPreviewsEqualTheScan(*s, s->files->catalog().m_arrForeignKeys2000);
}

TEST(ForeignKeySampleTest, CascadesOfBltoolkitAndHalloween) {
  MQ_REQUIRE_SAMPLES("bltoolkit-2005.mdf", "halloween-2012.mdf");
  auto bl = Scan("bltoolkit-2005.mdf");
  EXPECT_EQ(bl->byName.size(), 2u);
  for (const char* name : {"FK_Doctor_Person", "FK_Patient_Person"}) {
    // The std::string makes this a comparison of characters; two const char* would compare
    // addresses.
    const std::string table = name == std::string("FK_Doctor_Person") ? "[dbo].[Doctor]" : "[dbo].[Patient]";
    // Status 0x50. Its options end in a space and the CHECK statement starts with one, hence the
    // two spaces before the second ALTER TABLE.
    EXPECT_EQ(bl->byName[name], "ALTER TABLE " + table + " WITH CHECK ADD CONSTRAINT [" + name +
                                    "] FOREIGN KEY ([PersonID]) REFERENCES [dbo].[Person]([PersonID])"
                                    " ON DELETE CASCADE ON UPDATE CASCADE  ALTER TABLE " +
                                    table + " CHECK CONSTRAINT[" + name + "] ");
  }
  auto hw = Scan("halloween-2012.mdf");
  ASSERT_EQ(hw->byName.size(), 5u);
  for (const Fkey2005& e : hw->files->catalog().m_arrFkey2005) {
    // The match needs a space after the clause, as 0x10 and 0x50 give; 0x15 has CR LF there and
    // would not match.
    bool cascade = hw->byName[e.m_strName].find(" ON UPDATE CASCADE ") != std::string::npos;
    // 0x10 is the update-cascade bit of the status byte, so the clause must appear exactly when
    // the file holds it.
    EXPECT_EQ(cascade, (e.m_nStatus & 0x10) != 0) << e.m_strName;
  }
  // The script creates this one with ON UPDATE CASCADE; the file holds none.
  EXPECT_EQ(hw->byName["FK_Products_Categories"],
            "ALTER TABLE [dbo].[Products] WITH CHECK ADD CONSTRAINT [FK_Products_Categories] FOREIGN KEY "
            "([CategoryID]) REFERENCES [dbo].[Categories]([CategoryID])");
  // Status 0x10: the update cascade alone, followed by the CHECK statement with its trailing
  // space.
  EXPECT_EQ(hw->byName["FK_Invoices_Customers"],
            "ALTER TABLE [dbo].[Invoices] WITH CHECK ADD CONSTRAINT [FK_Invoices_Customers] FOREIGN KEY "
            "([CustEmail]) REFERENCES [dbo].[Customers]([Email]) ON UPDATE CASCADE  ALTER TABLE [dbo].[Invoices] "
            "CHECK CONSTRAINT[FK_Invoices_Customers] ");
}

}  // namespace
}  // namespace mq
