/*
 * Recreates a database's application roles and schemas on the target server. Both passes walk a
 * catalog list, build a statement from each name and send it through the statement runner; a
 * refusal does not end a pass, and only a stop makes one return false. Principals other than
 * application roles are at most named in the log, for someone to create by hand.
 */
#include "writer/schemas_roles.h"

#include <algorithm>
#include <array>
#include <random>
#include <string_view>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "values/sql_names.h"
#include "writer/statement_runner.h"
#include "writer/writer_pass.h"

namespace mq {
namespace {

constexpr std::array<std::string_view, 9> kFixedRoles = {
    "db_accessadmin", "db_backupoperator", "db_datareader",     "db_datawriter",   "db_ddladmin",
    "db_denydatareader", "db_denydatawriter", "db_owner", "db_securityadmin"};

// Compares without regard to ASCII case, so DB_Owner counts as db_owner.
bool IsFixedRole(const std::string& name) {
  for (auto r : kFixedRoles)
    if (NamesEqualFoldingAscii(name, std::string(r))) return true;
  return false;
}

// Words for the log line only. Application roles ('A') have no case here because ActionFor never
// gives them kLogOnly.
const char* PrincipalKind(char type) {
  switch (type) {
    case 'U': return "Windows user";
    case 'G': return "Windows group";
    case 'R': return "database role";
    case 'C': return "user mapped to a certificate";
    case 'K': return "user mapped to an asymmetric key";
    case 'E': return "external user";
    case 'X': return "external group";
    case 'S': return "SQL user";
    default: return "principal";
  }
}

}  // namespace

// True also for an empty name and for the fixed role names. CreateSchemas uses the answer to
// choose how a statement is sent, so a name added here has its refusal expected instead of
// reported as a schema that failed.
bool IsBuiltInSchemaForStatement(const std::string& name) {
  if (name.empty() || IsFixedRole(name)) return true;
  for (std::string_view b : {"PRIMARY", "dbo", "guest", "INFORMATION_SCHEMA", "sys"})
    if (NamesEqualFoldingAscii(name, std::string(b))) return true;
  return false;
}

std::string SchemaStatement(const std::string& name) {
  if (IsBuiltInSchemaForStatement(name)) return "Create schema " + BracketName(name) + " Authorization dbo ";
  return "Create Schema " + BracketName(name) + " Authorization [dbo]";
}

// The role's own name is also its default schema. The password stands inside a quoted literal, so
// its quotes are escaped.
std::string ApplicationRoleStatement(const std::string& role, const std::string& password) {
  return "create application role " + BracketName(role) + " with Password = '" + EscapeQuotes(password) +
         "',default_schema = " + BracketName(role);
}

std::string NewRolePassword() {
  // The sets leave out characters that are easily misread: I, O, l, 0 and 1. The signs include no
  // quote or bracket.
  static constexpr std::string_view kUpper = "ABCDEFGHJKLMNPQRSTUVWXYZ", kLower = "abcdefghijkmnopqrstuvwxyz",
                                    kDigits = "23456789", kSigns = "#$%*+-=?@";
  std::random_device device;
  std::mt19937 gen(device());
  auto pick = [&](std::string_view set) {
    // Both bounds of the distribution are inclusive, hence size() - 1.
    return set[std::uniform_int_distribution<size_t>(0, set.size() - 1)(gen)];
  };
  std::string p;
  // One of each class first, so that every policy's complexity rule holds.
  p += pick(kUpper);
  p += pick(kLower);
  p += pick(kDigits);
  p += pick(kSigns);
  // Signs are left out of the filler, so a password has exactly one: 4 picks by class, then 20
  // letters or digits, make 24.
  const std::string all = std::string(kUpper) + std::string(kLower) + std::string(kDigits);
  while (p.size() < 24) p += pick(all);
  // Without the shuffle the first four places would always be upper, lower, digit, sign.
  std::shuffle(p.begin(), p.end(), gen);
  return p;
}

// Names are tested before the type, so even a principal of type 'A' called db_owner is skipped. Of
// the rest, 'A' is created and any other type, such as 'S', is only logged.
PrincipalAction ActionFor(const StructIdName& principal) {
  const std::string& name = principal.m_strName;
  if (name.empty() || IsFixedRole(name)) return PrincipalAction::kNothing;
  // Every database has these; dbo is often stored as the Windows user that owns it.
  for (std::string_view b : {"public", "dbo", "guest", "INFORMATION_SCHEMA", "sys"})
    if (NamesEqualFoldingAscii(name, std::string(b))) return PrincipalAction::kNothing;
  return principal.m_chType == 'A' ? PrincipalAction::kCreateRole : PrincipalAction::kLogOnly;
}

std::string PrincipalNotCreatedLine(const StructIdName& principal) {
  return std::string("Not created : ") + PrincipalKind(principal.m_chType) + " " + BracketName(principal.m_strName) +
         " (create it on the target server if it is needed)";
}

bool CreateApplicationRoles(const OpenedDatabase& db, SaveTarget& target) {
  Reporter& rep = db.reporter;
  PassProgress progress(db, int64_t(db.catalog.m_listPrincipalNames.size()));
  for (const auto& p : db.catalog.m_listPrincipalNames) {
    switch (ActionFor(p)) {
      case PrincipalAction::kCreateRole: {
        const std::string what = "application role " + BracketName(p.m_strName);
        // The password is made in the call and not kept here, so after success the log tells the
        // reader to set a new one.
        if (RunTargetStatement(target, ApplicationRoleStatement(p.m_strName, NewRolePassword()), what) ==
            StatementOutcome::kAccepted)
          rep.AddLogLine("Application role " + BracketName(p.m_strName) +
                             " was created with a new password: set its password with ALTER APPLICATION ROLE",
                         false);
        break;
      }
      case PrincipalAction::kLogOnly: rep.AddLogLine(PrincipalNotCreatedLine(p), false); break;
      case PrincipalAction::kNothing: break;
    }
    progress.Step();
    // Checked after the step, so a stop lets the current principal finish, and Finish is then not
    // called.
    if (progress.Stopped()) return false;
  }
  progress.Finish();
  return true;
}

bool CreateSchemas(const OpenedDatabase& db, SaveTarget& target) {
  PassProgress progress(db, -1);
  for (const auto& s : db.catalog.m_listSchemaNames) {
    const std::string text = SchemaStatement(s.m_strName);
    // A new database already has schemas such as dbo and sys, so the server's refusal of these is
    // normal.
    if (IsBuiltInSchemaForStatement(s.m_strName))
      SendExpectingRefusal(target, text);
    else
      RunTargetStatement(target, text, "schema " + BracketName(s.m_strName));
    progress.Count();
    if (progress.Stopped()) return false;
  }
  return true;
}

}  // namespace mq
