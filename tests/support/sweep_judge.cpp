#include "tests/support/sweep_judge.h"

#include <algorithm>
#include <map>
#include <set>

#include "tests/support/sweep_definitions.h"
#include "tests/support/sweep_sample_impl.h"

namespace mq::fixture {

std::string CopyVerdict::Text() const {
  std::string out;
  auto list = [&](const char* what, const std::vector<std::string>& tables) {
    if (tables.empty()) return;
    if (!out.empty()) out += "; ";
    out += what;
    for (size_t i = 0; i < tables.size(); ++i) out += (i ? ", " : " ") + tables[i];
  };
  if (!failure.empty()) out = "the save " + failure;
  list("lost rows silently:", silentLosses);
  list("stored rows the file does not hold:", foreignRows);
  list("altered rows with no line:", unreportedAltered);
  list("altered on pages with a checksum, with no line:", alteredUnderChecksum);
  list("altered in place with no line:", alteredInPlace);
  list("empty names or types:", emptyNames);
  list("definitions lost silently:", silentDefinitions);
  list("statements a server refuses:", refusedStatements);
  list("NULLs the records hold saved as values:", inventedValues);
  if (!detail.empty()) out += " | " + detail;
  return out;
}

CopyVerdict JudgeCopy(const SweepSample& sample, const Damage& damage, const FileSave& save) {
  const SweepSample::Impl& s = sample.impl();
  CopyVerdict v;
  v.scanned = save.scanned;
  v.succeeded = save.succeeded;
  if (!save.scanned) return v;
  v.refusedStatements = RefusedByTsql(save);

  // What the damage changed: byte ranges of content, and the pages it reached.
  std::vector<std::pair<size_t, size_t>> changed;
  std::set<size_t> reached;
  for (const DamageEdit& e : damage.edits) {
    const size_t at = e.page * kPage + e.offset;
    switch (e.op) {
      case DamageEdit::Op::kZero: {
        const size_t n = (e.offset == 0 && e.length == 0) ? kPage : e.length;
        changed.push_back({at, at + n});
        for (size_t p = at / kPage; p * kPage < at + n; ++p) reached.insert(p);
        break;
      }
      case DamageEdit::Op::kSet:
      case DamageEdit::Op::kXor:
        changed.push_back({at, at + e.bytes.size()});
        reached.insert(e.page);
        break;
      case DamageEdit::Op::kSwap:  // the records move whole: none of them is changed
        reached.insert(e.page);
        reached.insert(e.other);
        break;
      case DamageEdit::Op::kCopy:  // a page written over with another's records, unchanged
        reached.insert(e.other);
        break;
      case DamageEdit::Op::kCut:
        for (size_t p = e.page; p < s.pages; ++p) reached.insert(p);
        break;
    }
  }
  auto touches = [&](size_t from, size_t to) {
    for (const auto& [a, b] : changed)
      if (a < to && from < b) return true;
    return false;
  };
  // Damage a reader can see: a page zeroed, moved or cut off, a field of a page header
  // set. Bit flips and zeroed runs may change only bytes inside records (the table's, the
  // catalog's, large values), which nothing in the file tells from sound ones.
  bool visible = false;
  for (const DamageEdit& e : damage.edits)
    if (e.op != DamageEdit::Op::kXor && !(e.op == DamageEdit::Op::kZero && (e.offset != 0 || e.length != 0)))
      visible = true;
  bool catalogReached = false;
  std::vector<int64_t> recordsChanged(s.tables.size(), 0);
  std::vector<bool> largeValuesReached(s.tables.size(), false);
  for (size_t p : reached) {
    if (p >= s.pages) continue;
    if (s.CatalogPage(p)) catalogReached = true;
    const auto t = s.TableOf(p);
    if ((s.type[p] == kTextMixType || s.type[p] == kTextTreeType) && s.allocated[p]) {
      for (size_t i = 0; i < s.tables.size(); ++i)
        if (t ? *t == i : s.tables[i].largeValues) largeValuesReached[i] = true;
    }
    if (t && s.type[p] == kDataType) {
      const auto records = s.Records(p);
      for (const auto& [span, slot] : records)
        if (touches(span.first, span.second) || touches(slot, slot + 2)) ++recordsChanged[*t];
      // Bytes no slot reaches may still be a record: a heap's forwarded row, reached from
      // its stub. Each changed run there may alter one.
      const size_t base = p * kPage, firstSlot = base + kPage - 2 * U16At(s.bytes, base + 22);
      for (const auto& [a, b] : changed) {
        const size_t from = std::max(a, base + kPageHeaderSize), to = std::min(b, firstSlot);
        if (from >= to) continue;
        const bool slotReached = std::any_of(records.begin(), records.end(), [&](const auto& r) {
          return r.first.first < to && from < r.first.second;
        });
        if (!slotReached) ++recordsChanged[*t];
      }
    }
  }

  // A file cut short: the pages from the first one cut on are gone. A table none of whose
  // rows that name it (object, rowset, index rows) is left cannot be named by the save:
  // the line that names the cut covers it, in a save that did not succeed.
  std::optional<size_t> cutAt;
  for (const DamageEdit& e : damage.edits)
    if (e.op == DamageEdit::Op::kCut) cutAt = std::min(cutAt.value_or(e.page), e.page);
  bool cutNamed = false;
  for (const std::string& line : save.log)
    if (line.rfind("Damaged data skipped: the data file is cut short at page ", 0) == 0) cutNamed = true;
  auto nothingNamesIt = [&](const SweepSample::Impl::Table* t) {
    if (!t || !cutAt || !cutNamed || t->namingPages.empty()) return false;
    return std::all_of(t->namingPages.begin(), t->namingPages.end(), [&](size_t p) { return p >= *cutAt; });
  };
  auto named = [&](const SweepSample::Impl::Table* t, const std::string& insertName) {
    if (nothingNamesIt(t)) return true;
    for (const std::string& line : save.log) {
      // A failing column page read as it is names the tables whose definitions may be wrong.
      if (line.rfind("Damaged data skipped: ", 0) != 0 && line.rfind("Not saved", 0) != 0 &&
          line.rfind("Not created", 0) != 0 && line.find("; it holds column rows of ") == std::string::npos)
        continue;
      if (line.find(insertName) != std::string::npos) return true;
      if (!t) continue;
      for (const std::string& name : {t->plain, t->id}) {
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
          const char before = at ? line[at - 1] : ' ';
          const char after = at + name.size() < line.size() ? line[at + name.size()] : ' ';
          if ((before == ' ' || before == '.' || before == '[' || before == '(') &&
              (after == ' ' || after == ':' || after == '.' || after == ',' || after == ']' || after == ';' ||
               after == ')'))
            return true;
        }
      }
    }
    return false;
  };
  auto note = [&](const std::string& row) {
    if (v.detail.empty()) v.detail = row;
  };

