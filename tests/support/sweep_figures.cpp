/*
 * Tallies the verdicts on damaged copies and prints the totals as one line. Add takes one verdict
 * at a time, Merge joins the totals of two tallies, and Text formats what has been gathered. The
 * counters are numbers of copies, not of rows, columns or statements, and they overlap, because
 * one copy can fall under several headings.
 */
#include "tests/support/sweep_run.h"

#include <cstdio>

namespace mq::fixture {

void SweepFigures::Add(const CopyVerdict& v, double copySeconds) {
  ++copies;
  // Time is added before the early return, as copies is, so the average in Text covers the copies
  // that were not scanned too.
  saveSeconds += copySeconds;
  // A copy that was not scanned counts under copies and notScanned alone; the other fields of its
  // verdict are not looked at.
  if (!v.scanned) {
    ++notScanned;
    return;
  }
  if (v.Changed()) {
    ++changed;
    if (v.succeeded) ++changedAndSucceeded;
  }
  // A lost column counts here and again under columnsChanged below, so a verdict with columnsLost
  // 1 and no lost rows raises both counters.
  if (v.rowsLost > 0 || v.columnsLost > 0) {
    ++lostRows;
    if (v.succeeded) ++lostAndSucceeded;
  }
  if (v.rowsChanged) {
    ++rowsChanged;
    if (v.succeeded) ++rowsChangedAndSucceeded;
  }
  if (v.rowsForeign > 0) ++foreignRows;
  if (!v.failure.empty()) ++failed;
  if (!v.alteredInPlace.empty()) ++alteredInPlace;
  // A verdict with namesAltered 3 adds one here, since the copy is what is counted.
  if (v.namesAltered > 0) ++namesAltered;
  if (v.namedByChecksum) ++namedByChecksum;
  if (v.columnsLost > 0 || v.columnsAltered > 0) {
    ++columnsChanged;
    if (v.succeeded) ++columnsChangedAndSucceeded;
    // Counted whether or not the save succeeded, so this figure and the one above can include the
    // same copy.
    if (v.columnsUnnamed) ++columnsChangedUnnamed;
  }
  if (v.definitionsLost > 0 || v.definitionsAltered > 0) {
    ++lostDefinitions;
    if (v.succeeded) ++lostDefinitionsAndSucceeded;
  }
  if (!v.refusedStatements.empty()) ++refused;
  if (!v.inventedValues.empty()) {
    ++inventedValues;
    if (v.succeeded) ++inventedAndSucceeded;
  }
  if (v.Violates()) ++violating;
}

// A counter added to Add needs its line here as well, or the merged totals would leave out the
// other tally's share.
void SweepFigures::Merge(const SweepFigures& o) {
  copies += o.copies;
  notScanned += o.notScanned;
  lostRows += o.lostRows;
  lostAndSucceeded += o.lostAndSucceeded;
  foreignRows += o.foreignRows;
  rowsChanged += o.rowsChanged;
  rowsChangedAndSucceeded += o.rowsChangedAndSucceeded;
  alteredInPlace += o.alteredInPlace;
  namesAltered += o.namesAltered;
  namedByChecksum += o.namedByChecksum;
  columnsChanged += o.columnsChanged;
  columnsChangedAndSucceeded += o.columnsChangedAndSucceeded;
  columnsChangedUnnamed += o.columnsChangedUnnamed;
  lostDefinitions += o.lostDefinitions;
  lostDefinitionsAndSucceeded += o.lostDefinitionsAndSucceeded;
  refused += o.refused;
  failed += o.failed;
  inventedValues += o.inventedValues;
  inventedAndSucceeded += o.inventedAndSucceeded;
  changed += o.changed;
  changedAndSucceeded += o.changedAndSucceeded;
  violating += o.violating;
  // Both times are summed like the counters; Add touches saveSeconds but not seconds, which has to
  // be set elsewhere.
  seconds += o.seconds;
  saveSeconds += o.saveSeconds;
}

std::string SweepFigures::Text() const {
  char buf[1400];
  // The arguments must follow the order of the format text, which differs from the order in Add
  // and Merge: failed, for one, comes third. The casts match %lld, and snprintf cuts a text longer
  // than the buffer instead of writing past it.
  std::snprintf(buf, sizeof buf,
                "copies %lld (no table listed: %lld), crashed or hung %lld, changed %lld, of them ended in success %lld, "
                "changed the rows %lld, of them ended in success "
                "%lld, lost rows or columns %lld, of them ended in "
                "success %lld, lost or changed columns %lld, of them ended in success %lld, with no line naming the "
                "table %lld, lost or altered definitions %lld, of them ended in success %lld, stored rows the file "
                "does not hold %lld, names or columns altered with no line %lld, altered in place with no line %lld, "
                "named by a failing checksum %lld, statements a server refuses %lld, NULLs the records hold saved "
                "as values %lld, of them ended in success %lld, violating %lld; %.1f s, %.1f ms a copy",
                static_cast<long long>(copies), static_cast<long long>(notScanned), static_cast<long long>(failed),
                static_cast<long long>(changed), static_cast<long long>(changedAndSucceeded),
                static_cast<long long>(rowsChanged), static_cast<long long>(rowsChangedAndSucceeded),
                static_cast<long long>(lostRows), static_cast<long long>(lostAndSucceeded),
                static_cast<long long>(columnsChanged), static_cast<long long>(columnsChangedAndSucceeded),
                static_cast<long long>(columnsChangedUnnamed), static_cast<long long>(lostDefinitions), static_cast<long long>(lostDefinitionsAndSucceeded),
                static_cast<long long>(foreignRows), static_cast<long long>(namesAltered),
                static_cast<long long>(alteredInPlace), static_cast<long long>(namedByChecksum),
                static_cast<long long>(refused), static_cast<long long>(inventedValues),
                static_cast<long long>(inventedAndSucceeded), static_cast<long long>(violating), seconds,
                copies ? 1000.0 * saveSeconds / double(copies) : 0.0);
  // The last figure is the mean in milliseconds, 125.0 for 4 copies and 0.5 s of saveSeconds; with
  // no copies it is 0.0, which avoids a division by zero.
  return buf;
}

}  // namespace mq::fixture
