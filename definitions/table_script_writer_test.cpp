/*
 * Checks the key and index scripts against exact expected strings, using a catalog built by hand
 * instead of a database file. The fixture owns the application state, a recording reporter and the
 * database files; AddT puts a standard table into the catalog, each test alters it, and Preview
 * runs PreviewDefinition on it. The application's version flags are set before previewing where
 * the later form is wanted. A preview that finds nothing returns the requested name as its text,
 * and several cases rely on that.
 */
#include "definitions/table_script_writer.h"

#include <gtest/gtest.h>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tests/support/recording_reporter.h"

namespace mq {
namespace {

StructColumn Column(uint16_t id, const std::string& name, uint8_t type, uint16_t length, bool notNull) {
  StructColumn c;
  c.m_nColumnId = id;
  c.m_strColumnName = name;
  c.m_nSystemTypeId = type;
  // User type ids equal to the system type describe a column of a plain built-in type; tests
  // overwrite them for user and CLR types.
  c.m_nUserTypeId = type;
  c.m_nUserTypeId2005 = type;
  // The key holds the user type in its upper 16 bits and the system type in the lower, so int, 56,
  // gives 0x00380038.
  c.m_nUserTypeKey = uint32_t(type) | (uint32_t(type) << 16);
  c.m_nMaxLength = length;
  // The raw length is set as well because the later writer looks for 0xFFFF there to write (max).
  c.m_nMaxLengthRaw = length;
  c.m_nColumnStatus = notNull ? 1 : 0;
  // Any value but 0 will do: a zero offset would have the column treated as computed.
  c.m_nLeafOffset = 4;
  return c;
}

// Each column entry is column id, descending flag, included flag, so {2, 1, 0} is column 2 as a
// descending key. Options are left for the test to set.
structIndex Index(const std::string& name, std::vector<structColindex> columns) {
  structIndex x;
  x.m_strIndexName = name;
  x.m_arrIndexColumns = std::move(columns);
  return x;
}

class TableScriptTest : public ::testing::Test {
 protected:
  TableScriptTest() : files(app, rep) {}

  // Table T (id int identity NOT NULL, name varchar(50) NULL, code char(3) NULL) with
  // a clustered key PK_T on id; on the later catalog in schema dbo.
  StructTable& AddT(bool later, int32_t id = 10, const std::string& schema = "dbo") {
    // The catalog holds its tables through pointers, so the returned reference stays good when
    // more tables are added.
    StructTable& t = files.catalog().AddTable();
    t.m_nTableId = id;
    t.m_strSchemaName = later ? schema : "";
    // Follows the two naming schemes: "dbo.T" with the schema on the later catalog, plain "T" on
    // the older one.
    t.m_strTableName = later ? schema + ".T" : "T";
    StructColumn ident = Column(1, "id", 56, 4, true);
    // A seed and an increment that are not empty are what make the writer add the IDENTITY clause.
    ident.m_strIdentitySeed = "1";
    ident.m_strIdentityIncrement = "1";
    t.m_listColumns = {ident, Column(2, "name", 167, 50, false), Column(3, "code", 175, 3, false)};
    (later ? t.m_strPrimaryKeyName2005 : t.m_strPrimaryKeyName) = "PK_T";
    t.m_bClusteredPrimaryKey = 1;
    (later ? t.m_arrPrimaryKey2005 : t.m_arrPrimaryKey2000) = {{1, 0}};
    return t;
  }

  PreviewResult Preview(ObjectKind kind, int32_t tableId, const std::string& name) {
    return PreviewDefinition(OpenedDatabase(files), kind, {tableId, name});
  }

