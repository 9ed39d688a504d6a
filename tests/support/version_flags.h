// The flags an answer to the version question writes, as one comparable value, for
// tests of the answers.
#pragma once

#include <ostream>

#include "engine/database_version.h"

namespace mq::fixture {

struct VersionFlags {
  bool chosen, user2005, sql70, sql2000, sql2005, sql2008, upgraded, sql2012;
  bool operator==(const VersionFlags&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const VersionFlags& f) {
  return os << "{chosen " << f.chosen << ", user 2005+ " << f.user2005 << ", 7.0 " << f.sql70 << ", 2000- "
            << f.sql2000 << ", 2005+ " << f.sql2005 << ", 2008+ " << f.sql2008 << ", upgraded " << f.upgraded
            << ", 2012 " << f.sql2012 << "}";
}

inline VersionFlags ReadVersionFlags(const DatabaseVersion& v) {
  return {v.chosenByUser, v.userChose2005Plus, v.sql70,           v.sql2000OrOlder,
          v.sql2005Plus,  v.sql2008Plus,       v.upgradedFrom2000, v.sql2012};
}

// Every flag of the answers set to value, as another file's answer may have left them.
inline void PresetVersionFlags(DatabaseVersion& v, bool value) {
  v.chosenByUser = v.userChose2005Plus = v.sql70 = v.sql2000OrOlder = value;
  v.sql2005Plus = v.sql2008Plus = v.upgradedFrom2000 = v.sql2012 = value;
}

// An expected outcome: 1 or 0 for a flag the answer writes, kKept for one it leaves as
// it was.
constexpr int kKept = -1;
struct ExpectedVersionFlags {
  int chosen, user2005, sql70, sql2000, sql2005, sql2008, upgraded, sql2012;
  // The flags expected after a preset of every flag to preset.
  VersionFlags After(bool preset) const {
    auto f = [preset](int e) { return e == kKept ? preset : e != 0; };
    return {f(chosen), f(user2005), f(sql70), f(sql2000), f(sql2005), f(sql2008), f(upgraded), f(sql2012)};
  }
};

}  // namespace mq::fixture
