// A save's definition steps over a scanned sample, through the recording connection:
// the types first, then the modules and, at the end, the foreign keys; the server's
// refusals are scripted, and each failure file is compared byte by byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "definitions/foreign_key_writer.h"
#include "definitions/module_writer.h"
#include "definitions/output_folder.h"
#include "definitions/user_type_writer.h"
#include "platform/connection.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sample_scan.h"
#include "tests/support/recording_engine.h"
#include "writer/save_target.h"

namespace mq {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(DefinitionSaveSampleTest, PubsTypesModulesAndForeignKeysWithScriptedRefusals) {
  MQ_REQUIRE_SAMPLES("pubs.mdf");
  auto s = fixture::ScanSample("pubs.mdf");
  DatabaseFiles& e = *s->engine;
  ASSERT_EQ(e.catalog().m_listUserTypes.size(), 3u);  // id, tid, empid; no sysname
  const std::vector<std::string> types = {"EXEC sp_addtype 'id','varchar(11)','NOT NULL'",
                                          "EXEC sp_addtype 'tid','varchar(6)','NOT NULL'",
                                          "EXEC sp_addtype 'empid','char(9)','NOT NULL'"};
  for (size_t i = 0; i < 3; ++i) {
    const StructUserType& t = e.catalog().m_listUserTypes[i];
    EXPECT_EQ(PreviewDefinition(OpenedDatabase(e), ObjectKind::kDataTypes, {int32_t(t.m_nTypeKey), t.m_strTypeName}).text, types[i]);
  }
  // A view whose text holds U+0416, to see it whole in the failure file.
  const std::string zhe = "CREATE VIEW v\xD0\x96 AS SELECT N'\xD0\x96' AS c";
  e.catalog().m_listViews.push_back({"v\xD0\x96", 999001, 1});
  e.catalog().m_listModuleTexts.push_back({999001, 1, zhe});

  fixture::TempDir dir;
  SaveTarget target(s->rep, "Recovered_pubs", false, dir.File("server"));
  RecordingConnection* c = fixture::ConnectRecording(target);
  c->failWhenContains = {"'tid'", "v\xD0\x96", "FK__sales__title_id"};
  const std::string folder = BeginDefinitionSave(target, "pubs_1", dir.File("local"));
  EXPECT_EQ(folder, dir.File("server") + "/pubs_1");
  WriterRequest typesRequest(&target), viewsRequest(&target);
  WriteUserDataTypes(OpenedDatabase(e), typesRequest);
  WriteViews(OpenedDatabase(e), viewsRequest);
  ExecuteForeignKeyStatements(s->composed, target);

  ASSERT_GE(c->statements.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(c->statements[i].sql, types[i]);
  EXPECT_EQ(ReadFile(folder + "/DataTypes.txt"), types[1] + "\r\n\r\ngo\r\n\r\n\r\n");
  EXPECT_EQ(ReadFile(folder + "/Views.txt"),
            "CREATE VIEW v\xD0\x96 AS SELECT N'\xD0\x96' AS c\r\n\r\ngo\r\n\r\n\r\n");
  EXPECT_EQ(ReadFile(folder + "/ForeignKey.txt"),
            "\r\nALTER TABLE [dbo].[sales] WITH CHECK ADD CONSTRAINT [FK__sales__title_id__1367E606] FOREIGN KEY "
            "([title_id]) REFERENCES [dbo].[titles]([title_id])");
  size_t keys = 0;
  for (const auto& st : c->statements) keys += st.sql.find(" FOREIGN KEY (") != std::string::npos;
  EXPECT_EQ(keys, 10u);
}

}  // namespace
}  // namespace mq
