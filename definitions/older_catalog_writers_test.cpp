// The definition writers over whole 7.0 and 2000 databases built from catalog rows and
// scanned as the program scans them, and triggers of every status byte on both catalogs.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "definitions/definition_writer.h"
#include "definitions/stored_text_writers.h"
#include "definitions/user_type_writer.h"
#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sample_scan.h"
#include "tests/fixture/system_rows_2000.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/recording_engine.h"
#include "writer/save_target.h"

namespace mq {
namespace {

using fixture::Utf16Le;

// Trigger status bytes and the settings each is sent with, in the 7.0/2000 column and
// in the other one; the byte is compared as a whole.
struct TriggerCase {
  uint8_t status;
  const char* ansi2000;
  const char* quoted2000;
  const char* ansi2005;
  const char* quoted2005;
};
const TriggerCase kTriggerCases[] = {
    {0x00, "Set ANSI_NULLS OFF", " Set Quoted_identifier OFF", "Set ANSI_NULLS OFF", " Set Quoted_identifier OFF"},
    {0x20, "Set ANSI_NULLS ON", " Set Quoted_identifier OFF", "Set ANSI_NULLS ON", " Set Quoted_identifier ON"},
    {0x40, "Set ANSI_NULLS OFF", " Set Quoted_identifier ON", "Set ANSI_NULLS ON", " Set Quoted_identifier ON"},
    {0x04, "Set ANSI_NULLS ON", " Set Quoted_identifier ON", "Set ANSI_NULLS ON", " Set Quoted_identifier OFF"},
    {0x08, "Set ANSI_NULLS ON", " Set Quoted_identifier ON", "Set ANSI_NULLS OFF", " Set Quoted_identifier ON"},
    {0x60, "Set ANSI_NULLS ON", " Set Quoted_identifier ON", "Set ANSI_NULLS ON", " Set Quoted_identifier ON"},
};

std::string TriggerName(size_t i) { return "trg" + std::to_string(i); }
std::string TriggerText(size_t i) { return "create trigger " + TriggerName(i) + " on Orders for insert as return"; }

std::vector<std::string> Sent(const RecordingConnection& c) {
  std::vector<std::string> out;
  for (const auto& s : c.statements) out.push_back(s.sql);
  return out;
}

// A save's target whose failure files go to folder (connect it with ConnectRecording).
std::unique_ptr<SaveTarget> StartSave(DatabaseFiles& files, const std::string& folder) {
  auto target = std::make_unique<SaveTarget>(files.reporter(), "Recovered_test");
  target->outputFolder = folder;
  return target;
}

// Orders (OrderID, CustID of type custid, Qty) with a clustered key and an index,
// Customers (Id of type custid) with a key, a foreign key from Orders to Customers, a
// CHECK on Qty; the default object Zero, the database's only default, bound to Qty and
// to custid; the rule Positive bound to both too; a trigger of each status byte. The
// texts of Zero and of the triggers are 8-bit, the others UTF-16.
fixture::CatalogFile2000 OlderCatalog(bool sql70) {
  fixture::CatalogFile2000 db;
  if (sql70) db.current = db.creation = 515;
  const uint16_t objectColumns = sql70 ? 11 : 25;
  auto object = [&](int32_t id, const std::string& type, const std::string& name, int32_t parent = 0,
                    uint32_t status = 0) {
    db.objects.push_back(fixture::ObjectRow2000(
        {.objectId = id, .type = type, .name = name, .status = status, .parentId = parent, .columnCount = objectColumns}));
  };
  object(100, "U ", "Orders");
  object(101, "U ", "Customers");
  object(300, "F ", "FK_Orders_Customers", 100, 2);
  object(400, "C ", "CK_Qty", 100);
  object(600, "D ", "Zero");
  object(700, "R ", "Positive");
  for (size_t i = 0; i < std::size(kTriggerCases); ++i)
    object(800 + int32_t(i), "TR", TriggerName(i), 100, uint32_t(kTriggerCases[i].status) << 24);

  // Every column NOT NULL and of fixed length, placed one after the other in the records'
  // fixed part; character columns of type custid.
  const uint16_t custid = 0x0101;
  std::map<int32_t, uint16_t> fixedEnd;
  auto column = [&](int32_t table, uint16_t id, const std::string& name, uint8_t type, uint16_t length,
                    uint16_t userType = 0, int32_t defaultId = 0, int32_t ruleId = 0) {
    auto end = fixedEnd.try_emplace(table, uint16_t(4)).first;
    const uint16_t offset = end->second;
    end->second = uint16_t(offset + length);
    db.columns.push_back(fixture::ColumnRow2000({.layout70 = sql70,
                                                 .objectId = table,
                                                 .name = name,
                                                 .typeId = type,
                                                 .status = 1,
                                                 .userTypeId = userType,
                                                 .length = length,
                                                 .columnId = id,
                                                 .leafOffset = offset,
                                                 .defaultId = defaultId,
                                                 .ruleId = ruleId,
                                                 .collation = type == 175 ? 0x3400D008u : 0u}));
  };
  column(100, 1, "OrderID", 56, 4);
  column(100, 2, "CustID", 175, 5, custid);
  column(100, 3, "Qty", 56, 4, 0, 600, 700);
  column(101, 1, "Id", 175, 5, custid);

  // A nonclustered index's last key entry is its row locator, the clustered key.
  auto index = [&](int32_t table, uint16_t indexId, uint32_t status, std::vector<fixture::IndexKey2000> keys,
                   const std::string& name) {
    db.indexes.push_back(fixture::IndexRow2000(
        {.layout70 = sql70, .objectId = table, .status = status, .indexId = indexId, .keys = keys, .name = name}));
  };
  index(100, 1, 0x4812, {{1, 0}}, "PK_Orders");
  index(100, 2, 0x0000, {{2, 0}, {1, 1}}, "IX_Cust");
  index(101, 1, 0x4812, {{1, 0}}, "PK_Customers");

  db.types.push_back(fixture::TypeRow2000({.layout70 = sql70,
                                           .baseType = 175,
                                           .status = 1,
                                           .userTypeId = custid,
                                           .length = 5,
                                           .defaultId = 600,
                                           .ruleId = 700,
                                           .name = "custid"}));
  db.foreignKeys.push_back(fixture::ReferenceRow(300, 100, 101, {2}, {1}));

  auto text = [&](int32_t id, const std::string& bytes) {
    db.comments.push_back(fixture::CommentRow2000({.layout70 = sql70, .objectId = id, .text = bytes}));
  };
  text(400, Utf16Le("([Qty] > 0)"));
  text(600, "create default Zero as 0");
  text(700, Utf16Le("create rule Positive as @v > 0"));
  for (size_t i = 0; i < std::size(kTriggerCases); ++i) text(800 + int32_t(i), TriggerText(i));
  return db;
}

TEST(OlderCatalogWritersTest, PreviewsAndSaveOfEachLayout) {
  for (bool sql70 : {false, true}) {
    SCOPED_TRACE(sql70 ? "7.0" : "2000");
    fixture::TempDir dir;
    ASSERT_TRUE(OlderCatalog(sql70).Write(dir.File("db.mdf")));
    auto scanned = fixture::ScanFile(dir.File("db.mdf"));
    DatabaseFiles& e = *scanned->engine;
    ASSERT_EQ(scanned->app.m_version.sql70, sql70 ? 1 : 0);
    ASSERT_EQ(scanned->app.m_version.catalogKind, CATALOG_2000);
    EXPECT_EQ(e.damageReports(), 0);

    struct Preview {
      ObjectKind kind;
      DefinitionSelection selection;
      std::string text;
    };
    const Preview previews[] = {
        {ObjectKind::kPrimaryKeys, {100, "PK_Orders"},
         "create table [Orders]([OrderID] int NOT NULL,[CustID] [custid] NOT NULL,[Qty] int NOT NULL,"
         "CONSTRAINT  [PK_Orders] PRIMARY KEY CLUSTERED ([OrderID] ));"},
        {ObjectKind::kIndexes, {100, "IX_Cust"}, "create nonclustered  index  [IX_Cust] on [Orders] ([CustID]) "},
        {ObjectKind::kForeignKeys, {300, "FK_Orders_Customers"},
         "ALTER TABLE  [Orders] WITH CHECK ADD CONSTRAINT [FK_Orders_Customers] FOREIGN KEY (  [CustID] ) "
         "REFERENCES [Customers]( [Id])\r\n\r\n ALTER TABLE [Orders] CHECK CONSTRAINT[FK_Orders_Customers] "},
        {ObjectKind::kConstraints, {400, "CK_Qty"},
         "ALTER TABLE [Orders] WITH CHECK ADD CONSTRAINT [CK_Qty] CHECK ( ([Qty] > 0) )"},
        {ObjectKind::kDataTypes, {0, "custid"}, "EXEC sp_addtype 'custid','char(5)',[NOT NULL];"},
        {ObjectKind::kDefaults, {600, "Zero"}, "create default Zero as 0"},
        {ObjectKind::kTableDefaults, {600, "Zero"}, "exec sp_bindefault '[Zero]','[Orders].[Qty]'"},
        {ObjectKind::kRules, {700, "Positive"}, "create rule Positive as @v > 0"},
        {ObjectKind::kTriggers, {802, TriggerName(2)}, TriggerText(2)},
    };
    for (const Preview& p : previews) {
      PreviewResult r = PreviewDefinition(OpenedDatabase(e), p.kind, p.selection);
      EXPECT_TRUE(r.found) << p.selection.name;
      EXPECT_EQ(r.text, p.text) << p.selection.name;
    }

    auto target = StartSave(e, dir.path());
    RecordingConnection* c = fixture::ConnectRecording(*target);
    WriterRequest save(target.get());
    WriteUserDataTypes(OpenedDatabase(e), save);
    WriteRules(OpenedDatabase(e), save);
    WriteDefaults(OpenedDatabase(e), save);
    WriteTableDefaults(OpenedDatabase(e), save);
    BindDefaultsAndRules(OpenedDatabase(e), *target);
    WriteTriggers(OpenedDatabase(e), save);
    std::vector<std::string> want = {
        "EXEC sp_addtype 'custid','char(5)',[NOT NULL];",
        "create rule Positive as @v > 0",
        "EXEC sp_bindrule '[Positive]','[Orders].[Qty]'",
        "SET QUOTED_IDENTIFIER OFF", "create default Zero as 0", "SET QUOTED_IDENTIFIER ON",
        // The only default: bound to its column and to its type all the same.
        "exec sp_bindefault '[Zero]','[Orders].[Qty]'",
        "EXEC sp_bindefault'[Zero]','[custid]'",
        "EXEC sp_bindrule'[Positive]','[custid]'",
    };
    for (size_t i = 0; i < std::size(kTriggerCases); ++i) {
      want.push_back(kTriggerCases[i].ansi2000);
      want.push_back(kTriggerCases[i].quoted2000);
      want.push_back(TriggerText(i));
    }
    EXPECT_EQ(Sent(*c), want);
  }
}

// The 2005-or-later column of the trigger settings, from object rows of each status.
TEST(OlderCatalogWritersTest, TriggerStatusesOfTheLaterCatalog) {
  fixture::CatalogFixture2005 f;
  f.AddTable(100, "Orders", {"a"});
  for (size_t i = 0; i < std::size(kTriggerCases); ++i) {
    const int32_t id = 800 + int32_t(i);
    f.Add(&SystemTablePages::objects,
          fixture::ObjectRow2005(id, 1, "TR", TriggerName(i), 100, uint32_t(kTriggerCases[i].status) << 16));
    f.Add(&SystemTablePages::moduleTexts, fixture::ModuleTextRow(1, id, 0, 0, 2, TriggerText(i)));
  }
  fixture::TempDir dir;
  ASSERT_TRUE(f.Write(dir.File("db.mdf")));
  auto scanned = fixture::ScanFile(dir.File("db.mdf"));
  DatabaseFiles& e = *scanned->engine;
  auto target = StartSave(e, dir.path());
  RecordingConnection* c = fixture::ConnectRecording(*target);
  WriterRequest save(target.get());
  WriteTriggers(OpenedDatabase(e), save);
  std::vector<std::string> want;
  for (size_t i = 0; i < std::size(kTriggerCases); ++i) {
    want.push_back(kTriggerCases[i].ansi2005);
    want.push_back(kTriggerCases[i].quoted2005);
    want.push_back(TriggerText(i));
  }
  EXPECT_EQ(Sent(*c), want);
}

}  // namespace
}  // namespace mq
