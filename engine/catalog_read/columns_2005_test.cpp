#include <algorithm>

#include <gtest/gtest.h>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/system_rows/column_row_rules.h"
#include "engine/files/database_files.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::CatalogFixture2005;
using fixture::ColumnRow2005;
using fixture::ColumnRowFields;
using fixture::ColumnRowLength;
using fixture::ObjectRow2005;
using E = CatalogRead;

ColumnRowFields Col(int32_t owner, uint32_t id, const std::string& name, uint8_t type, uint16_t length,
               uint32_t status = 1) {
  ColumnRowFields c;
  c.owner = owner;
  c.columnId = id;
  c.name = name;
  c.typeId = type;
  c.userType = type;
  c.rawLength = length;
  c.length = ColumnRowLength(length);
  c.status = status;
  return c;
}

TEST(Columns2005Test, ColumnsInIdOrderWithGapsIdentitiesAndBindings) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(200, 1, "D ", "DF_T"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(201, 1, "R ", "R_T"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(300, 1, "V ", "V1"));
  f.Add(&SystemTablePages::objects, ObjectRow2005(301, 1, "FN", "F1"));
  // Column 2 was dropped: ids 1 and 3 remain; rows come out of order.
  ColumnRowFields c3 = Col(100, 3, "Amount", 106, 9, 1);
  c3.precision = 10;
  c3.scale = 2;
  // Decimal identity: 20 bytes, then per value a length byte at 20 / 40 and its
  // bytes from 23 / 43 (sign byte 1 = positive, then the magnitude).
  std::string idt(60, '\0');
  idt[20] = 9;
  idt.replace(23, 9, Bytes().U8(1).U64(500).str());   // increment 5.00
  idt[40] = 9;
  idt.replace(43, 9, Bytes().U8(1).U64(100).str());   // seed 1.00
  c3.identity = idt;
  c3.defaultId = 200;
  c3.ruleId = 201;
  f.Add(&SystemTablePages::columns, ColumnRow2005(c3));
  ColumnRowFields c1 = Col(100, 1, "Id", 52, 2, 1);
  c1.identity = Bytes().U16(1).U16(0xFFFF).U16(1).str();  // smallint: increment -1, seed 1
  c1.defaultId = 200;
  f.Add(&SystemTablePages::columns, ColumnRow2005(c1));
  f.Add(&SystemTablePages::columns, ColumnRow2005(Col(300, 1, "vc1", 56, 4)));
  f.Add(&SystemTablePages::columns, ColumnRow2005(Col(300, 2, "vc2", 56, 4)));
  f.Add(&SystemTablePages::columns, ColumnRow2005(Col(301, 0, "", 56, 4)));
  f.Add(&SystemTablePages::columns, ColumnRow2005(Col(999, 1, "orphan", 56, 4)));
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  ASSERT_EQ(e.catalog().m_listTables.size(), 1u);
  const StructTable& t = *e.catalog().m_listTables[0];
  ASSERT_EQ(t.m_listColumns.size(), 2u);
  EXPECT_EQ(t.m_nColumnCount, 2);
  EXPECT_EQ(t.m_listColumns[0].m_nColumnId, 1);
  EXPECT_EQ(t.m_listColumns[1].m_nColumnId, 3);
  EXPECT_EQ(t.m_listColumns[0].m_strTypeDefinition, "smallint IDENTITY(1 ,-1 ) ,NOT NULL");
  EXPECT_EQ(t.m_listColumns[1].m_strIdentitySeed, "0000000001.00");
  EXPECT_EQ(t.m_listColumns[1].m_strIdentityIncrement, "0000000005.00");
  EXPECT_EQ(t.m_listColumns[1].m_strTypeDefinition, "decimal(10,2) IDENTITY(0000000001.00 ,0000000005.00 ) ,NOT NULL");
  EXPECT_EQ(t.m_bHasIdentity, 1);
  ASSERT_EQ(e.catalog().m_listDefaults[0].m_listBindings.size(), 2u);
  EXPECT_EQ(e.catalog().m_listDefaults[0].m_listBindings[0].m_strTableName, "dbo.T");
  EXPECT_EQ(e.catalog().m_listDefaults[0].m_listBindings[0].m_strColumnName, "Amount");
  ASSERT_EQ(e.catalog().m_listRules[0].m_listBindings.size(), 1u);
  ASSERT_EQ(e.catalog().m_listViewColumns.size(), 2u);
  EXPECT_EQ(e.catalog().m_listViewColumns[1].m_nMemberId, 2);
  EXPECT_EQ(e.catalog().m_listViewColumns[1].m_strName, "vc2");
  ASSERT_EQ(e.catalog().m_listFunctionParams.size(), 1u);
  EXPECT_EQ(e.catalog().m_listFunctionParams[0].m_nMemberId, 0);
}

