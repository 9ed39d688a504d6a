// The witness tests' common step: a case's edits saved and judged as the sweep does, with
// what every case holds checked on the way.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/sweep_judge.h"
#include "tests/support/sweep_sample.h"

namespace mq::fixture {

// The copy of c's sample with c's edits, saved and judged; expects its save not to succeed
// and a line to hold c.line. None where the sample cannot be read (a failure too).
inline std::optional<EditedCopy> SaveNamedWitnessCase(const WitnessCase& c, const std::string& dataFolder) {
  const SweepSample sample(SamplePath(c.sample), dataFolder);
  EXPECT_TRUE(sample.ok()) << c.sample;
  if (!sample.ok()) return std::nullopt;
  EditedCopy copy = SaveEditedCopy(sample, c.edits, c.line, dataFolder);
  EXPECT_FALSE(copy.save.succeeded);
  EXPECT_TRUE(copy.named) << "no line holds: " << c.line;
  return copy;
}

}  // namespace mq::fixture