  // Members are constructed in the order they are declared, and files is built from app and rep,
  // so it has to stay last.
  AppState app;
  fixture::RecordingReporter rep;
  DatabaseFiles files;
};

TEST_F(TableScriptTest, The2000ScriptsOfAKeyAnIndexAndAUniqueKey) {
  StructTable& t = AddT(false);
  t.m_listIndexes = {Index("IX_N", {{2, 1, 0}}), Index("IX_C", {{1, 0, 0}}), Index("IX_O", {{1, 0, 0}, {2, 0, 0}}),
                     Index("IX_M", {{1, 0, 0}, {9, 0, 0}, {2, 1, 0}, {8, 0, 0}})};  // columns 8, 9 are lost
  // IX_N covers the options that depend on each other: the padding shows because a fill factor of
  // 90 is set as well.
  t.m_listIndexes[0].m_bUnique = 1;
  t.m_listIndexes[0].m_nFillFactor = 90;
  t.m_listIndexes[0].m_bPadIndex = 1;
  t.m_listIndexes[1].m_bClustered = 1;
  // Two options without a fill factor between them check that the second one starts with a comma
  // and not with another WITH.
  t.m_listIndexes[2].m_bIgnoreDupKey = 1;
  t.m_listIndexes[2].m_bStatisticsNoRecompute = 1;
  structUniqueKey uq;
  uq.m_strConstraintName = "UQ_T";
  uq.m_arrKeyColumns = {{2, 0, 0}, {3, 1, 0}};
  t.m_listUniqueKeys = {uq};
  struct Case {
    ObjectKind kind;
    std::string name, text;
  } cases[] = {
      {ObjectKind::kPrimaryKeys, "pk_t",
       "create table [T]([id] int IDENTITY(1 ,1 ) NOT NULL,[name] varchar(50) NULL,[code] char(3) NULL,"
       "CONSTRAINT  [PK_T] PRIMARY KEY CLUSTERED ([id] ));"},
      {ObjectKind::kIndexes, "IX_N", "create UNIQUE  nonclustered index  [IX_N] on [T] ([name] DESC) WITH FILLFACTOR = 90, PAD_INDEX "},
      {ObjectKind::kIndexes, "IX_C", "create clustered   index  [IX_C] on [T] ([id]) "},
      // A column the table lacks leaves no empty place in the list, as in the statement.
      {ObjectKind::kIndexes, "IX_M", "create nonclustered  index  [IX_M] on [T] ([id], [name] DESC) "},
      {ObjectKind::kIndexes, "IX_O",
       "create nonclustered  index  [IX_O] on [T] ([id], [name]) WITH IGNORE_DUP_KEY ,STATISTICS_NORECOMPUTE "},
      {ObjectKind::kUniqueKeys, "UQ_T", "ALTER TABLE [T] ADD CONSTRAINT [UQ_T] UNIQUE  nonclustered([name], [code] DESC ) "},
      {ObjectKind::kIndexes, "UQ_T", "UQ_T"},  // another kind's object is not found
  };
  for (const Case& c : cases) {
    PreviewResult p = Preview(c.kind, 10, c.name);
    EXPECT_EQ(p.text, c.text) << c.name;
    // A case whose expected text equals its name stands for "not found", so one table drives both
    // checks.
    EXPECT_EQ(p.found, c.text != c.name) << c.name;
  }
}

TEST_F(TableScriptTest, The2000ColumnsTypesAndNames) {
  StructTable& t = AddT(false);
  // A closing bracket inside a name is doubled when quoted, so this becomes [Odd]]T].
  t.m_strTableName = "Odd]T";
  t.m_bIdentityNotForReplication = 1;
  StructColumn small = Column(4, "a]b]c", 52, 2, true);
  small.m_strIdentitySeed = "10";
  small.m_strIdentityIncrement = "5";
  // The declared length of 9 must not show, since the user type's name replaces type and length.
  StructColumn user = Column(5, "emp_id", 175, 9, true);
  user.m_nUserTypeKey = 0x01040000 | 175;  // user type 260
  // With no user type node to match, the column falls back to its system type: 256 bytes of
  // nvarchar are written as 128 characters.
  StructColumn sysname = Column(6, "owner", 231, 256, true);
  sysname.m_nUserTypeKey = 0x01000000 | 231;  // user type 256: no node
  StructColumn computed = Column(7, "total", 60, 8, false);
  computed.m_nLeafOffset = 0;
  // notes and memo show that text and ntext omit nullability, even for a NOT NULL memo. Type 40
  // has no text in the 2000 form, so "[when] ," is left bare.
  t.m_listColumns = {Column(1, "notes", 35, 16, false), Column(2, "memo", 99, 16, true), Column(3, "when", 40, 3, true),
                     small, user, sysname, computed, Column(8, "price", 106, 9, true)};
  t.m_listColumns[7].m_nPrecision = 20;
  t.m_listColumns[7].m_nScale = 2;
  t.m_arrPrimaryKey2000 = {{5, 0}, {9, 0}, {4, 1}};  // a key column missing from the table
  t.m_bClusteredPrimaryKey = 0;
  StructUserType empid;
  empid.m_strTypeName = "empid";
  // This key differs from the column's in bit 8, 0x010401AF against 0x010400AF, and the expected
  // [empid] shows that the two still match.
  empid.m_nTypeKey = 0x01040100 | 175;
  files.catalog().m_listUserTypes = {empid};
  EXPECT_EQ(Preview(ObjectKind::kPrimaryKeys, 10, "PK_T").text,
            "create table [Odd]]T]([notes] text,[memo] ntext,[when] ,[a]]b]]c] smallint IDENTITY(10 ,5 )  NOT FOR "
            "REPLICATION  NOT NULL,[emp_id] [empid] NOT NULL,[owner] nvarchar(128) NOT NULL,[total] AS ,"
            "[price] decimal(20,2) NOT NULL,CONSTRAINT  [PK_T] PRIMARY KEY NONCLUSTERED ([emp_id] ,[a]]b]]c] DESC));");
}

TEST_F(TableScriptTest, KeysAndIndexesAreFoundOnTheSelectedTable) {
  // Both tables own an index called PostalCode on different columns, so the text tells which table
  // was picked.
  AddT(false, 10).m_listIndexes = {Index("PostalCode", {{2, 0, 0}})};
  StructTable& other = AddT(false, 11);
  other.m_strTableName = "U";
  other.m_listIndexes = {Index("PostalCode", {{3, 0, 0}})};
  EXPECT_EQ(Preview(ObjectKind::kIndexes, 11, "PostalCode").text, "create nonclustered  index  [PostalCode] on [U] ([code]) ");
  EXPECT_EQ(Preview(ObjectKind::kIndexes, 10, "PostalCode").text, "create nonclustered  index  [PostalCode] on [T] ([name]) ");
  // Id 0 fits any table and case is ignored in the name, so the first table added wins.
  EXPECT_EQ(Preview(ObjectKind::kIndexes, 0, "postalcode").text, "create nonclustered  index  [PostalCode] on [T] ([name]) ");
  EXPECT_FALSE(Preview(ObjectKind::kIndexes, 12, "PostalCode").found);
  EXPECT_NE(Preview(ObjectKind::kPrimaryKeys, 11, "PK_T").text.find("create table [U]("), std::string::npos);

  // An unnamed key is numbered after the earlier key clauses and is never selected.
  other.m_strPrimaryKeyName.clear();
  AddT(false, 12).m_strTableName = "V";
  app.m_bStopRequested = 0;
  // Table 11 exists, but its key name is empty and so is the requested one; two empty names must
  // not count as a match.
  EXPECT_FALSE(Preview(ObjectKind::kPrimaryKeys, 11, "").found);
  EXPECT_NE(Preview(ObjectKind::kPrimaryKeys, 12, "PK_T").text.find("create table [V]("), std::string::npos);
}

TEST_F(TableScriptTest, AStopEndsTheWalkAfterATable) {
  AddT(false, 10);
  AddT(false, 11).m_strTableName = "U";
  // The stop is set before the walk starts. Table 10 is built and refused for its id, then the
  // walk ends before table 11, which would have matched.
  app.m_bStopRequested = 1;
  PreviewResult p = Preview(ObjectKind::kPrimaryKeys, 11, "PK_T");
  EXPECT_FALSE(p.found);
  EXPECT_EQ(p.text, "PK_T");
}

TEST_F(TableScriptTest, The2005ScriptsOfAKeyIndexesXmlIndexesAndUniqueKeys) {
  // The 2008 flag lets the CLR columns below be written by their built-in names.
  app.m_version.sql2005Plus = app.m_version.sql2008Plus = true;
  app.m_version.detectedSql2000 = true;  // (max) stays (max)
  StructTable& t = AddT(true);
  StructColumn doc = Column(4, "doc", 241, 0xFFFF, false);
  StructColumn text = Column(5, "text", 231, 0xFFFF, false);
  // Three CLR columns cover both sources of the name: user types 128 and 131 give HIERARCHYID and
  // GEOMETRY, while 200 is unknown and takes its stored definition, dbo.Money2.
  StructColumn h = Column(6, "h", 240, 892, false);
  h.m_nUserTypeId = 128;
  StructColumn g = Column(7, "g", 240, 0xFFFF, false);
  g.m_nUserTypeId = 131;
  StructColumn other = Column(8, "u", 240, 16, false);
  other.m_nUserTypeId = 200;
  other.m_strTypeDefinition = "dbo.Money2";
  t.m_listColumns.insert(t.m_listColumns.end(), {doc, text, h, g, other});
  t.m_listIndexes = {Index("IX", {{2, 1, 0}, {1, 0, 0}, {3, 0, 1}, {4, 0, 1}}), Index("IR", {{1, 0, 0}}),
                     Index("IB", {{1, 0, 0}}), Index("ID", {{1, 0, 0}}), Index("IP", {{1, 0, 0}})};
  t.m_listIndexes[0].m_bUnique = 1;
  t.m_listIndexes[0].m_nFillFactor = 80;
  t.m_listIndexes[0].m_bDisallowPageLocks = 1;
  t.m_listIndexes[0].m_nIncludedColumnCount = 2;
  t.m_listIndexes[1].m_bDisallowRowLocks = 1;
  t.m_listIndexes[1].m_bClustered = 1;
  t.m_listIndexes[2].m_bDisallowRowLocks = t.m_listIndexes[2].m_bDisallowPageLocks = 1;
  t.m_listIndexes[3].m_bIgnoreDupKey = 1;
  // Padding without a fill factor must leave the text without a WITH list, as the IP case expects.
  t.m_listIndexes[4].m_bPadIndex = 1;
  // Each entry is column id, index name and secondary type. PV needs PX, the primary on the same
  // column 4; PM points at column 9, which the table lacks, and so is not found.
  t.m_arrXmlKeys = {{4, "PX", 0}, {4, "PV", 'V'}, {9, "PM", 0}};
  // A second table in another schema checks that the unique key's statement names [sales].[T] and
  // not the first table.
  StructTable& s = AddT(true, 20, "sales");
  structUniqueKey uq;
  uq.m_strConstraintName = "UQ_T";
  uq.m_arrKeyColumns = {{2, 0, 0}, {3, 1, 0}};
  uq.m_bIgnoreDupKey = 1;
  s.m_listUniqueKeys = {uq};
  struct Case {
    ObjectKind kind;
    int32_t table;
    std::string name, text;
  } cases[] = {
      {ObjectKind::kPrimaryKeys, 10, "PK_T",
       "Create table [dbo].[T]([id] int IDENTITY(1 ,1 ) NOT NULL,[name] varchar(50) NULL,[code] char(3) NULL,"
       "[doc] xml NULL,[text] nvarchar(max) NULL,[h] HIERARCHYID NULL,[g] GEOMETRY NULL,[u] dbo.Money2 NULL,"
       "CONSTRAINT [PK_T] PRIMARY KEY CLUSTERED ( [id] ));"},
      {ObjectKind::kIndexes, 10, "IX",
       "create UNIQUE index [IX] on [dbo].[T]([name] DESC,[id]) INCLUDE ([code],[doc])  WITH "
       "(FILLFACTOR=80,ALLOW_PAGE_LOCKS=OFF )"},
      {ObjectKind::kIndexes, 10, "IR", "Create clustered index [IR] on [dbo].[T]([id]) WITH (ALLOW_ROW_LOCKS=OFF )"},
      {ObjectKind::kIndexes, 10, "IB",
       "Create index [IB] on [dbo].[T]([id]) WITH ( ALLOW_PAGE_LOCKS=OFF ,ALLOW_ROW_LOCKS=OFF )"},
      {ObjectKind::kIndexes, 10, "ID", "Create index [ID] on [dbo].[T]([id]) WITH (IGNORE_DUP_KEY = OFF)"},
      {ObjectKind::kIndexes, 10, "IP", "Create index [IP] on [dbo].[T]([id]) "},
      {ObjectKind::kIndexes, 10, "PX", "Create Primary xml index [PX] on [dbo].[T]([doc])"},
      {ObjectKind::kIndexes, 10, "PV", "CREATE XML INDEX [PV] ON [dbo].[T]([doc]) USING XML INDEX [PX] FOR VALUE"},
      {ObjectKind::kIndexes, 10, "PM", "PM"},  // its column is not in the table
      {ObjectKind::kUniqueKeys, 20, "UQ_T",
       "ALTER TABLE [sales].[T] ADD CONSTRAINT [UQ_T] UNIQUE  nonclustered ([name], [code] DESC) "
       "WITH (IGNORE_DUP_KEY=ON)"},
  };
  // The missing PM index needs no flag of its own: its expected text is its name, which a failed
  // preview returns.
  for (const Case& c : cases) EXPECT_EQ(Preview(c.kind, c.table, c.name).text, c.text) << c.name;
}

}  // namespace
}  // namespace mq
