/*
 * Keeps one save's counts of refused, unknown and unsent records and turns them into its closing
 * text. The Count methods add to maps keyed by table id, while the readers look up with find, so
 * asking about a table never adds an entry.
 */
#include "writer/save_target.h"

namespace mq {

int64_t SaveTally::RecordsRefused(int32_t tableId) const {
  auto it = recordsByTable_.find(tableId);
  return it == recordsByTable_.end() ? 0 : it->second;
}

bool SaveTally::CountRecordRefused(int32_t tableId) {
  ++recordsRefused;
  // operator[] starts a new table at 0, so its first refusal gives 1 and returns true, the second
  // gives 2 and returns false.
  return ++recordsByTable_[tableId] == 1;
}

int64_t SaveTally::RecordsUnknown(int32_t tableId) const {
  auto it = unknownByTable_.find(tableId);
  return it == unknownByTable_.end() ? 0 : it->second;
}

void SaveTally::CountRecordsUnknown(int32_t tableId, int64_t n) {
  lost.recordsUnknown += n;
  unknownByTable_[tableId] += n;
}

void SaveTally::CountRecordsNotReached(int32_t tableId, int64_t n) {
  // A zero must not reach operator[]: the entry it adds would make TablesNotReached, the map's
  // size, count a table that lost nothing.
  if (n > 0) notReachedByTable_[tableId] += n;
}

int64_t SaveTally::RecordsNotReached() const {
  int64_t n = 0;
  for (const auto& [table, records] : notReachedByTable_) n += records;
  return n;
}

std::string SaveSummaryText(const SaveTally& tally) {
  std::string text;
  auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
  if (tally.statementsRefused != 0 || tally.recordsRefused != 0)
    add(std::to_string(tally.statementsRefused) + " statement(s) and " + std::to_string(tally.recordsRefused) +
        " record(s) were refused");
  for (const LossKind& k : kLossKinds) {
    // k.count is a pointer to a LossCounts member, so a row of kLossKinds brings both the counter
    // and its words.
    const int64_t n = tally.lost.*k.count;
    if (n != 0) add(std::to_string(n) + " " + k.words);
  }
  if (const int64_t n = tally.RecordsNotReached())
    add(std::to_string(n) + " record(s) of " + std::to_string(tally.TablesNotReached()) + " table(s) were not sent");
  if (tally.statementsNotSent != 0) add(std::to_string(tally.statementsNotSent) + " statement(s) were not sent");
  if (!tally.failureFilesNotWritten.empty())
    add(std::to_string(tally.failureFilesNotWritten.size()) + " failure file(s) could not be written");
  return text.empty() ? "see the log." : text + "; see the log.";
}

}  // namespace mq
