// PageRowSource: reads the grid rows of listed data pages again, for the record grid,
// which keeps only the rows near its view. Each page is read and decoded as the
// listing did (RowPipeline::DecodePage, a decoder of its own), so a page gives the
// same texts the second time; the listing's count of each page is kept even when the
// page cannot be read now.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/reporter.h"
#include "rows/row_decoder.h"

namespace mq {

class CDivOvurizedTool;
struct CompressionInfo;
struct StructTable;

class PageRowSource : public RowBlockSource {
 public:
  // REQUIRES: table has a decoder of its row format (MakeRowDecoder), and the engine's
  // data files are open (RowPipeline opens them) and stay open while this lives.
  // is2005: the 2005-or-later catalog's pages (their flag byte tells compression).
  PageRowSource(CDivOvurizedTool& engine, const StructTable& table, bool is2005);
  ~PageRowSource() override;

  std::vector<RowTexts> ReadRows(const std::vector<RowSourcePage>& pages) override;

 private:
  CDivOvurizedTool& engine_;
  std::string tableName_;
  bool compressedTable_;
  bool is2005_;
  std::mutex mu_;  // one decoder: one read at a time
  std::unique_ptr<RowDecoder> decoder_;
  std::unique_ptr<CompressionInfo> info_;
};

}  // namespace mq
