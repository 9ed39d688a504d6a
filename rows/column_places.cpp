#include "rows/column_places.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "rows/fixed_var_record.h"
#include "rows/page_records.h"
#include "rows/table_page_finder.h"
#include "rows/table_page_source.h"
#include "rows/value_text.h"
#include "values/sql_types.h"

namespace mq {
namespace {

// The source of the walk that only looks at the records: the read that follows walks the
// same pages and names what it meets, once.
class QuietSource : public TablePageSource {
 public:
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
  const UnitPages* PagesByUnit(const UnitPageVisit& visit, const std::function<bool(uint64_t)>& wants) override {
    return inner_.PagesByUnit(visit, wants);
  }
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
  std::shared_ptr<TablePageSource> Keep() override { return inner_.Keep(); }

 private:
  TablePageSource& inner_;
};

// One kind of place the column rows give: the variable places (numbered from 1), or the
// bits of one byte of the fixed part (from 0).
struct PlaceGroup {
  bool bits = false;
  uint16_t offset = 0;  // the byte's, for bits
  std::map<size_t, std::vector<size_t>> byPlace;  // place -> indexes into m_listColumns
  std::set<size_t> held;  // the places the records hold (the bits they set)

  size_t Base() const { return bits ? 0 : 1; }
  size_t Columns() const {
    size_t n = 0;
    for (const auto& [place, ids] : byPlace) n += ids.size();
    return n;
  }
  // Whether a place below the highest one given is given to no column.
  bool LeavesGap() const { return !byPlace.empty() && byPlace.rbegin()->first + 1 - Base() != byPlace.size(); }
};

// What the records of the table hold of each group's places.
class RecordReach : public TablePageVisitor {
 public:
  RecordReach(TablePageSource& source, const StructTable& table, std::vector<PlaceGroup>& groups)
      : source_(source), layout_(TablePageLayoutOf(table)), groups_(groups) {}
  bool DataPage(ByteView pv, const PageHeader& h, uint16_t fileId, uint32_t pageId, bool) override {
    RowPage page{pv, fileId, pageId, source_.rules().FlagByte(h)};
    WalkPageRecords(&page, h.slotCount, layout_, nullptr, [&](size_t offset, PageWalk&) {
      FixedVarRecord r;
      if (DecodeFixedVarRecord(pv, offset, true, &r).ok()) Note(r);
      return true;
    });
    return !source_.StopRequested();
  }
  void PassedOver() override {}
  bool StopNow() override { return source_.StopRequested(); }
  void MapDone() override {}

  size_t columns = 0;  // the most any record counts
  bool any = false;

