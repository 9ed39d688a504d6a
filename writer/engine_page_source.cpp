/*
 * Forwards the row readers' page requests, damage reports and stop test to one DatabaseFiles, held
 * by reference, which must outlive the source. The page rules and the store of large value pages
 * belong to the source itself. MakeDecoder puts that store in front of the engine's page reader,
 * so the decoders made by one source share it.
 */
#include "writer/engine_page_source.h"

#include "engine/app_state.h"
#include "engine/files/database_files.h"
#include "engine/files/decoder_inputs.h"
#include "engine/files/large_value_cache.h"

namespace mq {

EnginePageSource::EnginePageSource(DatabaseFiles& files)
    : files_(files),
      rules_(TablePageRulesOf(files.app())),
      largeValuePages_(std::make_shared<LargeValuePageCache>()) {}

bool EnginePageSource::KnownFile(uint16_t fileId) const { return files_.app().HasDataFile(fileId); }

std::vector<uint16_t> EnginePageSource::DataFileIds() const {
  std::vector<uint16_t> ids;
  for (const auto& f : files_.app().m_arrDataFiles) ids.push_back(f.m_wFileId);
  return ids;
}

FileReader* EnginePageSource::DataFile(uint16_t fileId) { return files_.store().DataFile(fileId); }

// The returned readers are dropped: nothing here tells the caller whether a file could be opened.
void EnginePageSource::OpenDataFiles() {
  for (const auto& f : files_.app().m_arrDataFiles) files_.store().DataFile(f.m_wFileId);
}

Status EnginePageSource::ReadPage(uint16_t fileId, uint32_t pageId, Page* out) {
  return files_.store().ReadPage(fileId, pageId, out);
}

// Checks bytes the caller has already read, using the verdicts object that belongs to the store.
Status EnginePageSource::TakePage(PageBytes bytes, size_t got, uint16_t fileId, uint32_t pageId, PageHeader* header) {
  return TakePageBytes(bytes, got, fileId, pageId, header, &files_.store().verdicts());
}

const UnitPages* EnginePageSource::PagesByUnit(const UnitPageVisit& visit,
                                               const std::function<bool(uint64_t)>& wants) {
  return files_.PagesByUnit(visit, wants);
}

bool EnginePageSource::PageFailsCheck(uint16_t fileId, uint32_t pageId, PageCheck check, std::string* firstName,
                                      const PfsLookup& pfs) {
  return files_.PageFailsCheck(fileId, pageId, check, firstName, pfs);
}

void EnginePageSource::ReportFailingPage(const std::string& line) { files_.ReportFailingPage(line); }

void EnginePageSource::ReportDamage(const std::string& what) { files_.ReportDamage(what); }
void EnginePageSource::ReportTableDamage(const std::string& what) { files_.ReportTableDamage(what); }

int EnginePageSource::damageReports() const { return files_.damageReports(); }

bool EnginePageSource::StopRequested() const { return files_.app().StopRequested(); }

Reporter& EnginePageSource::reporter() { return files_.reporter(); }

std::unique_ptr<RowDecoder> EnginePageSource::MakeDecoder(const StructTable& table, ValueOutput output,
                                                          std::string* unsupported) {
  DecoderInputs in = DecoderInputsOf(files_);
  // The reader is moved into the caching wrapper and the wrapper takes its place, which must
  // happen before MakeRowDecoder receives the inputs.
  in.largeValuePages = CachedPageRead(largeValuePages_, std::move(in.largeValuePages));
  return MakeRowDecoder(in, table, output, unsupported);
}

// The new source refers to the same DatabaseFiles but gets its own rules and large value store, so
// pages cached here are not shared with it.
std::shared_ptr<TablePageSource> EnginePageSource::Keep() { return std::make_shared<EnginePageSource>(files_); }

}  // namespace mq
