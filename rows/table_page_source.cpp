#include "rows/table_page_source.h"

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/database_files.h"
#include "engine/lob_reader.h"

namespace mq {

TablePageRules TablePageRulesOf(const AppState& app) {
  TablePageRules r;
  r.is2005 = app.m_version.catalogKind != CATALOG_2000;
  r.skipByte6One = r.is2005 && app.m_version.sql2008Plus && !app.m_version.upgradedFrom2000;
  return r;
}

bool TablePageRules::OwnedBy(const StructTable& table, uint64_t unit) const {
  const uint32_t objectId = uint32_t(unit);
  const uint64_t indexId = unit >> 32;
  if (!is2005) return objectId == uint32_t(table.m_nTableId) && indexId <= 1;
  for (uint64_t u : table.m_listAllocUnitIds) {
    if (u == unit) return true;
    if (!skipByte6One && uint32_t(u) == objectId && (u >> 32) <= 1 && indexId <= 1) return true;
  }
  return false;
}

std::vector<uint64_t> TablePageRules::LargeValueUnits(const StructTable& table) const {
  if (!is2005) return {UnitIdOf(uint32_t(table.m_nTableId), kTextIndexId2000)};
  return table.m_listLargeValueUnitIds;
}

EnginePageSource::EnginePageSource(DatabaseFiles& engine) : engine_(engine), rules_(TablePageRulesOf(engine.app())) {}

bool EnginePageSource::KnownFile(uint16_t fileId) const {
  for (const auto& f : engine_.app().m_arrDataFiles)
    if (f.m_wFileId == fileId) return true;
  return false;
}

std::vector<uint16_t> EnginePageSource::DataFileIds() const {
  std::vector<uint16_t> ids;
  for (const auto& f : engine_.app().m_arrDataFiles) ids.push_back(f.m_wFileId);
  return ids;
}

FileReader* EnginePageSource::DataFile(uint16_t fileId) { return engine_.DataFile(fileId); }

void EnginePageSource::OpenDataFiles() {
  for (const auto& f : engine_.app().m_arrDataFiles) engine_.DataFile(f.m_wFileId);
}

Status EnginePageSource::ReadPage(uint16_t fileId, uint32_t pageId, Page* out) {
  return engine_.ReadPage(fileId, pageId, out);
}

const UnitPages* EnginePageSource::PagesByUnit(const UnitPageVisit& visit) { return engine_.PagesByUnit(visit); }

void EnginePageSource::ReportDamage(const std::string& what) { engine_.ReportDamage(what); }
void EnginePageSource::ReportTableDamage(const std::string& what) { engine_.ReportTableDamage(what); }

int EnginePageSource::damageReports() const { return engine_.damageReports(); }

bool EnginePageSource::StopRequested() const { return engine_.app().StopRequested(); }

Reporter& EnginePageSource::reporter() { return engine_.reporter(); }

std::unique_ptr<RowDecoder> EnginePageSource::MakeDecoder(const StructTable& table, ValueOutput output,
                                                          std::string* unsupported) {
  return MakeRowDecoder(engine_, table, output, unsupported);
}

std::shared_ptr<TablePageSource> EnginePageSource::Keep() { return std::make_shared<EnginePageSource>(engine_); }

}  // namespace mq
