// A damage sweep's run (damage_sweep.h): the copies saved and judged in worker processes,
// and the figures of their verdicts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/damage_edits.h"
#include "tests/support/sweep_judge.h"
#include "tests/support/sweep_sample.h"

namespace mq::fixture {

// The figures of a sweep.
struct SweepFigures {
  // lostRows: copies that lost rows or columns; alteredInPlace: copies altered in place
  // with no line on pages without a checksum.
  int64_t copies = 0, notScanned = 0, failed = 0, lostRows = 0, lostAndSucceeded = 0, foreignRows = 0, alteredInPlace = 0;
  // Copies whose saved rows differ from the undamaged save's in any way, and of them those
  // whose save ended in success.
  int64_t rowsChanged = 0, rowsChangedAndSucceeded = 0;
  int64_t namesAltered = 0;       // copies that saved a name or column the file does not hold with no line
  int64_t namedByChecksum = 0;    // copies whose alteration only a failing checksum named
  // Copies that lost or altered a table's columns; of them, those that ended in success,
  // and those with no line naming such a table.
  int64_t columnsChanged = 0, columnsChangedAndSucceeded = 0, columnsChangedUnnamed = 0;
  // Copies that lost or altered definitions, and of them those that ended in success.
  int64_t lostDefinitions = 0, lostDefinitionsAndSucceeded = 0;
  int64_t refused = 0;  // copies that wrote a statement a server refuses
  // Copies that saved as a value a NULL the records hold, and of them those that ended in
  // success.
  int64_t inventedValues = 0, inventedAndSucceeded = 0;
  // Copies whose save differs from the undamaged save's in any way, and of them those
  // whose save ended in success.
  int64_t changed = 0, changedAndSucceeded = 0;
  int64_t violating = 0;
  double seconds = 0, saveSeconds = 0;
  void Add(const CopyVerdict& v, double saveSeconds);
  void Merge(const SweepFigures& other);
  std::string Text() const;
};

// Runs each copy's save and judgement in `processes` worker processes (a save runs
// threads of its own; processes keep them apart), so that a copy whose save crashes or
// hangs past hangSeconds is reported as such and the sweep goes on. report is called in
// the calling process with each copy as it ends (not in order).
void RunSweep(const SweepSample& sample, const std::vector<Damage>& copies, int processes, double hangSeconds,
              const std::function<void(const Damage&, const CopyVerdict&, double seconds)>& report);


}  // namespace mq::fixture
