/*
 * Checks the statement builders against literal texts in which blanks count, so a change of
 * spacing fails as surely as a wrong keyword. Col and Table make small catalog records, and Ctx
 * supplies a context with one user type, one collation name and one computed expression while
 * collecting the notes. The cases adjust these records, build a statement and compare text and
 * notes. Several tests run the same records through CreateTableStatement2000 as well, to hold both
 * writers to the same notes. Contexts are made afresh for each case, so notes do not carry over.
 */
#include "writer/table_statements_2005.h"

#include <gtest/gtest.h>

#include <functional>

#include "values/code_page.h"
#include "values/collation.h"
#include "writer/table_statements_2000.h"
#include "tests/support/statement_checks.h"

namespace mq {
namespace {

// The user type id equals the system type id, which keeps ColumnClause2005 from looking for a user
// type until a test changes one of them. Both lengths get the same value, so passing 0xFFFF makes
// a (max) column. The leaf offset is not set; tests that run the 7.0/2000 writer set it for stored
// columns.
StructColumn Col(uint16_t id, const std::string& name, uint8_t type, uint16_t len = 4, bool notNull = false) {
  StructColumn c;
  c.m_nColumnId = id;
  c.m_strColumnName = name;
  c.m_nSystemTypeId = type;
  c.m_nUserTypeId = type;
  c.m_nMaxLength = len;
  c.m_nMaxLengthRaw = len;
  c.m_nColumnStatus = notNull ? 1 : 0;
  return c;
}

// The stored table name carries the schema in front, as in "dbo.T". The 2005 statements print it
// as [dbo].[T], the 7.0/2000 ones as [dbo.T]. Id 77 is the table for which Ctx has a computed
// expression.
StructTable Table(const std::string& schema, const std::string& name, std::vector<StructColumn> cols) {
  StructTable t;
  t.m_strSchemaName = schema;
  t.m_strTableName = schema + "." + name;
  t.m_nTableId = 77;
  t.m_listColumns = std::move(cols);
  return t;
}

// The context points at the types and notes beside it, so a copy of Ctx would go on using the
// original's vectors. The tests therefore build it in place and change its members directly.
struct Ctx {
  std::vector<StructUserType> types{{"Phone", 300, 1, 0, 0}};
  std::vector<std::string> notes;
  TableStatementContext ctx;
  Ctx() {
    ctx.sql2008Plus = true;
    ctx.userTypes = &types;
    ctx.notes = &notes;
    // Id 0 stands for a collation without a name, which leads to no collate clause; other ids
    // share one name.
    ctx.collationName = [](uint32_t id) { return id == 0 ? std::string() : "Latin1_General_CI_AS"; };
    // Answers for column 9 of table 77 alone. A computed column with another id has an empty text
    // and is treated as lost.
    ctx.definitionText = [](int32_t table, uint16_t col) {
      return table == 77 && col == 9 ? std::string("([a]*(2))") : std::string();
    };
  }
};

// Runs one column at a time through ColumnClause2005. A case starts from a nullable column with id
// 1, and its set function then changes the column, the table or the context.
TEST(TableStatements2005Test, ColumnClauses) {
  struct Case {
    const char* what;
    std::function<void(StructColumn&, StructTable&, TableStatementContext&)> set;
    uint8_t type;
    uint16_t len;
    std::string clause;
  };
  auto none = [](StructColumn&, StructTable&, TableStatementContext&) {};
  auto collated = [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_nCollationId = 1; };
  // Status 1 makes the column NOT NULL. NOT FOR REPLICATION ends in a blank and the NULL text
  // begins with one, hence the two blanks between them in the expected clauses.
  auto identity = [](StructColumn& c, StructTable& t, TableStatementContext&) {
    c.m_strIdentitySeed = "1";
    c.m_strIdentityIncrement = "1";
    c.m_nColumnStatus = 1;
    t.m_bIdentityNotForReplication = 1;
  };
  // Overrides the length given in the case. A collation is set as well, so the varbinary(max) case
  // also shows that a binary type gets no collate clause.
  auto max = [](StructColumn& c, StructTable&, TableStatementContext&) {
    c.m_nMaxLengthRaw = 0xFFFF;
    c.m_nMaxLength = 0xFFFF;
    c.m_nCollationId = 1;
  };
  // Lengths are in bytes: 80 gives nvarchar(40) and 50 gives nchar(25), while varchar keeps its
  // 10.
  const Case cases[] = {
      {"int", none, 56, 4, "int NULL"},
      // The identity int of the 7.0/2000 example, here with the 2005 pieces.
      {"identity int not for replication", identity, 56, 4, "int IDENTITY(1 ,1 )  NOT FOR REPLICATION  NOT NULL"},
      {"identity bigint: one blank", identity, 127, 8, "bigint IDENTITY(1 ,1 ) NOT FOR REPLICATION  NOT NULL"},
      {"nvarchar(40) collated", collated, 231, 80, "nvarchar(40) collate Latin1_General_CI_AS NULL"},
      {"unknown collation id: no clause", none, 167, 10, "varchar(10) NULL"},
      // "(max)" whatever the detected version: len/2 would be an invalid length.
      {"nvarchar(max)", max, 231, 0, "nvarchar(max) collate Latin1_General_CI_AS NULL"},
      {"varbinary(max)", max, 165, 0, "varbinary(max) NULL"},
      {"nchar halves", none, 239, 50, "nchar(25) NULL"},
      {"decimal", [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_nPrecision = 38; c.m_nScale = 4; },
       106, 17, "decimal(38,4) NULL"},
      {"datetime2(3)", [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_nScale = 3; }, 42, 7,
       "datetime2(3) NULL"},
      {"rowguidcol", [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_bIsRowGuidCol = 1; c.m_nColumnStatus = 1; },
       36, 16, "uniqueidentifier ROWGUIDCOL NOT NULL"},
      {"sparse int", [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_bIsSparse = 1; }, 56, 4,
       "int SPARSE NULL"},
      {"sparse text: no SPARSE", [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_bIsSparse = 1; }, 35, 16,
       "text NULL"},
      {"column set", [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_bIsColumnSet = 1; c.m_bIsSparse = 1; },
       241, 0xFFFF, "xml SPARSE COLUMN_SET FOR ALL_SPARSE_COLUMNS"},
      {"xml", none, 241, 0xFFFF, "xml NULL"},
      {"sparse hierarchyid", [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_nUserTypeId = 128; c.m_bIsSparse = 1; },
       240, 892, "HIERARCHYID SPARSE NULL"},
      {"sparse geometry: no SPARSE", [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_nUserTypeId = 129; c.m_bIsSparse = 1; },
       240, 0xFFFF, "GEOMETRY NULL"},
      {"geography", [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_nUserTypeId = 130; }, 240, 0xFFFF,
       "GEOGRAPHY NULL"},
      {"CLR kind unknown before 2008", [](StructColumn& c, StructTable&, TableStatementContext& x) { c.m_nUserTypeId = 128; x.sql2008Plus = false; },
       240, 0xFFFF, "varbinary(max) NULL"},
      {"user type with identity", [](StructColumn& c, StructTable& t, TableStatementContext&) {
         // User type id 167 differs from system type 56, so the look-up runs with key 300 and
         // finds Phone. Collation and sparse flag are set to show that neither is written after a
         // user type's name.
         c.m_nUserTypeId = 167; c.m_nSystemTypeId = 56; c.m_nUserTypeId2005 = 300; c.m_nCollationId = 1;
         c.m_bIsSparse = 1; c.m_strIdentitySeed = "5"; c.m_strIdentityIncrement = "2"; t.m_bIdentityNotForReplication = 1; },
       56, 4, "[Phone] IDENTITY(5,2) NOT FOR REPLICATION  NULL"},
      {"user type not listed: system type", [](StructColumn& c, StructTable&, TableStatementContext&) {
         // Key 999 is not in the list, so the clause falls back to the base type int. The note
         // this causes is not checked here but in ColumnWhoseUserTypeIsLostIsNamed.
         c.m_nUserTypeId = 167; c.m_nUserTypeId2005 = 999; }, 56, 4, "int NULL"},
      {"computed persisted", [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_nColumnId = 9; c.m_bIsComputed = 1; c.m_bIsPersisted = 1; },
       56, 4, "AS ([a]*(2)) PERSISTED"},
      {"computed without text: its type", [](StructColumn& c, StructTable&, TableStatementContext&) { c.m_bIsComputed = 1; },
       56, 4, "int NULL"},
      {"type id not known", none, 200, 4, ""},
      {"timestamp", none, 189, 8, "timestamp NULL"},
  };
  for (const Case& k : cases) {
    Ctx x;
    StructColumn c = Col(1, "c", k.type, k.len);
    StructTable t = Table("dbo", "T", {});
    // Runs after Col and Table so that a case can replace what they set, including the type and
    // the column id.
    k.set(c, t, x.ctx);
    EXPECT_EQ(ColumnClause2005(c, t, x.ctx), k.clause) << k.what;
  }
}

// A computed column whose stored text is more than one expression keeps the CREATE
// TABLE whole: the column is declared by its type and the refusal noted, on both
// catalogs.
TEST(TableStatements2005Test, ComputedTextThatIsNotOneExpressionIsLeftOut) {
  // The first nine characters, "([a]*(2))", are a whole expression, so the refusal names offset 9,
  // the comma after it. Pasted in unchanged, the text would close the column list and begin a
  // second statement.
  const std::string tainted = "([a]*(2)), [b] AS (1)) ; SELECT 7 AS qq --";
  for (bool sql2005 : {true, false}) {
    Ctx x;
    x.ctx.sql2005Plus = sql2005;
    x.ctx.definitionText = [&](int32_t, uint16_t col) { return col == 9 ? tainted : std::string(); };
    StructColumn c = Col(9, "Total", 56, 4);
    c.m_bIsComputed = 1;
    // The 2005 catalog marks a computed column by its flag and the older one by leaf offset 0.
    // Setting both lets one record serve both runs.
    c.m_nLeafOffset = 0;
    StructColumn stored = Col(1, "a", 56, 4);
    // Without an offset of its own this column would count as computed in the 7.0/2000 run.
    stored.m_nLeafOffset = 4;
    StructTable t = Table("dbo", "T", {stored, c});
    const std::string create = sql2005 ? CreateTableStatement2005(t, x.ctx) : [&] {
      int counter = 0;
      return CreateTableStatement2000(t, x.ctx, &counter);
    }();
    // Two things are checked: nothing of the refused text reaches the statement, and the column is
    // still there under its type.
    EXPECT_EQ(create.find("SELECT"), std::string::npos) << create;
    EXPECT_NE(create.find("[Total] int NULL"), std::string::npos) << create;
    const std::string table = sql2005 ? "[dbo].[T]" : "[dbo.T]";
    const std::vector<std::string> want = {
        "Not saved : the expression of computed column [Total] of table " + table,
        "Refused by the recovery : \",\" where an operator belongs at offset 9; the column is declared by its type",
        "Stored text : " + tainted};
    // Comparing the whole list also proves that ComputedTextLost adds no fourth note for a text
    // that was refused, not missing.
    EXPECT_EQ(x.notes, want);
  }
}

// A computed column's expression is never empty: an empty one could not be read. The
// column is declared by its type, noted, and counted; one whose text was read is not.
TEST(TableStatements2005Test, ComputedColumnWhoseTextIsLostIsNotedAndCounted) {
  for (bool sql2005 : {true, false}) {
    for (bool lost : {true, false}) {
      SCOPED_TRACE(std::string(sql2005 ? "2005" : "2000") + (lost ? ", text lost" : ", text read"));
      Ctx x;
      x.ctx.sql2005Plus = sql2005;
      // Column 2 is the computed one; its text is there or empty according to the run, and column
      // 1 has none in either.
      x.ctx.definitionText = [&](int32_t, uint16_t col) { return col == 2 && !lost ? "([a]*(2))" : std::string(); };
      StructColumn stored = Col(1, "a", 56, 4);
      stored.m_nLeafOffset = 4;
      // The leaf offset is left alone here, and the 7.0/2000 run counts on it being 0 to see the
      // column as computed.
      StructColumn computed = Col(2, "Total", 60, 8);
      computed.m_bIsComputed = 1;
      StructTable t = Table("dbo", "T", {stored, computed});
      int counter = 0;
      const std::string create =
          sql2005 ? CreateTableStatement2005(t, x.ctx) : CreateTableStatement2000(t, x.ctx, &counter);
      const std::string table = sql2005 ? "[dbo].[T]" : "[dbo.T]";
      EXPECT_NE(create.find(lost ? "[Total] money NULL" : "[Total] AS ([a]*(2))"), std::string::npos) << create;
      const std::string note = "Damaged data skipped: the expression of computed column [Total] of table " + table +
                               " could not be read; the column is declared by its type";
      EXPECT_EQ(x.notes, lost ? std::vector<std::string>{note} : std::vector<std::string>{});
      // The count comes from a separate look-up, so this holds it to the same verdict as the note
      // above.
      EXPECT_EQ(ComputedTextsLost(t, x.ctx), lost ? 1 : 0);
    }
  }
}

// A column of one of the database's own types (id above 256) that the catalog does not
// hold is declared by its base type and named; a type found, or one of the server's
// own, is no loss.
TEST(TableStatements2005Test, ColumnWhoseUserTypeIsLostIsNamed) {
  // named tells whether the column is expected to be reported as having lost its user type.
  struct Case {
    uint32_t userType;
    std::string clause;
    bool named;
  };
  const Case cases[] = {
      {300, "[Phone] NULL", false},  // held by the catalog
      {301, "varchar(20) collate Latin1_General_CI_AS NULL", true},
      {256, "nvarchar(10) collate Latin1_General_CI_AS NULL", false},  // sysname
  };
  for (const Case& k : cases) {
    for (bool sql2005 : {true, false}) {
      SCOPED_TRACE(std::to_string(k.userType) + (sql2005 ? " 2005" : " 2000"));
      Ctx x;
      x.ctx.sql2005Plus = sql2005;
      // With 20 bytes the base types read nvarchar(10) for sysname and varchar(20) for the others.
      StructColumn c = Col(1, "code", k.userType == 256 ? 231 : 167, 20);
      if (k.userType == 256) c.m_nMaxLength = c.m_nMaxLengthRaw = 20;
      c.m_nCollationId = 1;
      c.m_nLeafOffset = 4;
      // The narrow field keeps the low byte: 300 becomes 44, 301 becomes 45 and 256 becomes 0.
      // These differ from 167 and 231, so ColumnClause2005 goes on to look up the full id.
      c.m_nUserTypeId = uint8_t(k.userType);
      c.m_nUserTypeId2005 = k.userType;
      // The older key holds the user type id in the upper 16 bits and the system type in the lower
      // ones; for 300 and varchar it is (300 << 16) | 167.
      c.m_nUserTypeKey = (k.userType << 16) | c.m_nSystemTypeId;
      // The listed type needs its key in the form of the catalog under test, or Phone would not be
      // found and its case would report a loss.
      x.types[0].m_nTypeKey = sql2005 ? 300 : (300u << 16) | 167;
      StructTable t = Table("dbo", "T", {c});
      int counter = 0;
      const std::string create =
          sql2005 ? CreateTableStatement2005(t, x.ctx) : CreateTableStatement2000(t, x.ctx, &counter);
      // The clause is compared for the 2005 statement alone; the 7.0/2000 run is checked by its
      // notes.
      if (sql2005) {
        EXPECT_NE(create.find("[code] " + k.clause), std::string::npos) << create;
      }
      const std::string table = sql2005 ? "[dbo].[T]" : "[dbo.T]";
      const std::string note = "Damaged data skipped: the user type (id " + std::to_string(k.userType) +
                               ") of column [code] of table " + table +
                               " could not be read; the column is declared by its base type";
      // Id 256 is the last of the server's own types, so a missing row for it is no damage and the
      // list stays empty.
      EXPECT_EQ(x.notes, k.named ? std::vector<std::string>{note} : std::vector<std::string>{});
    }
  }
}

TEST(TableStatements2005Test, UnknownClrKindIsNoted) {
  Ctx x;
  StructColumn c = Col(1, "Shape", 240, 0xFFFF);
  // Id 0 names no CLR type, which leads TypeOf to varbinary(max). It also differs from system type
  // 240, so a user type is looked for first, but that search must not add a second note.
  c.m_nUserTypeId = 0;
  // Called for its note; the returned clause is not needed.
  ColumnClause2005(c, Table("dbo", "T", {}), x.ctx);
  ASSERT_EQ(x.notes.size(), 1u);
  EXPECT_NE(x.notes[0].find("[Shape]"), std::string::npos);
  EXPECT_NE(x.notes[0].find("varbinary(max)"), std::string::npos);
}

// A collation id without a name of its own is declared with the default name, as the
// name table says, and noted with the code page its values are read in; a named id, and
// the id whose name is the default, are not noted. The 7.0/2000 writer declares the
// collation of char and text columns alone.
TEST(TableStatements2005Test, ACollationWithoutANameIsNoted) {
  struct Case {
    bool sql2005;
    uint8_t type;
    uint32_t collation;
    const char* declared;  // the column's definition
    // The int case has an id without a name too, yet expects no note: a type that is not a
    // character type does not ask for its collation.
    bool noted;
  } const cases[] = {
      {true, 167, 0x3400D008, "varchar(10) collate SQL_Latin1_General_CP1_CI_AS NULL", false},
      {true, 167, 0xD008, "varchar(10) collate Latin1_General_CI_AS NULL", false},
      {true, 167, 0x3400D009, "varchar(10) collate Latin1_General_CI_AS NULL", true},
      {true, 231, 0x0400D015, "nvarchar(5) collate Latin1_General_CI_AS NULL", true},
      {true, 56, 0x3400D009, "int NULL", false},
      {false, 175, 0x3400D009, "char(10) collate Latin1_General_CI_AS NULL", true},
      {false, 231, 0x3400D009, "nvarchar(5) NULL", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.collation));
    Ctx x;
    // Replaces the single-name stub of Ctx with the real name table, since the test is about which
    // ids that table knows.
    x.ctx.collationName = [](uint32_t id) { return CollationName(id); };
    x.ctx.sql2005Plus = c.sql2005;
    // Ten bytes give varchar(10) and char(10), but nvarchar(5).
    StructColumn col = Col(1, "v", c.type, c.type == 56 ? 4 : 10);
    col.m_nCollationId = c.collation;
    col.m_nLeafOffset = 4;  // stored: not a computed column
    StructTable t = Table("dbo", "T", {col});
    // The 7.0/2000 writer prints the stored name as one identifier, so the schema is dropped here
    // to get [T].
    if (!c.sql2005) t.m_strTableName = "T";
    int counter = 0;
    const std::string create =
        c.sql2005 ? CreateTableStatement2005(t, x.ctx) : CreateTableStatement2000(t, x.ctx, &counter);
    EXPECT_NE(create.find("[v] " + std::string(c.declared)), std::string::npos) << create;
    if (c.noted) {
      // Stops the test if there is no note, because the next check reads the first one.
      ASSERT_EQ(x.notes.size(), 1u);
      EXPECT_EQ(x.notes[0], std::string("Column [v] of ") + (c.sql2005 ? "[dbo].[T]" : "[T]") + ": collation id " +
                                std::to_string(c.collation) +
                                " has no name here; declared collate Latin1_General_CI_AS, its values read in code "
                                "page " + std::to_string(CollationCodePage(c.collation)));
    } else {
      // The message reads notes[0] only when the check fails, and it fails exactly when there is a
      // first note.
      EXPECT_TRUE(x.notes.empty()) << x.notes[0];
    }
  }
}

// Compares whole CREATE TABLE texts, above all the place of the closing parentheses with and
// without a primary key, and the note left when the key is dropped.
TEST(TableStatements2005Test, CreateTableStatements) {
  // Returns a new table with a two-column key at each call, so the variants below can change
  // theirs without touching one another.
  auto keyed = [] {
    StructTable t = Table("dbo", "Log", {Col(1, "id", 56, 4, true), Col(2, "at", 61, 8, true)});
    t.m_strPrimaryKeyName2005 = "PK_Log";
    t.m_bClusteredPrimaryKey = 1;
    // Entries hold the column id and the descending flag: [id] ascending, then [at] descending.
    // The ascending one keeps a blank before the comma, as in "[id] ,[at] DESC".
    t.m_arrPrimaryKey2005 = {{1, 0}, {2, 1}};
    return t;
  };
  struct Case {
    const char* what;
    StructTable table;
    bool compression;
    std::string text;
    std::string note = "";
  };
  StructTable page = keyed();
  page.m_nCompressionLevel = 2;
  StructTable row = Table("dbo", "Heap", {Col(1, "a", 56)});
  row.m_nCompressionLevel = 1;
  StructTable missingFirst = keyed();
  // Column 5 does not exist but column 2 does. The expected text has no key at all, rather than
  // one on [at] alone.
  missingFirst.m_arrPrimaryKey2005 = {{5, 0}, {2, 0}};
  StructTable noneFound = keyed();
  noneFound.m_arrPrimaryKey2005 = {{5, 0}};
  StructTable nonclustered = keyed();
  nonclustered.m_bClusteredPrimaryKey = 0;
  nonclustered.m_arrPrimaryKey2005 = {{1, 0}};
  // Every "]" in a name is doubled inside the brackets, so "PK]" becomes [PK]]] and "a]b]c"
  // becomes [a]]b]]c]. The dot in the schema must not split it into two names. The clustered flag
  // is not set, hence NONCLUSTERED.
  StructTable odd = Table("Sales.EU", "Order]s 'x'", {Col(1, "a]b]c", 56), Col(2, "Ship Date", 61)});
  odd.m_strPrimaryKeyName2005 = "PK]";
  odd.m_arrPrimaryKey2005 = {{1, 0}};
  const Case cases[] = {
      {"key with page compression", page, true,
       "create table [dbo].[Log]([id] int NOT NULL,[at] datetime NOT NULL,CONSTRAINT [PK_Log] PRIMARY KEY CLUSTERED ( "
       "[id] ,[at] DESC) WITH (DATA_COMPRESSION=PAGE))"},
      {"the same sent again without compression", page, false,
       "create table [dbo].[Log]([id] int NOT NULL,[at] datetime NOT NULL,CONSTRAINT [PK_Log] PRIMARY KEY CLUSTERED ( "
       "[id] ,[at] DESC))"},
      {"heap with row compression", row, true, "create table [dbo].[Heap]([a] int NULL) WITH (DATA_COMPRESSION=ROW)"},
      {"a key column missing: the key is left out whole", missingFirst, true,
       "create table [dbo].[Log]([id] int NOT NULL,[at] datetime NOT NULL)",
       "Primary key [PK_Log] of [dbo].[Log] not created: a column of it is not in the table"},
      {"no key column found: no constraint", noneFound, true,
       "create table [dbo].[Log]([id] int NOT NULL,[at] datetime NOT NULL)",
       "Primary key [PK_Log] of [dbo].[Log] not created: a column of it is not in the table"},
      {"nonclustered", nonclustered, true,
       "create table [dbo].[Log]([id] int NOT NULL,[at] datetime NOT NULL,CONSTRAINT [PK_Log] PRIMARY KEY NONCLUSTERED "
       "( [id] ))"},
      {"names with ] ' . and blanks", odd, true,
       "create table [Sales.EU].[Order]]s 'x']([a]]b]]c] int NULL,[Ship Date] datetime NULL,CONSTRAINT [PK]]] "
       "PRIMARY KEY NONCLUSTERED ( [a]]b]]c] ))"},
      {"no columns", Table("dbo", "Empty", {}), true, "create table [dbo].[Empty]()"},
  };
  for (const Case& k : cases) {
    Ctx x;
    std::string text = CreateTableStatement2005(k.table, x.ctx, k.compression);
    EXPECT_EQ(text, k.text) << k.what;
    // A case without an expected note requires an empty list, so a stray note fails as well.
    EXPECT_EQ(x.notes, k.note.empty() ? std::vector<std::string>{} : std::vector<std::string>{k.note}) << k.what;
    // The table without columns is compared by its text alone.
    if (!k.table.m_listColumns.empty()) {
      EXPECT_EQ(fixture::StatementShapeFault(text), "") << k.what;
    }
  }
}

TEST(TableStatements2005Test, XmlIndexesOnTwoColumns) {
  StructTable t = Table("dbo", "Docs", {Col(1, "id", 56), Col(2, "Body", 241), Col(3, "Meta", 241)});
  // Entries are column id, name and secondary type. XP_Body_Path stands before its primary,
  // XP_Lost names a column that does not exist and XP_NoPrimary sits on a column without a primary
  // index. Odd has an unknown letter and is skipped with neither statement nor note, which is why
  // two notes are expected below.
  t.m_arrXmlKeys = {{2, "XP_Body_Path", 'P'},  {2, "PXML_Body", 0},      {2, "XV_Body", 'V'},
                    {2, "XR_Body", 'R'},       {3, "PXML_Meta", 0},      {3, "XP_Meta", 'P'},
                    {9, "XP_Lost", 'P'},       {3, "Odd", 'Q'},          {1, "XP_NoPrimary", 'P'}};
  Ctx x;
  std::vector<std::string> expected = {
      "Create Primary xml index [PXML_Body] on [dbo].[Docs]([Body])",
      "Create Primary xml index [PXML_Meta] on [dbo].[Docs]([Meta])",
      // A secondary entry before its primary still names the primary of its column.
      "Create xml index [XP_Body_Path] on [dbo].[Docs]([Body]) using xml index [PXML_Body] for path",
      "Create xml index [XV_Body] on [dbo].[Docs]([Body]) using xml index [PXML_Body] for value",
      "Create xml index [XR_Body] on [dbo].[Docs]([Body]) using xml index [PXML_Body] for property",
      "Create xml index [XP_Meta] on [dbo].[Docs]([Meta]) using xml index [PXML_Meta] for path",
  };
  // The order is part of the check: primaries come first, then the secondary ones in the order the
  // catalog lists them.
  EXPECT_EQ(XmlIndexStatements(t, x.ctx), expected);
  // The entry without a column and the one without a primary are named in the log.
  ASSERT_EQ(x.notes.size(), 2u);
  EXPECT_NE(x.notes[0].find("[XP_Lost]"), std::string::npos);
  EXPECT_NE(x.notes[1].find("[XP_NoPrimary]"), std::string::npos);
}

// Walks through the options alone and combined, since the comma before an option depends on which
// ones were written earlier.
TEST(TableStatements2005Test, IndexOptionLists) {
  struct Case {
    const char* what;
    IndexOptions o;
    std::string text;
  };
  // The arguments are, in order, index or constraint, unique, ignore duplicates, fill factor, pad,
  // statistics, page locks and row locks.
  auto opts = [](bool idx, bool unique, bool ign, uint8_t ff, bool pad, bool stats, bool page, bool row) {
    IndexOptions o;
    o.forIndex = idx;
    o.unique = unique;
    o.ignoreDupKey = ign;
    o.fillFactor = ff;
    o.padIndex = pad;
    o.statisticsNoRecompute = stats;
    o.disallowPageLocks = page;
    o.disallowRowLocks = row;
    return o;
  };
  // The odd blanks are intended parts of the texts. Page locks alone start with a blank after
  // "WITH (", and a lock option ends with one after OFF, so two of them are parted by " , ".
  const Case cases[] = {
      {"none", opts(true, false, false, 0, false, false, false, false), ""},
      {"pad alone writes nothing", opts(true, false, false, 0, true, false, false, false), ""},
      {"fill factor and pad", opts(true, false, false, 80, true, false, false, false),
       "WITH (FILLFACTOR = 80, PAD_INDEX = ON )"},
      {"ignore dup, non-unique", opts(true, false, true, 0, false, false, false, false), "WITH (IGNORE_DUP_KEY=OFF)"},
      {"ignore dup, unique", opts(true, true, true, 0, false, false, false, false), "WITH (IGNORE_DUP_KEY=ON)"},
      {"ignore dup, constraint", opts(false, false, true, 0, false, false, false, false), "WITH (IGNORE_DUP_KEY = ON)"},
      {"statistics alone", opts(true, false, false, 0, false, true, false, false), "WITH (STATISTICS_NORECOMPUTE = ON)"},
      {"page locks alone", opts(true, false, false, 0, false, false, true, false), "WITH ( ALLOW_PAGE_LOCKS  = OFF )"},
      {"row locks alone", opts(true, false, false, 0, false, false, false, true), "WITH ( ALLOW_ROW_LOCKS = OFF )"},
      {"page and row locks", opts(true, false, false, 0, false, false, true, true),
       "WITH ( ALLOW_PAGE_LOCKS  = OFF , ALLOW_ROW_LOCKS = OFF )"},
      {"all five on a unique index", opts(true, true, true, 90, true, true, true, true),
       "WITH (IGNORE_DUP_KEY=ON, FILLFACTOR = 90, PAD_INDEX = ON ,STATISTICS_NORECOMPUTE = ON, ALLOW_PAGE_LOCKS  = OFF "
       ", ALLOW_ROW_LOCKS = OFF )"},
  };
  for (const Case& k : cases) EXPECT_EQ(IndexOptionList2005(k.o), k.text) << k.what;
}

TEST(TableStatements2005Test, IndexesAndUniqueConstraints) {
  // The dot in the table name and the blank in a column name show that both stay inside their
  // brackets.
  StructTable t = Table("Sales", "Order.Lines", {Col(1, "a", 56), Col(2, "b", 56), Col(3, "c", 56), Col(4, "d", 56),
                                                  Col(5, "Ship Date", 61)});
  // Column entries hold the id, the descending flag and the included flag. The included count is
  // filled in as a catalog would, but IndexStatement2005 splits the columns by their flags.
  auto index = [](const char* name, std::vector<structColindex> cols, uint16_t included = 0) {
    structIndex x;
    x.m_strIndexName = name;
    x.m_arrIndexColumns = std::move(cols);
    x.m_nIncludedColumnCount = included;
    return x;
  };
  structIndex plain = index("IX_a", {{1, 0, 0}});
  structIndex unique = index("UX", {{1, 0, 0}});
  unique.m_bUnique = unique.m_bClustered = 1;
  // Columns 1 and 2 form the key and 3 and 4 go to INCLUDE, where the separator is a comma without
  // a blank.
  structIndex included = index("IX_inc", {{1, 0, 0}, {2, 1, 0}, {3, 0, 1}, {4, 0, 1}}, 2);
  structIndex lostLast = index("IX_lost", {{1, 0, 0}, {9, 0, 0}});
  // The missing column 9 is merely an included one, yet the whole index must be left out.
  structIndex lostIncluded = index("IX_lostinc", {{1, 0, 0}, {9, 0, 1}, {3, 0, 1}}, 2);
  structIndex withOptions = index("IX_opt", {{5, 1, 0}});
  withOptions.m_nFillFactor = 70;
  withOptions.m_bDisallowRowLocks = 1;
  struct Case {
    structIndex x;
    std::string text;
  };
  const Case cases[] = {
      {plain, "create index [IX_a] on [Sales].[Order.Lines] ([a])"},
      {unique, "create UNIQUE clustered index [UX] on [Sales].[Order.Lines] ([a])"},
      {included, "create index [IX_inc] on [Sales].[Order.Lines] ([a], [b] DESC)INCLUDE ([c],[d])  "},
      // An index that names a column the table does not hold is left out whole.
      {lostLast, ""},
      {lostIncluded, ""},
      {withOptions,
       "create index [IX_opt] on [Sales].[Order.Lines] ([Ship Date] DESC)WITH (FILLFACTOR = 70, ALLOW_ROW_LOCKS = OFF )"},
      {index("IX_empty", {}), ""},
  };
  for (const Case& k : cases) {
    std::string text = IndexStatement2005(t, k.x);
    EXPECT_EQ(text, k.text) << k.x.m_strIndexName;
    // Runs for the empty texts too, which have to pass as having no fault.
    EXPECT_EQ(fixture::StatementShapeFault(text), "") << text;
  }

  // One record is reused and changed step by step, so the flags set for a later check stay on for
  // those after it.
  structUniqueKey u;
  u.m_strConstraintName = "UQ_ab";
  // Descending is the second value, so [Ship Date] gets DESC. The expected text has two blanks
  // after UNIQUE, because the clustered word brings its own in front.
  u.m_arrKeyColumns = {{1, 0, 0}, {5, 1, 0}};
  EXPECT_EQ(UniqueConstraintStatement2005(t, u),
            "ALTER TABLE [Sales].[Order.Lines] ADD CONSTRAINT [UQ_ab] UNIQUE  nonclustered ([a], [Ship Date] DESC) ");
  u.m_arrKeyColumns = {{1, 0, 0}, {9, 0, 0}, {5, 1, 0}};
  EXPECT_EQ(UniqueConstraintStatement2005(t, u), "") << "a column the table does not hold: left out whole";
  u.m_bClustered = 1;
  // Expects ON although no unique flag is set in the options: a constraint is unique by nature and
  // takes the spelling chosen by forIndex false.
  u.m_bIgnoreDupKey = 1;
  u.m_arrKeyColumns = {{2, 0, 0}};
  EXPECT_EQ(UniqueConstraintStatement2005(t, u),
            "ALTER TABLE [Sales].[Order.Lines] ADD CONSTRAINT [UQ_ab] UNIQUE  clustered ([b]) WITH (IGNORE_DUP_KEY = ON)");
  u.m_arrKeyColumns.clear();
  EXPECT_EQ(UniqueConstraintStatement2005(t, u), "");
}

// Asks little of the texts: the builders have to return, and two of the results must not be empty.
TEST(TableStatements2005Test, DamagedRecordsGiveTextsWithoutCrashing) {
  // Empty names, unknown types, keys and indexes without columns, odd XML types.
  StructTable t;
  // Two columns share id 0, so a look-up by id finds the first. The third has a name of 300 "]",
  // which doubling stretches to 600 characters.
  t.m_listColumns = {Col(0, "", 0), Col(0, "", 255), Col(65535, std::string(300, ']'), 240)};
  t.m_listColumns[2].m_nUserTypeId = 255;
  // Ids 65535 and 0 are found and 7 is not, so the primary key is dropped.
  t.m_arrPrimaryKey2005 = {{65535, 1}, {0, 0}, {7, 0}};
  t.m_arrXmlKeys = {{0, "", 0}, {7, "", 'P'}, {65535, "", char(0xFF)}};
  t.m_listIndexes = {structIndex{}};
  // The included flag 7 is neither 0 nor 1, so the entry lands in neither column list. The
  // statement is still built, because the entry's column 0 exists in the table.
  t.m_listIndexes[0].m_arrIndexColumns = {{0, 5, 7}};
  t.m_listIndexes[0].m_nIncludedColumnCount = 9;
  Ctx x;
  // Calling an empty std::function throws std::bad_function_call, so this checks that both
  // look-ups are tested before use.
  x.ctx.definitionText = nullptr;
  x.ctx.collationName = nullptr;
  EXPECT_FALSE(CreateTableStatement2005(t, x.ctx).empty());
  // The result is dropped: here it is enough that the call returns.
  XmlIndexStatements(t, x.ctx);
  EXPECT_FALSE(IndexStatement2005(t, t.m_listIndexes[0]).empty());
}

}  // namespace
}  // namespace mq
