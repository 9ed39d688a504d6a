/*
 * Compares the builders' texts, blanks included, with expected strings; no server and no catalog
 * file take part. Col and Table make plain stored columns and tables that the tests then bend into
 * computed, user typed or damaged ones, and Ctx holds the look-ups and collects the notes. One
 * counter runs through a whole test, so the order of the CREATE TABLE calls decides the generated
 * key names. The last test feeds extreme records through a context without look-ups and asks
 * mainly whether a text comes back.
 */
#include "writer/table_statements_2000.h"

#include <gtest/gtest.h>

#include "tests/support/statement_checks.h"

namespace mq {
namespace {

TEST(TableStatements2000Test, ColumnDefinitions) {
  struct Case {
    uint8_t type;
    const char* collation;
    uint8_t status;
    // Increment before seed, the order of the function's parameters: increment 1 and seed 10 give
    // IDENTITY(10 ,1 ).
    const char *increment, *seed;
    uint8_t precision, scale;
    // In bytes: an nvarchar of 51 is declared with 25 characters, the odd byte dropped, while a
    // varchar of 40 keeps its number.
    uint16_t length;
    // Counts only for a uniqueidentifier; the varbinary row sets it and gets no ROWGUIDCOL.
    uint8_t rowGuid;
    int nfr;
    bool sql70;
    std::string text;
  };
  // Collation names are passed for varchar, nvarchar, nchar and ntext as well, to show that only
  // char and text take the clause, and not on 7.0. The numeric row has a seed but no increment and
  // so no IDENTITY. Type 241 has no name in this form, which leaves the NULL text alone.
  const Case cases[] = {
      // The identity int: a blank before the comma and the parenthesis, two after it.
      {56, "", 1, "1", "1", 0, 0, 4, 0, 1, false, "int IDENTITY(1 ,1 )  NOT FOR REPLICATION  NOT NULL"},
      {52, "", 1, "1", "10", 0, 0, 2, 0, 1, false, "smallint IDENTITY(10 ,1 )  NOT FOR REPLICATION  NOT NULL"},
      {48, "", 0, "1", "1", 0, 0, 1, 0, 1, false, "tinyint IDENTITY(1 ,1 ) NOT FOR REPLICATION  NULL"},
      {127, "", 0, "2", "5", 0, 0, 8, 0, 0, false, "bigint IDENTITY(5 ,2 ) NULL"},
      {106, "", 0, "1", "1", 38, 0, 17, 0, 1, false, "decimal(38,0) IDENTITY(1 ,1 ) NOT FOR REPLICATION  NULL"},
      {108, "", 0, "", "1", 10, 2, 9, 0, 1, false, "numeric(10,2) NULL"},
      {175, "Latin1_General_CI_AS", 0, "", "", 0, 0, 10, 0, 0, false, "char(10) collate Latin1_General_CI_AS NULL"},
      {35, "Latin1_General_CI_AS", 0, "", "", 0, 0, 16, 0, 0, false, "text collate Latin1_General_CI_AS NULL"},
      {175, "Latin1_General_CI_AS", 0, "", "", 0, 0, 10, 0, 0, true, "char(10) NULL"},
      {167, "Latin1_General_CI_AS", 1, "", "", 0, 0, 40, 0, 0, false, "varchar(40) NOT NULL"},
      {99, "Latin1_General_CI_AS", 0, "", "", 0, 0, 16, 0, 0, false, "ntext NULL"},
      {231, "Latin1_General_CI_AS", 0, "", "", 0, 0, 51, 0, 0, false, "nvarchar(25) NULL"},
      {239, "Latin1_General_CI_AS", 0, "", "", 0, 0, 50, 0, 0, false, "nchar(25) NULL"},
      {36, "", 1, "", "", 0, 0, 16, 1, 0, false, "uniqueidentifier ROWGUIDCOL NOT NULL"},
      {36, "", 0, "", "", 0, 0, 16, 0, 0, false, "uniqueidentifier NULL"},
      {165, "", 0, "", "", 0, 0, 50, 1, 0, false, "varbinary(50) NULL"},
      {189, "", 1, "", "", 0, 0, 8, 0, 0, false, "timestamp NOT NULL"},
      {241, "", 0, "", "", 0, 0, 8, 0, 0, false, " NULL"},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ComposeColumnDefinition2000(k.type, k.collation, k.status, k.increment, k.seed, k.precision, k.scale,
                                          k.length, k.rowGuid, k.nfr, k.sql70),
              k.text)
        << int(k.type);
}

StructColumn Col(uint16_t id, const std::string& name, uint8_t type, uint16_t len = 4, bool notNull = false) {
  StructColumn c;
  c.m_nColumnId = id;
  c.m_strColumnName = name;
  // Equal ids make it a base type; a user type needs them to differ.
  c.m_nSystemTypeId = c.m_nUserTypeId = type;
  c.m_nMaxLength = len;
  c.m_nLeafOffset = 4;
  c.m_nColumnStatus = notNull ? 1 : 0;
  c.m_nCollationId = 1;
  return c;
}

StructTable Table(const std::string& name, std::vector<StructColumn> cols) {
  StructTable t;
  t.m_strTableName = name;
  t.m_nTableId = 5;
  t.m_listColumns = std::move(cols);
  return t;
}

// ctx points into the other two members, so a copy of this struct would still use the original's
// types and notes.
struct Ctx {
  std::vector<StructUserType> types{{"empid", 0x0101, 0, 0, 0}};
  std::vector<std::string> notes;
  TableStatementContext ctx;
  Ctx() {
    ctx.sql2005Plus = false;
    ctx.notes = &notes;
    ctx.userTypes = &types;
    ctx.collationName = [](uint32_t) { return std::string("SQL_Latin1_General_CP1_CI_AS"); };
    // Only column 3 has an expression; another computed column counts as one whose text is lost.
    ctx.definitionText = [](int32_t, uint16_t col) { return col == 3 ? std::string("([a] + 1)") : std::string(); };
  }
};

TEST(TableStatements2000Test, CreateTableStatements) {
  StructTable named = Table("Order Details", {Col(1, "OrderID", 56, 4, true), Col(2, "ProductID", 56, 4, true)});
  named.m_strPrimaryKeyName = "PK_Order_Details";
  named.m_bClusteredPrimaryKey = 1;
  named.m_arrPrimaryKey2000 = {{1, 0}, {2, 0}};
  StructTable generated = Table("T", {Col(1, "a", 56)});
  generated.m_arrPrimaryKey2000 = {{1, 1}};
  StructTable unmatched = Table("U", {Col(1, "a", 56)});
  unmatched.m_arrPrimaryKey2000 = {{4, 0}};
  StructColumn computed = Col(3, "c", 56);
  computed.m_nLeafOffset = 0;
  StructColumn variant = Col(4, "v", 98);
  // For sql_variant the 0 does not mean computed, so [v] keeps its type.
  variant.m_nLeafOffset = 0;
  StructColumn lostFormula = Col(6, "f", 56);
  lostFormula.m_nLeafOffset = 0;
  StructColumn userTyped = Col(5, "emp_id", 47, 9, true);
  // The system type now differs from 47, which starts the look-up by key.
  userTyped.m_nSystemTypeId = 175;
  userTyped.m_nUserTypeKey = 0x5101;  // bits 8-15 differ: still the type
  StructTable kinds = Table("x]y", {Col(1, "a]b]c", 175, 10), computed, variant, userTyped, lostFormula});
  // Column 1 is there but 9 is not, so the key is dropped as a whole.
  kinds.m_arrPrimaryKey2000 = {{9, 0}, {1, 0}};
  kinds.m_strPrimaryKeyName = "PK]";

  Ctx x;
  int counter = 0;
  EXPECT_EQ(CreateTableStatement2000(named, x.ctx, &counter),
            "create table [Order Details]([OrderID] int NOT NULL,[ProductID] int NOT NULL,CONSTRAINT  "
            "[PK_Order_Details] PRIMARY KEY CLUSTERED ([OrderID] ,[ProductID] ));");
  // A key with its own name also moves the counter, so the next table starts at MYCONSTRAINT1.
  EXPECT_EQ(counter, 1);
  // Generated names count on from the tables with names of their own.
  EXPECT_EQ(CreateTableStatement2000(generated, x.ctx, &counter),
            "create table [T]([a] int NULL,CONSTRAINT [MYCONSTRAINT1] PRIMARY KEY NONCLUSTERED ([a] DESC));");
  EXPECT_TRUE(x.notes.empty());
  EXPECT_EQ(CreateTableStatement2000(unmatched, x.ctx, &counter), "create table [U]([a] int NULL)");
  EXPECT_EQ(counter, 2);
  // A key that names a column the table does not hold is left out whole, with a note.
  std::string text = CreateTableStatement2000(kinds, x.ctx, &counter);
  EXPECT_EQ(text,
            "create table [x]]y]([a]]b]]c] char(10) collate SQL_Latin1_General_CP1_CI_AS NULL,[c] AS ([a] + 1),"
            "[v] sql_variant NULL,[emp_id] [empid] NOT NULL,[f] int NULL)");
  // The columns are worked through before the key, so the note on [f] comes ahead of the one on
  // [PK]]].
  EXPECT_EQ(x.notes, (std::vector<std::string>{
                         "Primary key of [U] not created: a column of it is not in the table",
                         "Damaged data skipped: the expression of computed column [f] of table [x]]y] could not be "
                         "read; the column is declared by its type",
                         "Primary key [PK]]] of [x]]y] not created: a column of it is not in the table"}));
  EXPECT_EQ(fixture::StatementShapeFault(text), "");
  // CreateTables does not ask for a table without columns; the builder alone still answers with an
  // empty list.
  EXPECT_EQ(CreateTableStatement2000(Table("Empty", {}), x.ctx, &counter), "create table [Empty]()");
}

TEST(TableStatements2000Test, IndexesAndUniqueConstraints) {
  StructTable t = Table("Orders", {Col(1, "a", 56), Col(2, "Ship Date", 61)});
  auto index = [](bool unique, bool clustered, std::vector<structColindex> cols) {
    structIndex x;
    x.m_strIndexName = "IX";
    x.m_bUnique = unique;
    x.m_bClustered = clustered;
    x.m_arrIndexColumns = std::move(cols);
    return x;
  };
  structIndex ignoreFill = index(false, false, {{1, 0, 0}});
  ignoreFill.m_bIgnoreDupKey = 1;
  ignoreFill.m_nFillFactor = 90;
  ignoreFill.m_bPadIndex = 1;
  ignoreFill.m_bStatisticsNoRecompute = 1;
  // Without a fill factor PAD_INDEX is dropped, and STATISTICS_NORECOMPUTE becomes the first
  // option and takes the WITH.
  structIndex padNoFill = index(false, false, {{1, 0, 0}});
  padNoFill.m_bPadIndex = 1;
  padNoFill.m_bStatisticsNoRecompute = 1;
  struct Case {
    structIndex x;
    std::string text;
  };
  const Case cases[] = {
      {index(false, true, {{1, 0, 0}}), "Create clustered   index  [IX] on [Orders] ([a]) "},
      {index(false, false, {{1, 0, 0}, {2, 1, 0}}), "Create nonclustered  index  [IX] on [Orders] ([a], [Ship Date] DESC) "},
      {index(true, true, {{1, 0, 0}}), "Create UNIQUE clustered  index  [IX] on [Orders] ([a]) "},
      {index(true, false, {{1, 0, 0}}), "Create UNIQUE  nonclustered index  [IX] on [Orders] ([a]) "},
      {index(false, false, {{9, 0, 0}, {2, 0, 0}}), ""},  // a column the table does not hold: left out whole
      {ignoreFill,
       "Create nonclustered  index  [IX] on [Orders] ([a]) WITH IGNORE_DUP_KEY , FILLFACTOR = 90, PAD_INDEX , "
       "STATISTICS_NORECOMPUTE "},
      {padNoFill, "Create nonclustered  index  [IX] on [Orders] ([a]) WITH STATISTICS_NORECOMPUTE "},
      {index(false, false, {}), ""},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(IndexStatement2000(t, k.x), k.text);
    EXPECT_EQ(fixture::StatementShapeFault(k.text), "");
  }

  structUniqueKey u;
  u.m_strConstraintName = "UQ";
  u.m_arrKeyColumns = {{1, 1, 0}, {9, 0, 0}, {2, 0, 0}};
  EXPECT_EQ(UniqueConstraintStatement2000(t, u), "") << "a column the table does not hold: left out whole";
  u.m_arrKeyColumns = {{1, 1, 0}, {2, 0, 0}};
  u.m_nFillFactor = 80;
  u.m_bIgnoreDupKey = 1;  // not an option of this form
  EXPECT_EQ(UniqueConstraintStatement2000(t, u),
            "ALTER TABLE [Orders] ADD CONSTRAINT [UQ] UNIQUE  nonclustered([a] DESC , [Ship Date]) WITH FILLFACTOR = 80");
  u.m_arrKeyColumns.clear();
  EXPECT_EQ(UniqueConstraintStatement2000(t, u), "");
}

TEST(TableStatements2000Test, DamagedRecordsGiveTextsWithoutCrashing) {
  StructTable t;
  // Repeated and extreme ids, types 0 and 255, and a name of 300 brackets, which quoting doubles
  // to 600.
  t.m_listColumns = {Col(0, "", 0), Col(0, "", 255, 0xFFFF), Col(65535, std::string(300, ']'), 98)};
  t.m_listColumns[2].m_nLeafOffset = 0;
  // User type 7 differs from system type 255 while the context has no type list, so the look-up
  // has to cope with none.
  t.m_listColumns[1].m_nUserTypeId = 7;
  // Column 7 is missing, so no key clause is written and the counter stays at -1.
  t.m_arrPrimaryKey2000 = {{65535, 1}, {0, 0}, {7, 0}};
  structIndex x;
  // 70000 is past the 16 bits of a column id, so no column can match it.
  x.m_arrIndexColumns = {{0, 5, 7}, {70000, 0, 0}};
  structUniqueKey u;
  // Column 65535 is in the table, so this text is written.
  u.m_arrKeyColumns = {{65535, 1, 0}};
  TableStatementContext ctx;  // no look-ups at all
  int counter = -1;
  EXPECT_FALSE(CreateTableStatement2000(t, ctx, &counter).empty());
  EXPECT_TRUE(IndexStatement2000(t, x).empty()) << "column 70000 is not in the table";
  EXPECT_FALSE(UniqueConstraintStatement2000(t, u).empty());
}

}  // namespace
}  // namespace mq