  // Pages whose bytes the damage changed that carry a checksum, in the undamaged file and
  // in the copy (bit 0x200 of the header's flag word): their failing checksum tells the
  // damage. Such a page reaches the tables whose catalog, rows or large values it holds.
  const std::string copy = ApplyEdits(s.bytes, damage.edits);
  auto carriesChecksum = [](const std::string& b, size_t p) {
    return (p + 1) * kPage <= b.size() && (U16At(b, p * kPage + 4) & kChecksumFlag) != 0;
  };
  auto checksumLine = [&](size_t p) {
    const std::string page = "1:" + std::to_string(p);
    for (const std::string& line : save.log)
      if (line.find("checksum") != std::string::npos)
        for (size_t at = line.find(page); at != std::string::npos; at = line.find(page, at + 1)) {
          const size_t end = at + page.size();
          if ((at == 0 || !std::isdigit(uint8_t(line[at - 1]))) && (end == line.size() || !std::isdigit(uint8_t(line[end]))))
            return true;
        }
    return false;
  };
  std::set<size_t> changedPages;
  for (const auto& [a, b] : changed)
    for (size_t p = a / kPage; p * kPage < b; ++p) changedPages.insert(p);
  std::vector<bool> checksumReached(s.tables.size() + 1, false), checksumNamed(s.tables.size() + 1, false);
  for (size_t p : changedPages) {
    if (p >= s.pages || !carriesChecksum(s.bytes, p) || !carriesChecksum(copy, p)) continue;
    const bool lined = checksumLine(p);
    const auto t = s.TableOf(p);
    const bool text = (s.type[p] == kTextMixType || s.type[p] == kTextTreeType) && s.allocated[p];
    // The last entry stands for a table the undamaged file does not hold: the catalog's.
    for (size_t i = 0; i <= s.tables.size(); ++i) {
      const bool reaches = s.CatalogPage(p) || (i < s.tables.size() && (t ? *t == i : text && s.tables[i].largeValues));
      if (!reaches) continue;
      checksumReached[i] = true;
      if (lined) checksumNamed[i] = true;
    }
  }
  // A table saved altered with no line naming it: named enough by a failing checksum in a
  // save that did not succeed; else a fault where a reader can see the damage or the
  // pages carry checksums, and a figure where nothing in the file tells it.
  // i: the table's index, or the number of tables for a table the undamaged file does not hold.
  // A column altered is told by a line naming its table, never by a failing checksum alone
  // (checksumNames false).
  auto alteredUnnamed = [&](size_t i, const std::string& what, bool checksumNames = true) {
    if (checksumNames && checksumNamed[i] && !save.succeeded) {
      v.namedByChecksum = true;
      return;
    }
    if (visible) v.unreportedAltered.push_back(what);
    else if (checksumReached[i]) v.alteredUnderChecksum.push_back(what);
    else v.alteredInPlace.push_back(what);
  };

