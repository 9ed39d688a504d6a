/*
 * Keeps in memory what the engine reports, so tests can inspect it afterwards. Log pieces are
 * stored as they arrive and joined into lines only when LogText is called.
 */
#include "tests/support/recording_reporter.h"

namespace mq::fixture {

void RecordingReporter::AddLogLine(const std::string& text, bool continueLine) { log.push_back({text, continueLine}); }

void RecordingReporter::StatusProgress(ProgressAction action, int64_t steps) { progress.emplace_back(action, steps); }

void RecordingReporter::AddRecordBatch(RowBatch batch) {
  // A first batch starts a new listing and drops the previous rows, while rowBatches goes on
  // counting.
  if (batch.first) {
    rows.clear();
    rowPages.clear();
    rowSource.reset();
  }
  ++rowBatches;
  for (auto& r : batch.rows) rows.push_back(std::move(r));
  rowPages.insert(rowPages.end(), batch.pages.begin(), batch.pages.end());
  // A batch without a source leaves the earlier one in place.
  if (batch.source) rowSource = batch.source;
}

bool RecordingReporter::AskVersion(DatabaseVersion& version) {
  ++versionQuestions;
  return versionAnswer ? versionAnswer(version) : false;
}

void RecordingReporter::ShowMessage(const std::string& line1, const std::string& line2) {
  messages.emplace_back(line1, line2);
}

std::vector<std::string> RecordingReporter::LogText() const {
  std::vector<std::string> lines;
  for (const auto& l : log) {
    // "Reading" followed by a continued " done" gives one line, "Reading done"; a continuation
    // with nothing before it starts a line.
    if (l.continued && !lines.empty()) lines.back() += l.text;
    else lines.push_back(l.text);
  }
  return lines;
}

bool RecordingReporter::LogContains(const std::string& piece) const {
  for (const auto& l : LogText())
    if (l.find(piece) != std::string::npos) return true;
  return false;
}

}  // namespace mq::fixture
