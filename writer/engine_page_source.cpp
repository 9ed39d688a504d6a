#include "writer/engine_page_source.h"

#include "engine/app_state.h"
#include "engine/database_files.h"
#include "engine/decoder_inputs.h"

namespace mq {

EnginePageSource::EnginePageSource(DatabaseFiles& engine) : engine_(engine), rules_(TablePageRulesOf(engine.app())) {}

bool EnginePageSource::KnownFile(uint16_t fileId) const { return engine_.app().HasDataFile(fileId); }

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

bool EnginePageSource::PageFailsCheck(uint16_t fileId, uint32_t pageId, PageCheck check) {
  return engine_.PageFailsCheck(fileId, pageId, check);
}

void EnginePageSource::ReportDamage(const std::string& what) { engine_.ReportDamage(what); }
void EnginePageSource::ReportTableDamage(const std::string& what) { engine_.ReportTableDamage(what); }

int EnginePageSource::damageReports() const { return engine_.damageReports(); }

bool EnginePageSource::StopRequested() const { return engine_.app().StopRequested(); }

Reporter& EnginePageSource::reporter() { return engine_.reporter(); }

std::unique_ptr<RowDecoder> EnginePageSource::MakeDecoder(const StructTable& table, ValueOutput output,
                                                          std::string* unsupported) {
  return MakeRowDecoder(DecoderInputsOf(engine_), table, output, unsupported);
}

std::shared_ptr<TablePageSource> EnginePageSource::Keep() { return std::make_shared<EnginePageSource>(engine_); }

}  // namespace mq
