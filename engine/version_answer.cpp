#include "engine/version_answer.h"

namespace mq {

namespace {

// -1 leaves a field unchanged.
void Set(AppState& s, int userChose2005Plus, int sql70, int sql2000OrOlder, int sql2005Plus, int sql2008Plus,
         int upgraded, int sql2012) {
  s.m_bVersionChosenByUser = 1;
  s.m_bUserChose2005Plus = userChose2005Plus;
  s.m_bSql70 = sql70;
  s.m_bSql2000OrOlder = sql2000OrOlder;
  s.m_bSql2005Plus = sql2005Plus;
  s.m_bSql2008Plus = sql2008Plus;
  if (upgraded >= 0) s.m_bUpgradedFrom2000 = upgraded;
  if (sql2012 >= 0) s.m_bSql2012 = sql2012;
}

}  // namespace

void ApplyVersionAnswer(AppState& s, VersionAnswer answer) {
  switch (answer) {
    case VersionAnswer::k70: Set(s, 0, 1, 1, 0, 0, -1, -1); break;
    case VersionAnswer::k2000: Set(s, 0, 0, 1, 0, 0, -1, -1); break;
    case VersionAnswer::k2005: Set(s, 1, 0, 0, 1, 0, -1, -1); break;
    case VersionAnswer::k2008: Set(s, 1, 0, 0, 1, 1, -1, -1); break;
    case VersionAnswer::k2012: Set(s, 1, 0, 0, 1, 1, -1, 1); break;
    case VersionAnswer::k2000To2005: Set(s, 1, 0, 0, 1, 0, 1, -1); break;
    case VersionAnswer::k2000To2008: Set(s, 1, 0, 0, 1, 1, 1, -1); break;
    case VersionAnswer::k2000To2012: Set(s, 1, 0, 0, 1, 1, 1, 1); break;
  }
}

std::optional<VersionAnswer> VersionAnswerNamed(const std::string& name) {
  if (name == "7.0") return VersionAnswer::k70;
  if (name == "2000") return VersionAnswer::k2000;
  if (name == "2005") return VersionAnswer::k2005;
  if (name == "2008" || name == "2008R2") return VersionAnswer::k2008;
  if (name == "2012") return VersionAnswer::k2012;
  return std::nullopt;
}

}  // namespace mq