  static const RowCounts kNone;
  std::set<std::string> names;
  for (const auto& [n, rows] : s.save.rows) names.insert(n);
  for (const auto& [n, rows] : save.rows) names.insert(n);
  // Rows saved under a name the undamaged save does not have that some table of the file
  // holds: they stand for that table's missing rows (its name altered, its rows not lost).
  RowCounts renamedRows;
  for (const auto& [n, rows] : save.rows)
    if (!s.save.rows.count(n))
      for (const auto& [row, count] : rows)
        if (auto c = s.allRows.find(row); c != s.allRows.end()) renamedRows[row] += std::min(count, c->second);
  for (const std::string& n : names) {
    auto cleanIt = s.save.rows.find(n);
    auto gotIt = save.rows.find(n);
    const RowCounts& clean = cleanIt == s.save.rows.end() ? kNone : cleanIt->second;
    const RowCounts& got = gotIt == save.rows.end() ? kNone : gotIt->second;
    auto tableIt = s.tableOfInsert.find(n);
    const SweepSample::Impl::Table* table = tableIt == s.tableOfInsert.end() ? nullptr : &s.tables[tableIt->second];
    const size_t tableIndex = tableIt == s.tableOfInsert.end() ? s.tables.size() : tableIt->second;
    const bool known = cleanIt != s.save.rows.end();

    int64_t missing = 0, extra = 0, renamed = 0;
    std::string firstExtra;
    for (const auto& [row, count] : clean) {
      auto g = got.find(row);
      int deficit = std::max(0, count - (g == got.end() ? 0 : g->second));
      if (auto r = renamedRows.find(row); deficit > 0 && r != renamedRows.end() && r->second > 0) {
        const int taken = std::min(deficit, r->second);
        r->second -= taken;
        renamed += taken;
        deficit -= taken;
      }
      missing += deficit;
    }
    for (const auto& [row, count] : got) {
      // A table the undamaged save does not have (a damaged name): its rows are the
      // file's when some table of the file holds them.
      const RowCounts& against = known ? clean : s.allRows;
      auto c = against.find(row);
      const int surplus = count - (c == against.end() ? 0 : c->second);
      if (surplus > 0) {
        extra += surplus;
        if (firstExtra.empty()) {
          auto text = save.rowTexts.find(row);
          firstExtra = n + " " + (text == save.rowTexts.end() ? std::string() : text->second);
        }
      }
    }
    // The damaged records themselves: at most one altered row for each record whose bytes
    // changed, any number where the catalog or the table's large values were reached.
    if (missing > 0 || extra > 0 || renamed > 0) v.rowsChanged = true;
    const bool unbounded = catalogReached || (table && largeValuesReached[tableIndex]);
    const int64_t allowance =
        unbounded ? std::numeric_limits<int64_t>::max() : (table ? recordsChanged[tableIndex] : 0);
    const int64_t altered = known ? std::min({missing, extra, allowance}) : (unbounded ? extra : 0);
    const int64_t lost = missing - (known ? altered : 0);
    const int64_t foreign = extra - altered;
    const bool lined = named(table, n);
    const std::string label = (table ? table->plain : PlainName(n));
    v.rowsLost += lost;
    v.rowsForeign += foreign;
    v.rowsAltered += altered;
    if (lost > 0 && (!lined || save.succeeded)) {
      int64_t cleanRows = 0;
      for (const auto& [row, count] : clean) cleanRows += count;
      v.silentLosses.push_back(label + " " + std::to_string(cleanRows - lost) + "/" + std::to_string(cleanRows) +
                               (lined ? " (named)" : " (no line)"));
    }
    if (foreign > 0) {
      v.foreignRows.push_back(label + " " + std::to_string(foreign));
      note(firstExtra);
    }
    if (renamed > 0 && !lined) ++v.namesAltered;
    if (renamed > 0 && !lined) alteredUnnamed(tableIndex, label + " " + std::to_string(renamed) + " row(s) renamed");
    if (altered > 0 && !lined) {
      alteredUnnamed(tableIndex, label + " " + std::to_string(altered));
      if (visible) note(firstExtra);
    }
  }