TEST(Columns2005Test, FlagsSetTableAndApplicationFields) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
  f.Add(&SystemTablePages::columns, ColumnRow2005(Col(100, 1, "s", 56, 4, 0x1000000)));
  f.Add(&SystemTablePages::columns, ColumnRow2005(Col(100, 2, "fs", 165, 0xFFFF, 0x20)));
  ColumnRowFields tiny = Col(100, 3, "n", 48, 1, 1);
  tiny.identity = Bytes().U8(0).U8(0xFF).U8(7).str();
  f.Add(&SystemTablePages::columns, ColumnRow2005(tiny));
  f.Add(&SystemTablePages::columns, ColumnRow2005(Col(100, 4, "calc", 60, 8, 0x90)));
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  const StructTable& t = *e.catalog().m_listTables[0];
  EXPECT_EQ(t.m_bHasSparseColumns, 1);
  EXPECT_EQ(f.app.m_bHasFileStream, 1);
  EXPECT_EQ(t.m_listColumns[0].m_strTypeDefinition, "int ,Sparse ,NULL");
  EXPECT_EQ(t.m_listColumns[2].m_strIdentityIncrement, "255");
  EXPECT_EQ(t.m_listColumns[2].m_strIdentitySeed, "7");
  EXPECT_EQ(t.m_listColumns[3].m_bLeafPositionTaken, 1);
  EXPECT_EQ(t.m_listColumns[3].m_strTypeDefinition, "Computed, money ,NULL");
}

// A column row keeps the column's length twice, the stored length (0xFFFF for a (max)
// type) and the length the type texts and values use: equal, but 8000 beside the (max)
// mark, and any beside it for a CLR type of no fixed size. Lengths that disagree are a
// damaged row: named, and its column counted as left out, never declared with one of them.
// A text, ntext or image column holds a 16-byte pointer in its rows: any length passes.
TEST(Columns2005Test, ARowWhoseTwoLengthsDisagreeIsADamagedRow) {
  struct Case {
    uint8_t type;
    uint16_t rawLength, length;
    bool damaged;
  } const cases[] = {
      {231, 100, 100, false},     {231, 100, 0, true},        {231, 100, 200, true},
      {239, 20, 10, true},        {167, 40, 40, false},       {175, 1, 0, true},
      {56, 4, 0, true},           {56, 4, 4, false},          {106, 9, 5, true},
      {231, 0xFFFF, 8000, false}, {231, 0xFFFF, 0, true},     {231, 0xFFFF, 0xFFFF, true},
      {165, 0xFFFF, 8000, false}, {167, 0xFFFF, 4000, true},  {241, 0xFFFF, 8000, false},
      {241, 0xFFFF, 7744, true},  {240, 892, 892, false},     {240, 892, 0, true},
      {240, 0xFFFF, 8000, false}, {240, 0xFFFF, 0xFFFF, false},
      {99, 3000, 3000, false},    {99, 6000, 6000, false},    {34, 3000, 3000, false},
      {34, 6000, 6000, false},    {99, 6000, 16, false},      {35, 16, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.rawLength) + "/" + std::to_string(c.length));
    CatalogFixture2005 f;
    f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
    f.Add(&SystemTablePages::columns, ColumnRow2005(Col(100, 1, "id", 56, 4)));
    ColumnRowFields v = Col(100, 2, "v", c.type, c.rawLength);
    v.length = c.length;
    v.collation = 0x3400D008;  // SQL_Latin1_General_CP1_CI_AS
    f.Add(&SystemTablePages::columns, ColumnRow2005(v));
    E& e = f.Open();
    e.ReadCatalogObjects2005();
    StructTable& t = *e.catalog().m_listTables[0];
    EXPECT_EQ(t.FindColumn(2) == nullptr, c.damaged);
    EXPECT_EQ(t.m_nColumnsLost, c.damaged ? 1 : 0);
    EXPECT_EQ(f.rep.LogContains("column 2 of dbo.T): its lengths (" + std::to_string(c.rawLength) + " and " +
                                std::to_string(c.length) + ") do not hold together"),
              c.damaged);
    EXPECT_EQ(e.files().damageReports(), c.damaged ? 1 : 0);
  }
}

