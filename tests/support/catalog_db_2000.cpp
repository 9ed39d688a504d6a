/*
 * Takes a fixture database from a written file to a catalog read, with Scan running Write, Open
 * and the reading steps in that order.
 */
#include "tests/support/catalog_db_2000.h"

#include <gtest/gtest.h>

#include "engine/catalog_read/catalog_read.h"
#include "engine/files/database_files.h"

namespace mq::fixture {

Db2000::~Db2000() = default;

StructTable* Db2000::Table(int32_t id) { return engine->catalog().FindTableById(id); }

void Db2000::Write() { ASSERT_TRUE(CatalogFile2000::Write(dir.File("db.mdf"))); }

void Db2000::Open() {
  app.m_strFilePath = dir.File("db.mdf");
  // The old reader was built over the old engine, so it goes before that engine is replaced.
  read.reset();
  engine = std::make_unique<DatabaseFiles>(app, rep);
  read = std::make_unique<CatalogRead>(*engine);
  ASSERT_EQ(engine->ReopenPrimaryFile(), 1);
}

void Db2000::Scan() {
  Write();
  Open();
  result = read->ReadIntoFiles([&] {
    // The remaining steps run whatever this answers, and its answer alone becomes the callback's
    // result.
    const int answer = read->ReadSystemCatalog();
    read->ReadUserTypes2000();
    read->ReadIndexDefinitions2000();
    read->AssembleModuleTexts2000();
    return answer;
  });
}

std::vector<std::string> ColumnNames(const StructTable& t) {
  std::vector<std::string> names;
  for (const auto& c : t.m_listColumns) names.push_back(c.m_strColumnName);
  return names;
}

}  // namespace mq::fixture