  // The records' null bitmaps: a NULL of the undamaged save that the damaged one saved as
  // a value, beyond the rows it did not save and the records the damage changed, is a
  // value the file does not hold.
  for (const auto& [n, cleanColumns] : s.save.values) {
    auto gotIt = save.values.find(n);
    if (gotIt == save.values.end()) continue;
    auto tableIt = s.tableOfInsert.find(n);
    const bool listed = tableIt != s.tableOfInsert.end();
    auto rowsOf = [&](const FileSave& f) {
      int64_t rows = 0;
      if (auto it = f.rows.find(n); it != f.rows.end())
        for (const auto& [row, count] : it->second) rows += count;
      return rows;
    };
    const int64_t notSaved = std::max<int64_t>(0, rowsOf(s.save) - rowsOf(save));
    const int64_t allowance = listed ? recordsChanged[tableIt->second] : 0;
    const std::string label = listed ? s.tables[tableIt->second].plain : PlainName(n);
    for (const auto& [column, clean] : cleanColumns) {
      auto got = gotIt->second.find(column);
      if (got == gotIt->second.end() || got->second.values == 0) continue;
      const int64_t invented = clean.nulls - got->second.nulls - notSaved;
      if (invented > allowance)
        v.inventedValues.push_back(label + "." + PlainName(column) + ": " + std::to_string(invented) + " NULL(s)");
    }
  }

