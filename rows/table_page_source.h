// TablePageSource: what reading one table's rows needs of the opened database, and no
// more: its data files and pages, the page rules of its catalog kind, the damage
// report, the stop request, the reporter for progress, and a decoder of a table's row
// format (MakeRowDecoder over what the decoders read: engine/files/decoder_inputs.h). The one
// over the opened files is writer/engine_page_source.h; the row reader, the listing's
// decoding threads and the grid's re-reads of listed pages take a source, never the files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/page_units.h"
#include "engine/page/page.h"
#include "engine/page/pfs_page.h"
#include "engine/reporter.h"
#include "platform/file_reader.h"
#include "platform/status.h"
#include "rows/row_decoder.h"

namespace mq {

struct AppState;
struct StructTable;

// How the pages of one catalog kind are told apart: the one place that decides 7.0/2000
// against 2005-or-later for the rows.
struct TablePageRules {
  // 2005-or-later: pages carry allocation-unit ids, the flag byte tells compression.
  bool is2005 = false;
  // 2008-or-later, not upgraded from 7.0/2000: a data page with byte 6 = 1 is passed over.
  bool skipByte6One = false;

  // A page the reader walks the records of.
  bool IsDataPage(const PageHeader& h) const {
    if (!(is2005 ? h.isDataPage2005() : h.isDataPage2000())) return false;
    return !(skipByte6One && (h.indexId & 0xFF) == 1);
  }
  // Whether a page whose header names the unit `unit` (UnitIdOf) is the table's: on
  // 7.0/2000 pages the table's object id with index id 0 or 1; later one of its
  // allocation units, where on 2005 and upgraded files a unit of the 7.0/2000 form
  // (index id 0 or 1) also takes the other of the two: the data pages of a clustered
  // index carry 0 and its IAM pages 1. System units share the object id half with user
  // units, so the index id always counts.
  bool OwnedBy(const StructTable& table, uint64_t unit) const;
  // The units (UnitIdOf) whose pages hold the table's large values: on 7.0/2000 pages
  // the table's object id with the text index id 255; later the large-value and
  // row-overflow units of its rowsets (upgraded tables keep the 7.0/2000 form). Empty
  // when the catalog lost them: the owner of such pages is then not checked.
  std::vector<uint64_t> LargeValueUnits(const StructTable& table) const;
  // The catalog's row counts may lag behind the rows (7.0/2000, 2005, and files upgraded
  // from 7.0/2000): a difference is information, not damage.
  bool RowCountsMayBeStale() const { return !skipByte6One; }
  // The flag byte handed to the decoders: 0xFF from 7.0/2000 pages, which know no
  // page compression.
  uint8_t FlagByte(const PageHeader& h) const { return is2005 ? h.flagByte : 0xFF; }
  // Whether counting takes a table's records for compressed ones (levels 1 and 2 on
  // 2005-or-later catalogs, level 1 on 7.0/2000 ones).
  bool CountsCompressed(uint8_t compressionLevel) const {
    return is2005 ? compressionLevel == 1 || compressionLevel == 2 : compressionLevel == 1;
  }
};

TablePageRules TablePageRulesOf(const AppState& app);

class TablePageSource {
 public:
  virtual ~TablePageSource() = default;

  virtual const TablePageRules& rules() const = 0;
  // Whether fileId is one of the database's data files.
  virtual bool KnownFile(uint16_t fileId) const = 0;
  // The ids of the database's data files, in their order.
  virtual std::vector<uint16_t> DataFileIds() const = 0;
  // The open reader of a data file (extents are read in one go), or nullptr when it
  // cannot be opened.
  virtual FileReader* DataFile(uint16_t fileId) = 0;
  // Opens every data file now: later reads from other threads only look up open files.
  virtual void OpenDataFiles() = 0;
  // One page with torn-page repair and its header decoded; errors name the page.
  virtual Status ReadPage(uint16_t fileId, uint32_t pageId, Page* out) = 0;
  // Bytes read in one go with others (an extent) taken as a page (TakePageBytes), its
  // check the one the opened database keeps for it.
  virtual Status TakePage(PageBytes bytes, size_t got, uint16_t fileId, uint32_t pageId, PageHeader* header) = 0;
  // The data pages of every unit found without the allocation maps (engine/files/page_units.h),
  // found once for all tables: the call that finds them hands each whose unit wants takes
  // to visit. nullptr on a stop.
  virtual const UnitPages* PagesByUnit(const UnitPageVisit& visit, const std::function<bool(uint64_t unit)>& wants) = 0;

  // Whether a page the read uses fails its own check (PageHeader::check) and is not
  // marked free (by pfs first when given); such a page is counted for the end of a save.
  // *firstName gets the page's name when no read of this part of the log has named it
  // yet (DatabaseFiles::PageFailsCheck); the caller logs it with ReportFailingPage.
  virtual bool PageFailsCheck(uint16_t fileId, uint32_t pageId, PageCheck check, std::string* firstName,
                              const PfsLookup& pfs) = 0;
  virtual void ReportFailingPage(const std::string& line) = 0;
  virtual void ReportDamage(const std::string& what) = 0;
  // A line that names a table whose rows were not all read: never capped.
  virtual void ReportTableDamage(const std::string& what) = 0;
  // Damage lines reported so far (the table's share is the difference).
  virtual int damageReports() const = 0;
  virtual bool StopRequested() const = 0;
  virtual Reporter& reporter() = 0;

  // The decoder of table's row format (MakeRowDecoder).
  virtual std::unique_ptr<RowDecoder> MakeDecoder(const StructTable& table, ValueOutput output,
                                                  std::string* unsupported = nullptr) = 0;
  // A source that outlives this read, for the grid's re-reads of listed pages.
  virtual std::shared_ptr<TablePageSource> Keep() = 0;
};

}  // namespace mq
