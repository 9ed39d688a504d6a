/*
 * Checks how a property's owner is found, how its sp_addextendedproperty call is worded and which
 * calls are sent, all without a server. CatalogEngine fills one small catalog by hand and both
 * tests look ids up in it, so an id or name changed there changes the texts expected here. The
 * first test takes one property at a time through FindPropertyOwner and then
 * ExtendedPropertyStatement. The second runs WriteExtendedProperties over a list and reads back
 * the recorded statements, the progress count and the log.
 */
#include "writer/extended_properties.h"

#include <gtest/gtest.h>

#include "writer/statement_runner.h"
#include "tests/support/recording_engine.h"
#include "tests/support/statement_checks.h"

namespace mq {
namespace {

// The ids do not repeat from one kind of object to the next: 100 and 101 are tables, 200 a view,
// 300 a function, 400 a procedure, 500 a trigger, 600 to 605 constraints and defaults. A class 1
// property gives only such an id, so one used twice would leave its owner open.
struct CatalogEngine : fixture::RecordingEngine {
  CatalogEngine() {
    auto table = [&](int32_t id, const std::string& schema, const std::string& name) -> StructTable& {
      StructTable& t = files.catalog().AddTable();
      t.m_nTableId = id;
      t.m_strSchemaName = schema;
      t.m_strTableName = schema + "." + name;
      return t;
    };
    StructTable& customer = table(100, "dbo", "Customer");
    customer.InsertColumnById(1).m_strColumnName = "Id";
    customer.m_listIndexes.push_back(structIndex{});
    customer.m_listIndexes[0].m_strIndexName = "IX_Own";
    customer.m_listIndexes[0].m_nIndexId = 3;
    // The stored name becomes "Sales.EU.Order.Lines". It can be split rightly only with the
    // schema's name at hand: a split at the first dot would give the schema Sales.
    table(101, "Sales.EU", "Order.Lines").InsertColumnById(1).m_strColumnName = "Ship Date";
    files.catalog().m_listSchemaNames = {{1, "dbo", 0}, {5, "Sales", 0}};
    files.catalog().m_listViews = {{"v", 200, 1}};
    files.catalog().m_listViewColumns = {{200, 1, "c"}};
    // Index 2 of Customer is named only in this list and index 3 only in the table's own
    // m_listIndexes, so the class 7 cases need both places read. The entry for id 200 is an index
    // of the view.
    files.catalog().m_listIndexNames = {{200, 1, "IXv"}, {100, 2, "IX_Named"}};
    files.catalog().m_listFunctions = {{"f", "dbo", 300}};
    files.catalog().m_listFunctionParams = {{300, 1, "@p"}};
    files.catalog().m_listProcedures = {{"p", "Sales", 400}};
    files.catalog().m_listTriggers = {{"tr", 500, 100, 0}};
    files.catalog().m_listUserTypes = {{"Phone", 257, 5, 0, 0}};
    files.catalog().m_listPrimaryKeyObjects = {{600, 100, "PK_Customer", 1}};
    files.catalog().m_listUniqueKeyObjects = {{601, 101, 1, "UQ_x"}};
    files.catalog().m_arrCheckConstraints = {{"CK_x", 602, 100, 0}};
    files.catalog().m_arrFkey2005 = {{"FK_x", 603, 0, 0, 0, 100}};
    // DF_x has a parent table and is expected as a CONSTRAINT at level 2 below it. D0 has a schema
    // and no parent set, so it is expected as a DEFAULT at level 1.
    StructDefault columnDefault;
    columnDefault.m_strName = "DF_x";
    columnDefault.m_nObjectId = 604;
    columnDefault.m_nParentId = 100;
    StructDefault ownDefault;
    ownDefault.m_strName = "D0";
    ownDefault.m_nObjectId = 605;
    ownDefault.m_nSchemaId = 5;
    files.catalog().m_listDefaults = {columnDefault, ownDefault};
  }
};

// The missing value is a flag of its own, apart from the text, which lets a case hold the word
// "NulL" as a real value.
StructExtProperty Prop(uint8_t cls, int32_t major, int32_t minor, const std::string& name, const std::string& value,
                       bool null = false) {
  StructExtProperty p;
  p.m_nClass = cls;
  p.m_nMajorId = major;
  p.m_nMinorId = minor;
  p.m_strName = name;
  p.m_strValue = value;
  p.m_bValueIsNull = null;
  return p;
}

TEST(ExtendedPropertiesTest, StatementsByOwner) {
  CatalogEngine c;
  const std::string named = "EXEC sys.sp_addextendedproperty @name=N'Note'";
  const std::string table = ",@level0type=N'SCHEMA',@level0name=N'dbo',@level1type=N'TABLE',@level1name=N'Customer'";
  struct Case {
    StructExtProperty p;
    std::string text;
  };
  // In the first case major id 100 leads to dbo.Customer and minor id 1 to its column Id, which
  // becomes level 2. Minor id 9 matches no column there, and the property is then expected on the
  // table itself instead of being lost.
  const Case cases[] = {
      {Prop(1, 100, 1, "Note", "Key of the row"),
       named + ",@value=N'Key of the row'" + table + ",@level2type=N'COLUMN',@level2name=N'Id'"},
      {Prop(1, 100, 0, "Note", "t"), named + ",@value=N't'" + table},
      {Prop(1, 100, 9, "Note", "no such column"), named + ",@value=N'no such column'" + table},
      // Raw value: its quotes doubled here; "NulL" is a value like any other.
      {Prop(1, 100, 0, "Note's", "it's"), "EXEC sys.sp_addextendedproperty @name=N'Note''s',@value=N'it''s'" + table},
      {Prop(1, 100, 0, "Note", "NulL"), named + ",@value=N'NulL'" + table},
      {Prop(1, 100, 0, "Note", "", true), named + table},
      {Prop(1, 101, 1, "Note", "x"),
       named + ",@value=N'x',@level0type=N'SCHEMA',@level0name=N'Sales.EU',@level1type=N'TABLE',@level1name=N'Order."
               "Lines',@level2type=N'COLUMN',@level2name=N'Ship Date'"},
      {Prop(1, 200, 1, "Note", "Key"), "EXEC sp_addextendedproperty N'Note',N'Key',N'SCHEMA',N'dbo',N'VIEW',N'v',N'COLUMN',N'c'"},
      // Positional: a property without value keeps the value's place.
      {Prop(1, 200, 0, "Note", "", true), "EXEC sp_addextendedproperty N'Note',NULL,N'SCHEMA',N'dbo',N'VIEW',N'v'"},
      {Prop(7, 200, 1, "Note", "i"), "EXEC sp_addextendedproperty N'Note',N'i',N'SCHEMA',N'dbo',N'VIEW',N'v',N'INDEX',N'IXv'"},
      {Prop(7, 100, 2, "Note", "i"), named + ",@value=N'i'" + table + ",@level2type=N'INDEX',@level2name=N'IX_Named'"},
      {Prop(7, 100, 3, "Note", "i"), named + ",@value=N'i'" + table + ",@level2type=N'INDEX',@level2name=N'IX_Own'"},
      {Prop(1, 300, 0, "Note", "f"),
       named + ",@value=N'f',@level0type=N'SCHEMA',@level0name=N'dbo',@level1type=N'FUNCTION',@level1name=N'f'"},
      {Prop(2, 300, 1, "Note", "f"),
       named + ",@value=N'f',@level0type=N'SCHEMA',@level0name=N'dbo',@level1type=N'FUNCTION',@level1name=N'f',"
               "@level2type=N'PARAMETER',@level2name=N'@p'"},
      {Prop(2, 400, 7, "Note", "p"),
       named + ",@value=N'p',@level0type=N'SCHEMA',@level0name=N'Sales',@level1type=N'PROCEDURE',@level1name=N'p',"
               "@level2type=N'PARAMETER',@level2name=N''"},
      {Prop(1, 500, 0, "Note", "tr"), named + ",@value=N'tr'" + table + ",@level2type=N'TRIGGER',@level2name=N'tr'"},
      {Prop(3, 5, 0, "Note", "s"), named + ",@value=N's',@level0type=N'SCHEMA',@level0name=N'Sales'"},
      {Prop(6, 257, 0, "Note", "t"),
       named + ",@value=N't',@level0type=N'SCHEMA',@level0name=N'Sales',@level1type=N'TYPE',@level1name=N'Phone'"},
      {Prop(1, 600, 0, "Note", "k"), named + ",@value=N'k'" + table + ",@level2type=N'CONSTRAINT',@level2name=N'PK_Customer'"},
      {Prop(1, 602, 0, "Note", "k"), named + ",@value=N'k'" + table + ",@level2type=N'CONSTRAINT',@level2name=N'CK_x'"},
      {Prop(1, 603, 0, "Note", "k"), named + ",@value=N'k'" + table + ",@level2type=N'CONSTRAINT',@level2name=N'FK_x'"},
      {Prop(1, 604, 0, "Note", "d"), named + ",@value=N'd'" + table + ",@level2type=N'CONSTRAINT',@level2name=N'DF_x'"},
      {Prop(1, 605, 0, "Note", "d"),
       named + ",@value=N'd',@level0type=N'SCHEMA',@level0name=N'Sales',@level1type=N'DEFAULT',@level1name=N'D0'"},
  };
  for (const Case& k : cases) {
    PropertyOwner o = FindPropertyOwner(OpenedDatabase(c.files), k.p);
    // An ASSERT, since the text built for an owner that was not found would say nothing; it ends
    // the test at that case.
    ASSERT_TRUE(o.found) << k.text;
    std::string text = ExtendedPropertyStatement(k.p, o);
    EXPECT_EQ(text, k.text);
    EXPECT_EQ(fixture::StatementShapeFault(text), "") << text;
  }
  // The class decides the list: a table id is no schema or type.
  EXPECT_FALSE(FindPropertyOwner(OpenedDatabase(c.files), Prop(3, 100, 0, "n", "")).found);
  EXPECT_FALSE(FindPropertyOwner(OpenedDatabase(c.files), Prop(6, 100, 0, "n", "")).found);
  // Id 999 is in none of the lists, and class 0 is not among the classes an owner is looked up
  // for. Both must come back as not found.
  EXPECT_FALSE(FindPropertyOwner(OpenedDatabase(c.files), Prop(1, 999, 0, "n", "")).found);
  EXPECT_FALSE(FindPropertyOwner(OpenedDatabase(c.files), Prop(0, 0, 0, "n", "")).found);
}

TEST(ExtendedPropertiesTest, WriterSendsForCreatedTablesAndNamesOrphans) {
  CatalogEngine c;
  c.target.tally.TableCreated(100);  // 101 was not created in this save
  // Two of the six are sent. A belongs to table 100, which was created, and V to a view, which
  // needs no created table. B and the unique constraint 601 belong to table 101 and are held back.
  // Nothing in the catalog has id 999, and class 4 has no owner here, so Lost and Who are left for
  // the log.
  c.files.catalog().m_listExtProperties = {Prop(1, 100, 1, "A", "a"), Prop(1, 101, 1, "B", "b"), Prop(1, 999, 0, "Lost", "x"),
                                  Prop(1, 200, 0, "V", "v"), Prop(1, 601, 0, "U", "u"), Prop(4, 1, 0, "Who", "x")};
  WriteExtendedProperties(OpenedDatabase(c.files), c.target);
  ASSERT_EQ(c.conn->statements.size(), 2u);
  EXPECT_NE(c.conn->statements[0].sql.find("@name=N'A'"), std::string::npos);
  EXPECT_NE(c.conn->statements[1].sql.find("N'V'"), std::string::npos);
  // Progress counts each property met, sent or not.
  EXPECT_EQ(c.rep.lastRecordCount, 6);
  auto log = c.rep.LogText();
  // Both properties without an owner share one line, each with its class, and the major and minor
  // ids written as 999/0.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("Lost (class 1, id 999/0)"), std::string::npos);
  EXPECT_NE(log[0].find("Who (class 4"), std::string::npos);
}

}  // namespace
}  // namespace mq
