// EnginePageSource: the rows' TablePageSource (rows/table_page_source.h) over the opened
// data files: their pages, page map by unit and damage log, the stop request and the
// reporter, and decoders over what they read of them (DecoderInputsOf), whose large values
// share one store of text pages (engine/files/large_value_cache.h). It lives above
// the rows because it is made from the whole DatabaseFiles, which the rows never see;
// the worker's hooks, the bench and the tests' support hand it to the row readers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "rows/table_page_source.h"

namespace mq {

class DatabaseFiles;
class LargeValuePageCache;

class EnginePageSource : public TablePageSource {
 public:
  explicit EnginePageSource(DatabaseFiles& files);

  const TablePageRules& rules() const override { return rules_; }
  bool KnownFile(uint16_t fileId) const override;
  std::vector<uint16_t> DataFileIds() const override;
  FileReader* DataFile(uint16_t fileId) override;
  void OpenDataFiles() override;
  Status ReadPage(uint16_t fileId, uint32_t pageId, Page* out) override;
  Status TakePage(PageBytes bytes, size_t got, uint16_t fileId, uint32_t pageId, PageHeader* header) override;
  const UnitPages* PagesByUnit(const UnitPageVisit& visit, const std::function<bool(uint64_t)>& wants) override;
  bool PageFailsCheck(uint16_t fileId, uint32_t pageId, PageCheck check, std::string* firstName,
                      const PfsLookup& pfs) override;
  void ReportFailingPage(const std::string& line) override;
  void ReportDamage(const std::string& what) override;
  void ReportTableDamage(const std::string& what) override;
  int damageReports() const override;
  bool StopRequested() const override;
  Reporter& reporter() override;
  std::unique_ptr<RowDecoder> MakeDecoder(const StructTable& table, ValueOutput output,
                                          std::string* unsupported) override;
  std::shared_ptr<TablePageSource> Keep() override;

 private:
  DatabaseFiles& files_;
  TablePageRules rules_;
  std::shared_ptr<LargeValuePageCache> largeValuePages_;
};

}  // namespace mq