 private:
  void Note(const FixedVarRecord& r) {
    any = true;
    columns = std::max(columns, size_t(r.columnCount));
    for (PlaceGroup& g : groups_) {
      if (!g.bits) {
        for (size_t place = 1; place <= r.vars.size(); ++place) g.held.insert(place);
        continue;
      }
      const uint8_t byte = r.Fixed(g.offset, 1).value_or(ByteView()).U8(0).value_or(0);
      for (size_t bit = 0; bit < 8; ++bit)
        if (byte >> bit & 1) g.held.insert(bit);
    }
  }
  TablePageSource& source_;
  TablePageLayout layout_;
  std::vector<PlaceGroup>& groups_;
};

// A 2000 column row keeps variable place k as the offset -k.
uint16_t VariableLeafOffset(size_t place) { return uint16_t(0x10000 - place); }

std::string PlaceText(const PlaceGroup& g, size_t place) {
  return g.bits ? "bit " + std::to_string(place) : "place " + std::to_string(place);
}

// Names the columns of g whose place the records contradict, counted in *lost, and sets
// them in *mended (made from table): read from the place left where it is certain, else
// read from none.
void JudgeGroup(TablePageSource& source, const StructTable& table, const PlaceGroup& g,
                std::optional<StructTable>* mended, LossCounts* lost) {
  std::vector<size_t> freeHeld;  // places the records hold that no column row gives
  for (size_t place : g.held)
    if (!g.byPlace.count(place)) freeHeld.push_back(place);
  std::vector<size_t> unheld;  // columns at a place no record holds
  for (const auto& [place, ids] : g.byPlace)
    if (!g.held.count(place)) unheld.insert(unheld.end(), ids.begin(), ids.end());
  if (freeHeld.empty() || unheld.empty()) return;

  // The columns hold the places Base()..Base()+M-1: one free place among them and one
  // column past them leave that column no other place.
  const size_t end = g.Base() + g.Columns();
  std::vector<size_t> freeBelow;
  for (size_t place = g.Base(); place < end; ++place)
    if (!g.byPlace.count(place)) freeBelow.push_back(place);
  const auto placeOf = [&](size_t i) {
    const StructColumn& c = table.m_listColumns[i];
    return g.bits ? size_t(c.m_nNullBit) : size_t(NormaliseVariableLeafOffset(c.m_nLeafOffset));
  };
  const bool certain = unheld.size() == 1 && freeBelow.size() == 1 && freeHeld == freeBelow &&
                       placeOf(unheld.front()) >= end;

  std::string held;
  for (size_t place : freeHeld) held += (held.empty() ? "" : ", ") + std::to_string(place);
  const std::string kind = g.bits ? "bit" : "place";
  for (size_t i : unheld) {
    const StructColumn& c = table.m_listColumns[i];
    std::string line = table.m_strTableName + "." + c.m_strColumnName + ": its column row gives it " +
                       (g.bits ? PlaceText(g, placeOf(i)) + " of the byte at offset " + std::to_string(g.offset) +
                                     ", which no record of the table sets, while the records set "
                               : "variable " + PlaceText(g, placeOf(i)) +
                                     ", which no record of the table holds, while the records hold ") +
                       kind + (freeHeld.size() > 1 ? "s " : " ") + held + ", which no column row gives";
    if (!*mended) *mended = table;
    StructColumn& m = (*mended)->m_listColumns[i];
    if (certain) {
      line += "; the values are read from " + kind + " " + held;
      if (g.bits) m.m_nNullBit = uint8_t(freeHeld.front());
      else m.m_nLeafOffset = VariableLeafOffset(freeHeld.front());
    } else {
      // Any place read would give another column's value, or one no column had.
      line += "; which " + kind + " is the column's is not known; the values are read as NULL";
      m.m_bPlaceUnknown = 1;
    }
    source.ReportDamage(line);
    ++lost->columnsContradicted;
  }
}

}  // namespace

std::optional<StructTable> MendColumnPlaces(TablePageSource& source, const StructTable& table, LossCounts* lost) {
  if (source.rules().is2005 || table.m_nCompressionLevel != 0 || table.m_bColumnRowsLost) return std::nullopt;
  const auto& columns = table.m_listColumns;
  std::vector<PlaceGroup> groups(1);  // the variable places first, then a group per bit byte
  for (size_t i = 0; i < columns.size(); ++i) {
    const StructColumn& c = columns[i];
    // Column ids 1..N: no column was dropped, nor a column row left out.
    if (c.m_nColumnId != i + 1) return std::nullopt;
    if (c.m_bIsComputed || c.m_nLeafOffset == 0) continue;
    // Variable as the row plan reads it.
    if (IsVariableIndexType(c.m_nSystemTypeId) || int16_t(c.m_nLeafOffset) < 0) {
      const uint16_t place = NormaliseVariableLeafOffset(c.m_nLeafOffset);
      if (place != 0) groups[0].byPlace[place].push_back(i);
    } else if (c.m_nSystemTypeId == uint8_t(SqlTypeId::kBit) && c.m_nNullBit < 8) {
      auto g = std::find_if(groups.begin() + 1, groups.end(),
                            [&](const PlaceGroup& k) { return k.offset == c.m_nLeafOffset; });
      if (g == groups.end()) {
        groups.emplace_back();
        g = groups.end() - 1;
        g->bits = true;
        g->offset = c.m_nLeafOffset;
      }
      g->byPlace[c.m_nNullBit].push_back(i);
    }
  }
  groups.erase(std::remove_if(groups.begin(), groups.end(), [](const PlaceGroup& g) { return !g.LeavesGap(); }),
               groups.end());
  if (groups.empty()) return std::nullopt;

  QuietSource quiet(source);
  TablePageFinder finder(quiet, table);
  RecordReach reach(quiet, table, groups);
  if (!finder.Walk(reach) || !reach.any || reach.columns > columns.size()) return std::nullopt;
  std::optional<StructTable> mended;
  for (const PlaceGroup& g : groups) JudgeGroup(source, table, g, &mended, lost);
  return mended;
}

}  // namespace mq