// No character column of a 2005-or-later catalog has collation id 0: such a row is
// damaged there, and the column takes the database's default collation, named. Other
// columns keep their 0.
TEST(Columns2005Test, ACharacterColumnOfCollationZeroTakesTheDatabaseDefault) {
  constexpr uint32_t kCyrillic = 0xD015;  // Cyrillic_General_CI_AS
  CatalogFixture2005 f;
  f.app.m_nDatabaseCollationId = kCyrillic;
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
  f.Add(&SystemTablePages::columns, ColumnRow2005(Col(100, 1, "id", 56, 4)));
  ColumnRowFields named = Col(100, 2, "name", 167, 20);
  named.collation = 0x3400D008;
  f.Add(&SystemTablePages::columns, ColumnRow2005(named));
  f.Add(&SystemTablePages::columns, ColumnRow2005(Col(100, 3, "note", 231, 40)));
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  StructTable& t = *e.catalog().m_listTables[0];
  ASSERT_EQ(t.m_listColumns.size(), 3u);
  EXPECT_EQ(t.FindColumn(1)->m_nCollationId, 0u);
  EXPECT_EQ(t.FindColumn(2)->m_nCollationId, 0x3400D008u);
  EXPECT_EQ(t.FindColumn(3)->m_nCollationId, kCyrillic);
  EXPECT_EQ(t.m_nColumnsLost, 0);
  EXPECT_TRUE(f.rep.LogContains("(column 3 of dbo.T): its collation id is 0, which no character column has; the "
                                "column takes the database's default collation (Cyrillic_General_CI_AS)"));
  EXPECT_EQ(e.files().damageReports(), 1);
}

