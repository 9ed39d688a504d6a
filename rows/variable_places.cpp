/*
 * Finds a column whose column row names a variable place beyond what the table's records hold,
 * while the records hold a place that no column row names. The column rows are grouped by place
 * first, and a table without a gap among its places leaves before a page is read. Otherwise the
 * pages are walked through QuietSource, with RecordReach keeping the maxima of the records that
 * decode. The gap and the columns past the reach are then compared: each such column is reported,
 * and a mended copy of the table is returned only when a single answer is possible.
 */
#include "rows/variable_places.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rows/fixed_var_record.h"
#include "rows/page_records.h"
#include "rows/table_page_finder.h"
#include "rows/table_page_source.h"
#include "rows/value_text.h"

namespace mq {
namespace {

// The source of the walk that only looks at the records: the read that follows walks the
// same pages and names what it meets, once.
class QuietSource : public TablePageSource {
 public:
  // Holds only a reference, so the inner source must outlive the wrapper. All but the three Report
  // methods goes on to the inner source, whose state, such as opened files, is therefore shared
  // with the read that follows.
  explicit QuietSource(TablePageSource& inner) : inner_(inner) {}
  const TablePageRules& rules() const override { return inner_.rules(); }
  bool KnownFile(uint16_t fileId) const override { return inner_.KnownFile(fileId); }
  std::vector<uint16_t> DataFileIds() const override { return inner_.DataFileIds(); }
  FileReader* DataFile(uint16_t fileId) override { return inner_.DataFile(fileId); }
  void OpenDataFiles() override { inner_.OpenDataFiles(); }
  Status ReadPage(uint16_t fileId, uint32_t pageId, Page* out) override { return inner_.ReadPage(fileId, pageId, out); }
  Status TakePage(PageBytes bytes, size_t got, uint16_t fileId, uint32_t pageId, PageHeader* header) override {
    return inner_.TakePage(bytes, got, fileId, pageId, header);
  }
  const UnitPages* PagesByUnit(const UnitPageVisit& visit) override { return inner_.PagesByUnit(visit); }
  // The result of the check is passed on, but nullptr goes in place of the caller's string, so the
  // caller's text stays as it was.
  bool PageFailsCheck(uint16_t fileId, uint32_t pageId, PageCheck check, std::string*, const PfsLookup& pfs) override {
    return inner_.PageFailsCheck(fileId, pageId, check, nullptr, pfs);
  }
  void ReportFailingPage(const std::string&) override {}
  void ReportDamage(const std::string&) override {}
  void ReportTableDamage(const std::string&) override {}
  int damageReports() const override { return inner_.damageReports(); }
  bool StopRequested() const override { return inner_.StopRequested(); }
  Reporter& reporter() override { return inner_.reporter(); }
  std::unique_ptr<RowDecoder> MakeDecoder(const StructTable& table, ValueOutput output,
                                          std::string* unsupported) override {
    return inner_.MakeDecoder(table, output, unsupported);
  }
  // Gives out what the inner source keeps, not this wrapper: reports made through the kept source
  // are not silenced.
  std::shared_ptr<TablePageSource> Keep() override { return inner_.Keep(); }

 private:
  TablePageSource& inner_;
};

// The most variable places and columns any record of the table holds.
class RecordReach : public TablePageVisitor {
 public:
  RecordReach(TablePageSource& source, const StructTable& table) : source_(source), layout_(TablePageLayoutOf(table)) {}
  bool DataPage(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId, bool) override {
    RowPage page{pv, fileId, pageId, source_.rules().FlagByte(h)};
    WalkPageRecords(&page, h.slotCount, layout_, nullptr, [&](size_t offset, PageWalk&) {
      FixedVarRecord r;
      // A record that does not decode adds nothing to the maxima, and the walk goes on to the
      // next. The flag any tells a table without a decoded record from one whose records hold no
      // variable column.
      if (DecodeFixedVarRecord(pv, offset, true, &r).ok()) {
        places = std::max(places, r.vars.size());
        columns = std::max(columns, size_t(r.columnCount));
        any = true;
      }
      return true;
    });
    return !source_.StopRequested();
  }
  void PassedOver() override {}
  bool StopNow() override { return source_.StopRequested(); }
  void MapDone() override {}

  size_t places = 0, columns = 0;
  bool any = false;

