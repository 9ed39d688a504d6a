// The version flags of an AppState as one comparable value, for tests of the answers
// to the version question.
#pragma once

#include "engine/app_state.h"

namespace mq::fixture {

struct VersionFlags {
  int chosen, user2005, sql70, sql2000, sql2005, sql2008, upgraded, sql2012;
  bool operator==(const VersionFlags&) const = default;
};

inline VersionFlags ReadVersionFlags(const AppState& s) {
  return {s.m_bVersionChosenByUser, s.m_bUserChose2005Plus, s.m_bSql70,           s.m_bSql2000OrOlder,
          s.m_bSql2005Plus,         s.m_bSql2008Plus,       s.m_bUpgradedFrom2000, s.m_bSql2012};
}

}  // namespace mq::fixture