// Values no column row of a table holds: such a row is damaged, named with its table, and
// its column counted as left out. The values beside them that a server writes pass.
TEST(Columns2005Test, ARowHoldingAValueNoColumnHasIsADamagedRow) {
  struct Case {
    const char* what;
    uint32_t columnId;
    uint8_t type;
    uint8_t precision, scale;
    uint32_t userType;
    std::vector<uint16_t> nameUnits;  // between the name's "a" and "b"
    bool hasVarPart;
    const char* fault;  // empty: the row holds together
  } const cases[] = {
      {"int", 2, 56, 10, 0, 56, {'X'}, true, ""},
      {"decimal(38,38)", 2, 106, 38, 38, 106, {'X'}, true, ""},
      {"numeric(1,0)", 2, 108, 1, 0, 108, {'X'}, true, ""},
      {"a name with a surrogate pair", 2, 56, 10, 0, 56, {0xD83D, 0xDE00}, true, ""},
      {"a name with U+FFFD", 2, 56, 10, 0, 56, {0xFFFD}, true, ""},
      {"a lone first unit", 2, 56, 10, 0, 56, {0xD83D}, true, "its name holds U+D83D, a lone surrogate"},
      {"a lone second unit", 2, 56, 10, 0, 56, {0xDC00}, true, "its name holds U+DC00, a lone surrogate"},
      {"a name with U+0000", 2, 56, 10, 0, 56, {0x0000}, true, "its name holds U+0000, which no name holds"},
      {"a name with U+FFFF", 2, 56, 10, 0, 56, {0xFFFF}, true, "its name holds U+FFFF, which no name holds"},
      {"column id 0", 0, 56, 10, 0, 56, {'X'}, true, "its column id is 0"},
      {"user type 0", 2, 167, 0, 0, 0, {'X'}, true, "its user type id is 0, which names no type"},
      {"precision 0", 2, 106, 0, 4, 106, {'X'}, true, "its precision (0) and scale (4) do not hold together"},
      {"precision 255", 2, 106, 255, 4, 106, {'X'}, true, "its precision (255) and scale (4) do not hold together"},
      {"scale 255", 2, 106, 10, 255, 106, {'X'}, true, "its precision (10) and scale (255) do not hold together"},
      {"no variable part", 2, 56, 10, 0, 56, {'X'}, false, "the column has no name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CatalogFixture2005 f;
    f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
    f.Add(&SystemTablePages::columns, ColumnRow2005(Col(100, 1, "id", 56, 4)));
    const uint16_t length = c.type == 106 || c.type == 108 ? 9 : c.type == 167 ? 20 : 4;
    ColumnRowFields v = Col(100, c.columnId, "a" + std::string(c.nameUnits.size(), 'X') + "b", c.type, length);
    v.precision = c.precision;
    v.scale = c.scale;
    v.userType = c.userType;
    v.collation = 0x3400D008;
    std::string row = ColumnRow2005(v);
    const size_t at = row.find(fixture::Utf16Le("X"));
    ASSERT_NE(at, std::string::npos);
    Bytes units;
    for (uint16_t u : c.nameUnits) units.U16(u);
    row.replace(at, units.str().size(), units.str());
    if (!c.hasVarPart) row[0] = char(uint8_t(row[0]) & ~0x20);
    f.Add(&SystemTablePages::columns, row);
    E& e = f.Open();
    e.ReadCatalogObjects2005();
    StructTable& t = *e.catalog().m_listTables[0];
    const bool damaged = *c.fault != 0;
    EXPECT_EQ(t.m_listColumns.size(), damaged ? 1u : 2u);
    EXPECT_EQ(t.m_nColumnsLost, damaged ? 1 : 0);
    EXPECT_EQ(e.files().damageReports(), damaged ? 1 : 0);
    if (damaged) {
      EXPECT_TRUE(f.rep.LogContains(std::string(" of dbo.T): ") + c.fault)) << f.rep.log.back().text;
    }
  }
}

// Flags a column's status holds that its type cannot carry, or that no column holds
// together, are damage; every flag a column of its type may hold passes.
TEST(Columns2005Test, StatusFlagsNoColumnHasAreNamed) {
  const struct {
    uint32_t status;
    uint8_t type;
    uint16_t storedLength;
    const char* fault;  // empty: the status holds
  } cases[] = {
      {0x00000003, 167, 20, ""},                   // NOT NULL, ANSI padded
      {0x00000005, 56, 4, ""},                     // identity NOT NULL
      {0x00000004, 106, 9, ""},                    // a decimal identity
      {0x00000009, 36, 16, ""},                    // ROWGUIDCOL uniqueidentifier
      {0x00000021, 165, 0xFFFF, ""},               // FILESTREAM varbinary(max)
      {0x000000D0, 60, 8, ""},                     // computed, persisted
      {0x01000000, 231, 100, ""},                  // sparse, nullable
      {0x03000000, 241, 0xFFFF, ""},               // a sparse column set
      {0x02000001, 241, 0xFFFF, ""},               // a column set
      {0xFFFFFFFF, 167, 6, "its status (FFFFFFFF) marks it ROWGUIDCOL, which only a uniqueidentifier column is"},
      {0x00000020, 165, 100, "marks it FILESTREAM, which only a varbinary(max) column is"},
      {0x00000020, 167, 0xFFFF, "marks it FILESTREAM"},
      {0x00000004, 167, 10, "marks it an identity column, which no column of its type is"},
      {0x02000000, 231, 100, "marks it a column set, which only an xml column is"},
      {0x01000010, 56, 4, "marks it sparse and computed, ROWGUIDCOL or FILESTREAM"},
      {0x01000008, 36, 16, "marks it sparse and computed, ROWGUIDCOL or FILESTREAM"},
      {0x01000001, 56, 4, "marks it sparse and NOT NULL; a sparse column is nullable"},
      {0x00000030, 165, 0xFFFF, "marks it computed and FILESTREAM"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const std::string fault = ColumnStatusFault2005(c.status, c.type, c.storedLength);
    if (*c.fault == 0) EXPECT_EQ(fault, "");
    else EXPECT_NE(fault.find(c.fault), std::string::npos) << fault;
  }
}

// A row whose status holds flags no column has still tells the column's type and lengths:
// the column is read as a plain one (not computed, sparse or ROWGUIDCOL), nullable (such
// a status is no evidence for NOT NULL), and the row is named.
TEST(Columns2005Test, AColumnWhoseStatusNoColumnHasIsReadWithoutItsFlagsAndNamed) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
  ColumnRowFields v = Col(100, 1, "title_id", 167, 6, 0xFFFFFFFF);
  v.collation = 0x3400D008;
  f.Add(&SystemTablePages::columns, ColumnRow2005(v));
  f.Add(&SystemTablePages::columns, ColumnRow2005(Col(100, 2, "n", 56, 4)));
  E& e = f.Open();
  e.ReadCatalogObjects2005();
  const StructTable& t = *e.catalog().m_listTables[0];
  ASSERT_EQ(t.m_listColumns.size(), 2u);
  const StructColumn& c = t.m_listColumns[0];
  EXPECT_EQ(c.m_strTypeDefinition, "varchar(6) ,NULL");
  EXPECT_FALSE(c.m_bIsComputed || c.m_bIsSparse || c.m_bIsRowGuidCol || c.m_bIsColumnSet || c.m_bIsFileStream);
  EXPECT_FALSE(t.m_bHasSparseColumns);
  EXPECT_FALSE(f.app.m_bHasFileStream);
  EXPECT_EQ(t.m_nColumnsLost, 0);
  EXPECT_EQ(e.files().damageReports(), 1);
  EXPECT_TRUE(f.rep.LogContains("(column 1 of dbo.T): its status (FFFFFFFF) marks it ROWGUIDCOL, which only a "
                                "uniqueidentifier column is; the column is read without its flags, nullable"));
}

// A column page that fails its checksum is named with the tables whose column rows stand
// on it, each once, in page order: their definitions may be wrong. Its rows are read.
TEST(Columns2005Test, AColumnPageThatFailsItsChecksumNamesTheTablesWhoseRowsStandOnIt) {
  struct Case {
    std::vector<int32_t> owners;  // of the column rows, in page order
    bool fails;
    std::string line;  // the page's line after its name; none when empty
  } const cases[] = {
      {{100, 100, 200, 300}, true, " fails its checksum; it is read as it is; it holds column rows of dbo.T, dbo.U: "
                                   "their definitions may be wrong"},
      {{300, 300}, true, " fails its checksum; it is read as it is"},
      {{100, 200}, false, ""},
  };
  for (const Case& c : cases) {
    CatalogFixture2005 f;
    f.Add(&SystemTablePages::objects, ObjectRow2005(100, 1, "U ", "T"));
    f.Add(&SystemTablePages::objects, ObjectRow2005(200, 1, "U ", "U"));
    f.Add(&SystemTablePages::objects, ObjectRow2005(300, 1, "V ", "V"));
    uint32_t id = 0;
    for (int32_t owner : c.owners) f.Add(&SystemTablePages::columns, ColumnRow2005(Col(owner, ++id, "c", 56, 4)));
    if (c.fails) f.FailChecksum(&SystemTablePages::columns, 0);
    E& e = f.Open();
    e.ReadCatalogObjects2005();
    std::vector<std::string> lines;
    for (const auto& l : f.rep.log)
      if (l.text.find("page 1:" + std::to_string(f.PageOf(&SystemTablePages::columns, 0))) != std::string::npos)
        lines.push_back(l.text);
    // Its rows are read: the line is no "Damaged data skipped".
    const std::string page = "page 1:" + std::to_string(f.PageOf(&SystemTablePages::columns, 0));
    EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{page + c.line});
    EXPECT_EQ(e.catalog().m_listTables[0]->m_listColumns.size(), size_t(std::count(c.owners.begin(), c.owners.end(), 100)));
  }
}