 private:
  TablePageSource& source_;
  TablePageLayout layout_;
};

// A 2000 column row keeps variable place k as the offset -k.
uint16_t VariableLeafOffset(size_t place) { return uint16_t(0x10000 - place); }

}  // namespace

// The table passed in is never changed. An empty result means that there is nothing to mend or
// that the place is uncertain; in the uncertain case the damage is still reported and counted.
// lost must not be null once a column is contradicted.
std::optional<StructTable> MendVariablePlaces(TablePageSource& source, const StructTable& table, LossCounts* lost) {
  if (source.rules().is2005 || table.m_nCompressionLevel != 0 || table.m_bColumnRowsLost) return std::nullopt;
  // The variable columns by place, as the row plan reads them.
  std::map<size_t, std::vector<size_t>> byPlace;  // place -> indexes into m_listColumns
  const auto& columns = table.m_listColumns;
  for (size_t i = 0; i < columns.size(); ++i) {
    const StructColumn& c = columns[i];
    // Column ids 1..N: no column was dropped, nor a column row left out.
    if (c.m_nColumnId != i + 1) return std::nullopt;
    if (c.m_bIsComputed || c.m_nLeafOffset == 0) continue;
    // The offset is tested as a signed number: 0xFFFF is -1 and marks a variable place even when
    // the type itself is not variable. Offsets of 0 or more on other types are fixed positions and
    // have no place.
    if (!IsVariableIndexType(c.m_nSystemTypeId) && int16_t(c.m_nLeafOffset) >= 0) continue;
    const uint16_t place = NormaliseVariableLeafOffset(c.m_nLeafOffset);
    // Two columns that claim the same place share one entry, so the number of places can be lower
    // than the number of variable columns.
    if (place != 0) byPlace[place].push_back(i);
  }
  // The keys are distinct and start at 1 or above, so the highest equals their number only when
  // they run without a gap. Places 1, 2, 3 give 3 == 3 and nothing to mend; places 1, 2, 7 give 7
  // against 3 and the records have to be looked at.
  if (byPlace.empty() || byPlace.rbegin()->first == byPlace.size()) return std::nullopt;

  QuietSource quiet(source);
  TablePageFinder finder(quiet, table);
  RecordReach reach(quiet, table);
  // The maxima speak only for records that were seen: a missed one could hold more places, and a
  // good column would look unheld. A record with more columns than the catalog lists means that
  // the gap may belong to a column without a row.
  if (!finder.Walk(reach) || !reach.any || reach.columns > columns.size()) return std::nullopt;

  std::vector<size_t> freeHeld;  // places the records hold that no column row gives
  for (size_t place = 1; place <= reach.places; ++place)
    if (!byPlace.count(place)) freeHeld.push_back(place);
  std::vector<size_t> unheld;  // columns at a place no record holds
  // upper_bound starts past reach.places, so a column at exactly the highest held place counts as
  // held.
  for (auto it = byPlace.upper_bound(reach.places); it != byPlace.end(); ++it)
    unheld.insert(unheld.end(), it->second.begin(), it->second.end());
  // Both sides are needed. Columns past the reach are ordinary on their own, since a record may
  // leave out its trailing empty variable columns, and a gap on its own leaves no column to move
  // into it.
  if (freeHeld.empty() || unheld.empty()) return std::nullopt;

  // The live variable columns hold the places 1..K: one free place among them and one
  // column past them leave that column no other place.
  size_t variableColumns = 0;
  for (const auto& [place, ids] : byPlace) variableColumns += ids.size();
  std::set<size_t> freeBelow;
  for (size_t place = 1; place <= variableColumns; ++place)
    if (!byPlace.count(place)) freeBelow.insert(place);
  // With places 1, 2, 7 and records that reach 3, the free held place is 3, the unheld column is
  // the one at 7, and among places 1 to 3 only 3 is free: the column belongs at 3. Were the reach
  // 4, places 3 and 4 would both be free and held, and nothing would be mended.
  const bool certain = unheld.size() == 1 && freeBelow.size() == 1 && freeHeld.size() == 1 &&
                       *freeBelow.begin() == freeHeld.front() &&
                       NormaliseVariableLeafOffset(columns[unheld.front()].m_nLeafOffset) > variableColumns;

  std::string held;
  for (size_t place : freeHeld) held += (held.empty() ? "" : ", ") + std::to_string(place);
  std::optional<StructTable> mended;
  if (certain) mended = table;
  for (size_t i : unheld) {
    const StructColumn& c = columns[i];
    std::string line = table.m_strTableName + "." + c.m_strColumnName + ": its column row gives it variable place " +
                       std::to_string(NormaliseVariableLeafOffset(c.m_nLeafOffset)) +
                       ", which no record of the table holds, while the records hold place" +
                       (freeHeld.size() > 1 ? "s " : " ") + held + ", which no column row gives";
    if (certain) {
      line += "; the values are read from place " + held;
      // Certain means one unheld column and one free held place, so this runs once. Place 3 is
      // stored as 0xFFFD, which is -3 as a signed number.
      mended->m_listColumns[i].m_nLeafOffset = VariableLeafOffset(freeHeld.front());
    } else {
      line += "; which place is the column's is not known";
    }
    // Goes to source and not to quiet, which would drop the line. The count below rises for a
    // mended column too.
    source.ReportDamage(line);
    ++lost->columnsContradicted;
  }
  return mended;
}

}  // namespace mq
