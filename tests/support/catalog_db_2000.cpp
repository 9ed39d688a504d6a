#include "tests/support/catalog_db_2000.h"

#include <gtest/gtest.h>

#include "engine/database_files.h"

namespace mq::fixture {

Db2000::~Db2000() = default;

StructTable* Db2000::Table(int32_t id) { return engine->catalog().FindTableById(id); }

void Db2000::Write() { ASSERT_TRUE(CatalogFile2000::Write(dir.File("db.mdf"))); }

void Db2000::Open() {
  app.m_strFilePath = dir.File("db.mdf");
  engine = std::make_unique<DatabaseFiles>(app, rep);
  ASSERT_EQ(engine->ReopenPrimaryFile(), 1);
}

void Db2000::Scan() {
  Write();
  Open();
  result = engine->ReadSystemCatalog();
  engine->ReadUserTypes2000();
  engine->ReadIndexDefinitions2000();
  engine->AssembleModuleTexts2000();
}

std::vector<std::string> ColumnNames(const StructTable& t) {
  std::vector<std::string> names;
  for (const auto& c : t.m_listColumns) names.push_back(c.m_strColumnName);
  return names;
}

}  // namespace mq::fixture
