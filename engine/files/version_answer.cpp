#include "engine/files/version_answer.h"

#include <algorithm>
#include <optional>

#include "engine/page/boot_page.h"

namespace mq {

namespace {

// Every answer writes these four flags (those it does not set it clears); the 2012 and
// upgraded flags only an answer that sets them writes.
constexpr uint8_t kWrittenByEveryAnswer = kFlag70 | kFlag2000OrOlder | kFlag2005Plus | kFlag2008Plus;

// The flags one button sets.
uint8_t FlagsSetBy(VersionAnswer answer) {
  constexpr uint8_t k2005 = kFlag2005Plus, k2008 = kFlag2005Plus | kFlag2008Plus;
  switch (answer) {
    case VersionAnswer::k70: return kFlag70 | kFlag2000OrOlder;
    case VersionAnswer::k2000: return kFlag2000OrOlder;
    case VersionAnswer::k2005: return k2005;
    case VersionAnswer::k2008: return k2008;
    case VersionAnswer::k2012: return k2008 | kFlag2012;
    case VersionAnswer::k2000To2005: return k2005 | kFlagUpgradedFrom2000;
    case VersionAnswer::k2000To2008: return k2008 | kFlagUpgradedFrom2000;
    case VersionAnswer::k2000To2012: return k2008 | kFlagUpgradedFrom2000 | kFlag2012;
  }
  return 0;
}

}  // namespace

void ApplyVersionAnswer(DatabaseVersion& v, VersionAnswer answer) {
  const uint8_t set = FlagsSetBy(answer);
  v.chosenByUser = true;
  v.userChose2005Plus = (set & kFlag2005Plus) != 0;
  v.ApplyFlags(set, kWrittenByEveryAnswer & ~set);
}

std::optional<VersionAnswer> VersionAnswerNamed(const std::string& name) {
  for (const NamedVersionAnswer& a : kVersionAnswerNames)
    if (name == a.name) return a.answer;
  return std::nullopt;
}

std::optional<VersionAnswer> NearestKnownAnswer(const DatabaseVersion& version) {
  uint16_t newest = 0;
  for (const VersionRule& rule : VersionRules()) newest = std::max(newest, rule.current);
  if (version.current <= newest || version.creation > version.current) return std::nullopt;
  // A 7.0 creation never reaches the question: the version table reads it as 7.0.
  return version.creation == 539 ? VersionAnswer::k2000To2012 : VersionAnswer::k2012;
}

}  // namespace mq
