// Answers to the version question (which SQL Server version wrote a file whose boot
// page does not tell). Each answer writes the version flags that its button of the
// Version dialog writes; buttons that write the same flags share an answer. The
// dialog and the bench both answer through here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/database_version.h"

namespace mq {

enum class VersionAnswer : uint8_t {
  k70,
  k2000,
  k2005,
  k2008,        // also "2005 and converted to 2008"
  k2012,        // also "2005 or 2008 and converted to 2012"
  k2000To2005,
  k2000To2008,
  k2000To2012,
};

// Writes the flags of answer into version and marks it as chosen by the user.
void ApplyVersionAnswer(DatabaseVersion& version, VersionAnswer answer);

// The answers by name, as the bench takes them: a version, or "2000to" and the version
// a 2000 file was upgraded to. "2008R2" is the 2008 button (R2 files share its catalog).
struct NamedVersionAnswer {
  const char* name;
  VersionAnswer answer;
};
inline constexpr NamedVersionAnswer kVersionAnswerNames[] = {
    {"7.0", VersionAnswer::k70},
    {"2000", VersionAnswer::k2000},
    {"2005", VersionAnswer::k2005},
    {"2008", VersionAnswer::k2008},
    {"2008R2", VersionAnswer::k2008},
    {"2012", VersionAnswer::k2012},
    {"2000to2005", VersionAnswer::k2000To2005},
    {"2000to2008", VersionAnswer::k2000To2008},
    {"2000to2008R2", VersionAnswer::k2000To2008},
    {"2000to2012", VersionAnswer::k2000To2012},
};

// The answer of a name of kVersionAnswerNames; nullopt for any other name.
std::optional<VersionAnswer> VersionAnswerNamed(const std::string& name);

// The answer nearest to the versions the boot page names, for the question to offer
// first: a file last written by a version later than every version the program knows
// is read as the newest it knows (upgraded from 2000 when created by 2000). nullopt
// for any other pair (a pre-release build, or words no server writes together, as a
// file created by a later version than the one that last wrote it): no guess is offered.
std::optional<VersionAnswer> NearestKnownAnswer(const DatabaseVersion& version);

// The catalog kind that the chosen answer in version leads to.
inline CatalogKind CatalogKindOfAnswer(const DatabaseVersion& version) {
  return version.userChose2005Plus ? CATALOG_2005 : CATALOG_2000;
}

}  // namespace mq