  // The columns each CREATE defines, table by table. A table created under a name the
  // undamaged save does not have stands for the table whose columns it defines alike.
  const bool rowsetColumnsTell =
      s.rowsetColumnsTell && std::none_of(reached.begin(), reached.end(), [&](size_t p) { return s.rowsetColumnPages.count(p) > 0; });
  std::set<std::string> created;
  for (const auto& [n, columns] : s.save.columns) created.insert(n);
  for (const auto& [n, columns] : save.columns) created.insert(n);
  std::set<std::string> renamedTables, lostTables;
  for (const auto& [n, columns] : save.columns)
    if (!s.save.columns.count(n))
      for (const auto& [cleanName, cleanColumns] : s.save.columns)
        if (cleanColumns == columns && !save.columns.count(cleanName) && renamedTables.insert(cleanName).second) break;
  for (const std::string& n : created) {
    auto cleanIt = s.save.columns.find(n);
    auto gotIt = save.columns.find(n);
    auto tableIt = s.tableOfInsert.find(n);
    const SweepSample::Impl::Table* table = tableIt == s.tableOfInsert.end() ? nullptr : &s.tables[tableIt->second];
    const size_t tableIndex = tableIt == s.tableOfInsert.end() ? s.tables.size() : tableIt->second;
    const std::string label = (table ? table->plain : PlainName(n));
    const bool lined = named(table, n);
    if (gotIt != save.columns.end()) {
      if (PlainName(n).empty() || (n.size() >= 2 && n.compare(n.size() - 2, 2, "[]") == 0))
        v.emptyNames.push_back("a table created as " + n);
      for (const auto& [column, definition] : gotIt->second) {
        if (column == "[]") v.emptyNames.push_back(label + ": a column named []");
        else if (definition.empty()) v.emptyNames.push_back(label + ": column " + column + " without a type");
      }
    }
    if (cleanIt == s.save.columns.end()) {  // a name the file does not hold
      if (!lined) {
        ++v.namesAltered;
        alteredUnnamed(s.tables.size(), "a table created as " + label);
      }
      continue;
    }
    if (gotIt == save.columns.end()) {
      if (renamedTables.count(n)) continue;  // renamed: judged under its new name
      if (lined) lostTables.insert(n);
      v.columnsLost += int64_t(cleanIt->second.size());
      if (!lined) v.columnsUnnamed = true;
      if (!nothingNamesIt(table) && (!lined || save.succeeded))
        v.silentLosses.push_back(label + " not created" + (lined ? " (named)" : " (no line)"));
      continue;
    }
    std::map<std::string, std::string> got(gotIt->second.begin(), gotIt->second.end());
    std::map<std::string, std::string> clean(cleanIt->second.begin(), cleanIt->second.end());
    std::vector<std::string> lostColumns, alteredColumns, toldColumns;
    std::multiset<std::string> newDefinitions;  // of the columns the undamaged save does not have
    for (const auto& [column, definition] : got)
      if (!clean.count(column)) newDefinitions.insert(definition);
    for (const auto& [column, definition] : clean) {
      auto g = got.find(column);
      if (g == got.end()) {
        if (auto r = newDefinitions.find(definition); r != newDefinitions.end()) {
          newDefinitions.erase(r);
          alteredColumns.push_back(PlainName(column) + " renamed");
        } else {
          lostColumns.push_back(PlainName(column));
        }
      } else if (g->second != definition) {
        alteredColumns.push_back(PlainName(column) + " defined as " + g->second.substr(0, 60));
        if (rowsetColumnsTell && (TypeWord(g->second) != TypeWord(definition) ||
                                  EndsNotNull(g->second) != EndsNotNull(definition)))
          toldColumns.push_back(PlainName(column) + " defined as " + g->second.substr(0, 60));
      }
    }
    for (size_t i = 0; i < newDefinitions.size(); ++i) alteredColumns.push_back("a column the file does not hold");
    v.columnsLost += int64_t(lostColumns.size());
    v.columnsAltered += int64_t(alteredColumns.size());
    if ((!lostColumns.empty() || !alteredColumns.empty()) && !lined) v.columnsUnnamed = true;
    if (!lostColumns.empty() && (!lined || save.succeeded)) {
      std::string text = label + " column(s)";
      for (const std::string& c : lostColumns) text += " " + c;
      v.silentLosses.push_back(text + " left out" + (lined ? " (named)" : " (no line)"));
    }
    if (!alteredColumns.empty() && !lined) {
      ++v.namesAltered;
      if (!toldColumns.empty()) {
        // The undamaged rowset-column rows tell the type or NOT NULL the save changed.
        std::string text = label + " column(s)";
        for (const std::string& c : toldColumns) text += " " + c + ";";
        v.unreportedAltered.push_back(text + " against its rowset-column rows");
      } else {
        std::string text = label + " column(s)";
        for (const std::string& c : alteredColumns) text += " " + c + ";";
        alteredUnnamed(tableIndex, text, false);
      }
    }
  }
  JudgeDefinitions(s, save, reached, lostTables, v, [&](const std::string& what) { alteredUnnamed(s.tables.size(), what); });
  return v;
}

EditedCopy SaveEditedCopy(const SweepSample& sample, const std::string& edits, const std::string& line,
                          const std::string& dataFolder) {
  Damage damage;
  damage.kind = "random";
  damage.edits = ParseEdits(edits).value_or(std::vector<DamageEdit>{});
  EditedCopy out;
  out.save = SaveFileInMemory(sample.path(), ApplyEdits(sample.bytes(), damage.edits), dataFolder, nullptr);
  for (const std::string& l : out.save.log)
    if (l.find(line) != std::string::npos) out.named = true;
  out.verdict = JudgeCopy(sample, damage, out.save);
  return out;
}

}  // namespace mq::fixture
