/*
 * Checks the sp_addtype text from single arguments up to a whole save. Catalog rows are built by
 * the fixtures, read into the type list, then written through a recording connection or previewed,
 * so that statements, log lines and the failure file can be compared exactly. The types must be
 * read before a writer or preview runs, since both work from that list alone.
 */
#include "definitions/user_type_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "definitions/output_folder.h"
#include "definitions/writer_frame.h"
#include "platform/connection.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/system_rows_2000.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/recording_engine.h"
#include "writer/save_target.h"

namespace mq {
namespace {


// Binary mode keeps the "\r\n" pairs as they were written, so the comparison covers the exact
// bytes. A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each row runs under both catalog kinds, so the type part is shown to be the same and only the
// nullability differs. Lengths are in bytes: 21 for nvarchar gives 10 characters, the odd byte
// being dropped, and 40 for nchar gives 20.
TEST(ComposeAddTypeArgumentsTest, EveryBaseTypeGivesAnArgumentTheServerTakes) {
  struct Case {
    uint8_t base;
    uint8_t precision, scale;
    uint16_t length;
    std::string type;  // "" when sp_addtype cannot make it
  } cases[] = {
      {34, 0, 0, 16, "'image',"},           {35, 0, 0, 16, "'text',"},
      {36, 0, 0, 16, "'uniqueidentifier',"}, {40, 10, 0, 3, "'date',"},
      {41, 16, 7, 5, "'time(7)',"},          {42, 27, 3, 7, "'datetime2(3)',"},
      {43, 34, 0, 10, "'datetimeoffset(0)',"}, {48, 3, 0, 1, "'tinyint',"},
      {52, 5, 0, 2, "'smallint',"},          {56, 10, 0, 4, "'int',"},
      {58, 16, 0, 4, "'smalldatetime',"},    {59, 24, 0, 4, "[real],"},
      {60, 19, 4, 8, "'money',"},            {61, 23, 3, 8, "'datetime',"},
      {62, 53, 0, 8, "'float',"},            {98, 0, 0, 8016, "'sql_variant',"},
      {99, 0, 0, 16, "'ntext',"},            {104, 1, 0, 1, "'bit',"},
      {106, 20, 2, 9, "'decimal(20,2)',"},   {108, 5, 0, 5, "'numeric(5,0)',"},
      {122, 10, 4, 4, "'smallmoney',"},      {127, 19, 0, 8, "'bigint',"},
      {165, 0, 0, 50, "'varbinary(50)',"},   {165, 0, 0, 0xFFFF, "'varbinary(max)',"},
      {167, 0, 0, 11, "'varchar(11)',"},     {167, 0, 0, 0xFFFF, "'varchar(max)',"},
      {173, 0, 0, 16, "'binary(16)',"},      {175, 0, 0, 9, "'char(9)',"},
      {189, 0, 0, 8, "'timestamp',"},        {231, 0, 0, 21, "'nvarchar(10)',"},
      {231, 0, 0, 0xFFFF, "'nvarchar(max)',"}, {239, 0, 0, 40, "'nchar(20)',"},
      {241, 0, 0, 0xFFFF, "'xml',"},         {240, 0, 0, 892, ""},
      {243, 0, 0, 0, ""},                    {0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    std::string len = std::to_string(c.length);
    // Status 2 has bit 0 clear, so it must read as NULL just like 0; a test for "not zero" instead
    // of the bit would fail here.
    for (uint8_t status : {0, 1, 2}) {
      bool notNull = status & 1;
      std::string later = ComposeAddTypeArguments(CATALOG_2005, c.base, c.precision, c.scale, c.length, status, len);
      std::string older = ComposeAddTypeArguments(CATALOG_2000, c.base, c.precision, c.scale, c.length, status, len);
      // A base type without an sp_addtype form must give nothing at all, not a lone nullability
      // argument, because AddTypeStatement takes only an empty result as "cannot be created".
      if (c.type.empty()) {
        EXPECT_EQ(later, "") << int(c.base);
        EXPECT_EQ(older, "") << int(c.base);
        continue;
      }
      EXPECT_EQ(later, c.type + (notNull ? "'NOT NULL'" : "'NULL'")) << int(c.base);
      EXPECT_EQ(older, c.type + (notNull ? "[NOT NULL];" : "[NULL];")) << int(c.base);
    }
  }
}

// The connection and the reporter both record, so nothing here needs a server. The target reports
// through the fixture's own reporter, which puts the writers' and the target's log lines in one
// place.
class UserTypeWriterTest : public ::testing::Test {
 protected:
  RecordingConnection* Connect() { return fixture::ConnectRecording(target); }
  fixture::CatalogFixture2005 db;
  SaveTarget target{db.rep, "Recovered_test"};
  fixture::TempDir dir;
};

// Seven rows go in and five types are kept, of which three give a statement: the table type and
// the nameless one are logged instead. One of the three is rejected by the connection and must end
// up in the failure file.
TEST_F(UserTypeWriterTest, A2005SaveCreatesEveryTypeAndKeepsTheRejected) {
  db.app.m_version.sql2005Plus = true;
  db.Add(&SystemTablePages::types, fixture::TypeRow2005(56, 4, 56, 4, "int"));          // built in
  db.Add(&SystemTablePages::types, fixture::TypeRow2005(256, 4, 231, 256, "sysname", 1));  // the sys schema's
  db.Add(&SystemTablePages::types, fixture::TypeRow2005(257, 1, 167, 11, "ssn", 1));
  db.Add(&SystemTablePages::types, fixture::TypeRow2005(258, 1, 231, 0xFFFF, "O'Brien\xE9"));
  db.Add(&SystemTablePages::types, fixture::TypeRow2005(259, 1, 243, 0, "TableOfIds"));
  // Nameless on purpose. Its type is otherwise as good as that of 261, so the missing name is the
  // one reason it gives no statement.
  db.Add(&SystemTablePages::types, fixture::TypeRow2005(260, 1, 106, 9, "", 0, 0, 0, 12, 2));
  db.Add(&SystemTablePages::types, fixture::TypeRow2005(261, 1, 106, 9, "amount", 0, 0, 0, 12, 2));
  CatalogRead& e = db.Open();
  e.ReadUserTypes();
  ASSERT_EQ(e.catalog().m_listUserTypes.size(), 5u);  // no sysname

  RecordingConnection* conn = Connect();
  // Matches the O'Brien statement only. The part after the quote is used because the quote itself
  // is doubled in the text sent.
  conn->failWhenContains = {"Brien"};
  target.folder = dir.File("data");
  // Comes before the writer: the failure file is opened only when the target has an output folder,
  // and it is expected below under data/db_1.
  BeginDefinitionSave(target, "db_1", dir.File("local"));
  WriterRequest save(&target);
  WriteUserDataTypes(e.opened(), save);
  const std::vector<std::string> sent = fixture::SentTexts(*conn);
  // The rejected statement is in the list too, as it was sent before it failed, and "amount" after
  // it shows that a rejection does not end the save. The byte E9 of the name arrives as the UTF-8
  // pair C3 A9.
  EXPECT_EQ(sent, (std::vector<std::string>{"EXEC sp_addtype 'ssn','varchar(11)','NOT NULL'",
                                            "EXEC sp_addtype 'O''Brien\xC3\xA9','nvarchar(max)','NULL'",
                                            "EXEC sp_addtype 'amount','decimal(12,2)','NULL'"}));
  // The file holds the rejected statement alone, followed by the "go" separator of a module entry.
  // Types that were never sent leave no entry.
  EXPECT_EQ(ReadFile(dir.File("data/db_1/DataTypes.txt")),
            sent[1] + "\r\n\r\ngo\r\n\r\n\r\n");
  EXPECT_TRUE(db.rep.LogContains("Data type TableOfIds is a table type: it is not created"));
  EXPECT_TRUE(db.rep.LogContains("Damaged data skipped: data type 260 has no name"));
  // Counts the types visited, not those created: three sent plus two without a statement.
  EXPECT_EQ(db.rep.lastRecordCount, 5);
  EXPECT_EQ(e.catalog().m_listUserTypes.size(), 5u);  // the writers never append

  // A preview by the tree's id (the type id), and by name in another case.
  PreviewResult p = PreviewDefinition(e.opened(), ObjectKind::kDataTypes, {261, "amount"});
  EXPECT_EQ(p.text, "EXEC sp_addtype 'amount','decimal(12,2)','NULL'");
  // Id 0 selects by name, and ASCII case is ignored, so "SSN" finds "ssn".
  EXPECT_EQ(PreviewDefinition(e.opened(), ObjectKind::kDataTypes, {0, "SSN"}).text, sent[0]);
  // Still the three from the save: a preview builds the text but sends nothing.
  EXPECT_EQ(conn->statements.size(), 3u);
}

// A request without a target is neither a save nor a preview, so the frame opens no failure file.
// The folders set on the target are bait: either one appearing would mean that a writer had
// reached it without being given it.
TEST_F(UserTypeWriterTest, AScanOrPreviewCreatesNoFolder) {
  db.Add(&SystemTablePages::types, fixture::TypeRow2005(257, 1, 167, 11, "ssn", 1));
  db.app.m_version.sql2005Plus = true;
  CatalogRead& e = db.Open();
  e.ReadUserTypes();
  // A save's target names its folders, but the scan and the preview are given none.
  target.folder = dir.File("data");
  target.outputFolder = dir.File("out");
  WriterRequest scan;
  WriteUserDataTypes(e.opened(), scan);
  EXPECT_TRUE(PreviewDefinition(e.opened(), ObjectKind::kDataTypes, {257, "ssn"}).found);
  EXPECT_FALSE(std::filesystem::exists(dir.File("data")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("out")));
}

// Both older row layouts must give the same text, with the nullability in brackets and a closing
// semicolon, unlike the quoted form of the later catalog.
TEST_F(UserTypeWriterTest, SevenAndTwoThousandTypesKeepTheirOwnForm) {
  for (bool layout70 : {false, true}) {
    fixture::CatalogFixture2005 older;
    fixture::TypeRow2000Fields a;
    a.layout70 = layout70;
    a.baseType = 175;
    a.status = 1;
    a.userTypeId = 0x0102;
    a.length = 9;
    a.name = "empid";
    fixture::TypeRow2000Fields b = a;
    b.baseType = 108;
    b.status = 0;
    b.userTypeId = 0x0103;
    b.length = 9;
    b.precision = 18;
    b.scale = 4;
    b.name = "qty";
    // Shares every field with empid except id and name, so nothing else can be what keeps it out
    // of the list.
    fixture::TypeRow2000Fields sysname = a;
    sysname.userTypeId = 0x0100;
    sysname.name = "sysname";
    // The built-in types the user types are made from have their rows.
    fixture::TypeRow2000Fields numeric = b;
    numeric.userTypeId = 108;
    numeric.name = "numeric";
    for (const auto& s : {a, sysname, numeric, b}) older.Add(&SystemTablePages::types, fixture::TypeRow2000(s));
    older.app.m_version.sql70 = layout70;
    // With this flag off the writer for the 2000 catalog kind is chosen.
    older.app.m_version.sql2005Plus = older.app.m_version.sql2008Plus = false;
    CatalogRead& e = older.Open();
    e.ReadUserTypes2000();
    // Four rows go in; sysname and the built-in numeric are left out, which leaves empid and qty.
    ASSERT_EQ(e.catalog().m_listUserTypes.size(), 2u) << layout70;
    EXPECT_EQ(PreviewDefinition(e.opened(), ObjectKind::kDataTypes, {0, "empid"}).text,
              "EXEC sp_addtype 'empid','char(9)',[NOT NULL];");
    // The size comes from precision and scale, 18 and 4, and the length of 9 does not show.
    EXPECT_EQ(PreviewDefinition(e.opened(), ObjectKind::kDataTypes, {0, "qty"}).text,
              "EXEC sp_addtype 'qty','numeric(18,4)',[NULL];");
  }
}

// Guards against matching on the low byte: 312 is 0x138, and its low byte 0x38 is 56, the id of
// int. A plain int column must find no user type, while the column of type 312 must find it in
// both modes.
TEST(FindUserTypeTest, ColumnsAreMatchedByTheirWholeUserTypeId) {
  AppState app;
  fixture::RecordingReporter rep;
  DatabaseFiles e(app, rep);
  StructUserType t;
  t.m_strTypeName = "odd";
  t.m_nTypeKey = 0x01380138;  // user type 312 (low byte 56, int's id) on base 0x38
  e.catalog().m_listUserTypes.push_back(t);
  StructColumn intColumn;  // a plain int column: user type 56
  intColumn.m_nUserTypeKey = 0x00380038;
  intColumn.m_nUserTypeId2005 = 56;
  StructColumn odd;
  // Clears bits 8 to 15, which gives 0x01380038. The low half now equals int's id, so only the
  // upper half, 0x0138, can tell this column from a plain int one.
  odd.m_nUserTypeKey = 0x01380138 & ~0xFF00u;
  odd.m_nUserTypeId2005 = 0x01380138;
  EXPECT_EQ(FindUserType(OpenedDatabase(e), intColumn, false), nullptr);
  EXPECT_EQ(FindUserType(OpenedDatabase(e), intColumn, true), nullptr);
  // Compared by address: the result points at the node in the catalog's list, not at a copy.
  EXPECT_EQ(FindUserType(OpenedDatabase(e), odd, false), &e.catalog().m_listUserTypes[0]);
  EXPECT_EQ(FindUserType(OpenedDatabase(e), odd, true), &e.catalog().m_listUserTypes[0]);
}

}  // namespace
}  // namespace mq
