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
#include "rows/page_records.h"
#include "rows/row_decoder.h"

namespace mq {

struct CompressionInfo;
struct StructTable;
class TablePageSource;

class PageRowSource : public RowBlockSource {
 public:
  // REQUIRES: table has a decoder of its row format, and the source's data files are
  // open (RowPipeline opens them) and stay open while this lives.
  PageRowSource(std::shared_ptr<TablePageSource> source, const StructTable& table);
  ~PageRowSource() override;

  std::vector<RowTexts> ReadRows(const std::vector<RowSourcePage>& pages) override;

 private:
  std::shared_ptr<TablePageSource> source_;
  // A copy: the grid keeps this source after the read whose table (a mended copy, at
  // times) it was made from.
  std::unique_ptr<const StructTable> table_;
  std::string tableName_;
  TablePageLayout layout_;
  std::mutex mu_;  // one decoder: one read at a time
  std::unique_ptr<RowDecoder> decoder_;
  std::unique_ptr<CompressionInfo> info_;
};

}  // namespace mq
