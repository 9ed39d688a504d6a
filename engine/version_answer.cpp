/*
 * Turns the SQL Server version a user picks into the flags of a DatabaseVersion.
 * VersionAnswerNamed maps a name to an answer, FlagsOf holds one row of flags per answer, and
 * ApplyVersionAnswer copies that row into the caller's struct.
 */
#include "engine/version_answer.h"

#include <optional>

namespace mq {

namespace {

// The flags one button writes; an empty flag is left as it was.
struct AnswerFlags {
  bool userChose2005Plus, sql70, sql2000OrOlder, sql2005Plus, sql2008Plus;
  std::optional<bool> upgradedFrom2000, sql2012;
};

AnswerFlags FlagsOf(VersionAnswer answer) {
  constexpr std::optional<bool> kKeep;
  switch (answer) {
    // Values follow the member order of AnswerFlags, so a member moved or inserted there shifts
    // the meaning of each row.
    case VersionAnswer::k70: return {false, true, true, false, false, kKeep, kKeep};
    case VersionAnswer::k2000: return {false, false, true, false, false, kKeep, kKeep};
    case VersionAnswer::k2005: return {true, false, false, true, false, kKeep, kKeep};
    case VersionAnswer::k2008: return {true, false, false, true, true, kKeep, kKeep};
    case VersionAnswer::k2012: return {true, false, false, true, true, kKeep, true};
    // An upgraded database gets the flags of its present version plus upgradedFrom2000.
    case VersionAnswer::k2000To2005: return {true, false, false, true, false, true, kKeep};
    case VersionAnswer::k2000To2008: return {true, false, false, true, true, true, kKeep};
    case VersionAnswer::k2000To2012: return {true, false, false, true, true, true, true};
  }
  // A value without a case clears the five plain flags and leaves the two optional ones alone.
  return {};
}

}  // namespace

void ApplyVersionAnswer(DatabaseVersion& v, VersionAnswer answer) {
  const AnswerFlags f = FlagsOf(answer);
  v.chosenByUser = true;
  v.userChose2005Plus = f.userChose2005Plus;
  v.sql70 = f.sql70;
  v.sql2000OrOlder = f.sql2000OrOlder;
  v.sql2005Plus = f.sql2005Plus;
  v.sql2008Plus = f.sql2008Plus;
  if (f.upgradedFrom2000) v.upgradedFrom2000 = *f.upgradedFrom2000;
  if (f.sql2012) v.sql2012 = *f.sql2012;
}

// Matches exactly, case and spaces included; the upgrade answers have no name here.
std::optional<VersionAnswer> VersionAnswerNamed(const std::string& name) {
  if (name == "7.0") return VersionAnswer::k70;
  if (name == "2000") return VersionAnswer::k2000;
  if (name == "2005") return VersionAnswer::k2005;
  if (name == "2008" || name == "2008R2") return VersionAnswer::k2008;
  if (name == "2012") return VersionAnswer::k2012;
  return std::nullopt;
}

}  // namespace mq
