/*
 * Re-reads listed pages of one table and decodes them again into grid texts. Each call goes page
 * by page through the shared page source, the decoder and the page walk, and returns rows in the
 * order the pages were given.
 */
#include "rows/page_row_source.h"

#include "engine/catalog.h"
#include "engine/page/page.h"
#include "rows/compressed/compression_info.h"
#include "rows/row_pipeline.h"
#include "rows/table_page_source.h"

namespace mq {

// The decoder is made from this object's own copy of the table, not the caller's.
PageRowSource::PageRowSource(std::shared_ptr<TablePageSource> source, const StructTable& table)
    : source_(std::move(source)),
      table_(std::make_unique<const StructTable>(table)),
      tableName_(table.m_strTableName),
      layout_(TablePageLayoutOf(table)),
      decoder_(source_->MakeDecoder(*table_, ValueOutput::kGrid)),
      info_(std::make_unique<CompressionInfo>()) {}

PageRowSource::~PageRowSource() = default;

std::vector<RowTexts> PageRowSource::ReadRows(const std::vector<RowSourcePage>& pages) {
  // Held for the whole call, since calls share the decoder, its sinks and info_.
  std::lock_guard<std::mutex> lock(mu_);
  std::vector<RowTexts> rows;
  RowPipeline::PageResult result;  // its damage and failing pages were reported when the page was listed
  decoder_->SetDamageSink(&result.damage);
  decoder_->SetFailingPageSink(&result.failingPages);
  Page page;
  for (const RowSourcePage& where : pages) {
    // Cleared before the read, or a page that fails to read would repeat the previous page's rows.
    result.rows.Clear();
    // With where.rows 5, a skipped page gives five empty rows, and one now decoding to 3 gives
    // three and two empty.
    if (where.fileId != 0 && source_->ReadPage(where.fileId, where.pageId, &page).ok()) {
      const uint8_t flag = source_->rules().FlagByte(page.header);
      RowPipeline::DecodePage(*decoder_, RowPage{page.view(), where.fileId, where.pageId, flag},
                              page.header.slotCount, layout_, info_.get(), tableName_, &result);
    }
    // The grid counted the page's rows as listed: it gets that many, whatever now.
    for (size_t k = 0; k < where.rows; ++k) rows.push_back(k < result.rows.size() ? result.rows.Row(k) : RowTexts());
    result.damage.clear();
    result.failingPages.clear();
  }
  // The sinks point into the local result, so they are detached before it goes.
  decoder_->SetDamageSink(nullptr);
  decoder_->SetFailingPageSink(nullptr);
  return rows;
}

}  // namespace mq
