#include "writer/save_target.h"

namespace mq {

int64_t SaveTally::RecordsRefused(int32_t tableId) const {
  auto it = recordsByTable_.find(tableId);
  return it == recordsByTable_.end() ? 0 : it->second;
}

bool SaveTally::CountRecordRefused(int32_t tableId) {
  ++recordsRefused;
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

std::string SaveSummaryText(const SaveTally& tally) {
  std::string text = std::to_string(tally.statementsRefused) + " statement(s) and " +
                     std::to_string(tally.recordsRefused) + " record(s) were refused";
  for (const LossKind& k : kLossKinds) {
    const int64_t n = tally.lost.*k.count;
    if (n != 0) text += "; " + std::to_string(n) + " " + k.words;
  }
  return text + "; see the log.";
}

}  // namespace mq