struct TypeCase {
  uint8_t type;
  uint16_t length, rawLength;
  uint8_t precision, scale;
  uint8_t status;      // bit 0 NOT NULL
  uint8_t userType;
  int flags;           // 1 sparse, 2 column set, 4 computed, 8 rowguidcol
  const char* text;
};

TEST(Columns2005Test, TypeTextsFollowTheTypeTable) {
  const TypeCase cases[] = {
      {41, 5, 5, 16, 7, 1, 41, 0, "time(7),NOT NULL"},
      {41, 5, 5, 16, 7, 0, 41, 0, "time(7) ,NULL"},
      {42, 8, 8, 27, 7, 1, 42, 0, "datetime2(7) ,NOT NULL"},
      {231, 8000, 0xFFFF, 0, 0, 0, 231, 0, "nvarchar(max) ,NULL"},
      {231, 100, 100, 0, 0, 1, 231, 0, "nvarchar(50) ,NOT NULL"},
      {239, 21, 21, 0, 0, 0, 239, 0, "nchar(10) ,NULL"},
      {167, 11, 11, 0, 0, 0, 167, 1, "varchar(11) ,Sparse ,NULL"},
      {173, 16, 16, 0, 0, 0, 173, 0, "binary(16) ,NULL"},
      {34, 16, 16, 0, 0, 0, 34, 1, "image ,NULL"},
      {36, 16, 16, 0, 0, 1, 36, 8, "uniqueidentifier ROWGUIDCOL ,NOT NULL"},
      {240, 892, 892, 0, 0, 0, 131, 0, "GEOMETRY ,NULL"},
      {240, 892, 892, 0, 0, 0, 128, 1, "HIERARCHYID ,Sparse ,NULL"},
      {240, 892, 892, 0, 0, 0, 140, 0, " ,NULL"},
      {241, 0xFFFF, 0xFFFF, 0, 0, 0, 241, 2, "xml ,COLUMN_SET FOR ALL_SPARSE_COLUMNS"},
      {241, 0xFFFF, 0xFFFF, 0, 0, 0, 241, 3, "xml ,Sparse ,COLUMN_SET FOR ALL_SPARSE_COLUMNS"},
      {60, 8, 8, 19, 4, 0, 60, 4, "Computed, money ,NULL"},
      {189, 8, 8, 0, 0, 1, 189, 0, "timestamp ,NOT NULL"},
      {200, 8, 8, 0, 0, 1, 200, 4, "Computed, "},
      {108, 9, 9, 12, 3, 1, 108, 0, "numeric(12,3) ,NOT NULL"},
      {43, 9, 9, 30, 3, 0, 43, 0, "datetimeoffset(3) ,NULL"},
      {175, 3, 3, 0, 0, 0, 175, 1, "char(3) ,Sparse ,NULL"},
      {165, 8000, 0xFFFF, 0, 0, 0, 165, 0, "varbinary(max) ,NULL"},
      {35, 16, 16, 0, 0, 0, 35, 1, "text ,Sparse ,NULL"},
      {189, 8, 8, 0, 0, 0, 189, 1, "timestamp ,NULL"},         // never sparse
      {240, 892, 892, 0, 0, 0, 130, 1, "GEOGRAPHY ,NULL"},     // never sparse
  };
  AppState app;
  app.m_version.sql2005Plus = true;
  for (const auto& tc : cases) {
    StructColumn c;
    c.m_nSystemTypeId = tc.type;
    c.m_nMaxLength = tc.length;
    c.m_nMaxLengthRaw = tc.rawLength;
    c.m_nPrecision = tc.precision;
    c.m_nScale = tc.scale;
    c.m_nColumnStatus = tc.status;
    c.m_nUserTypeId = tc.userType;
    c.m_bIsSparse = tc.flags & 1;
    c.m_bIsColumnSet = (tc.flags & 2) != 0;
    c.m_bIsComputed = (tc.flags & 4) != 0;
    c.m_bIsRowGuidCol = (tc.flags & 8) != 0;
    EXPECT_EQ(ComposeColumnTypeText(app, c), tc.text) << int(tc.type);
  }
  // A file the selection dialog took for 2000: (max) types show half their length.
  app.m_version.detectedSql2000 = true;
  StructColumn c;
  c.m_nSystemTypeId = 167;
  c.m_nMaxLength = 8000;
  c.m_nMaxLengthRaw = 0xFFFF;
  EXPECT_EQ(ComposeColumnTypeText(app, c), "varchar(4000) ,NULL");
}

}  // namespace
}  // namespace mq
