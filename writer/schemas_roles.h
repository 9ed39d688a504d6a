// Schemas and application roles of a 2005-or-later database on the target server.
// The scan has read both lists (m_listSchemaNames, m_listPrincipalNames); a save sends
// their statements from the lists, before the tables.
#pragma once

#include <string>

#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"

namespace mq {

struct SaveTarget;

// The names whose schema exists in every database (compared ignoring case; the empty
// name too): their statement is expected to be refused.
bool IsBuiltInSchemaForStatement(const std::string& name);
// "Create schema [S] Authorization dbo " for a built-in name, else
// "Create Schema [S] Authorization [dbo]".
std::string SchemaStatement(const std::string& name);

// "create application role [R] with Password = 'P',default_schema = [R]".
std::string ApplicationRoleStatement(const std::string& role, const std::string& password);
// A fresh password that password policies accept: 24 characters with upper- and
// lower-case letters, digits and a sign.
std::string NewRolePassword();

enum class PrincipalAction {
  kNothing,     // public, dbo, guest, sys and the fixed roles, which every database has
  kCreateRole,  // an application role
  kLogOnly,     // users, groups, database roles: they need logins or members we cannot make
};
PrincipalAction ActionFor(const StructIdName& principal);
// The log line of a principal that is not created.
std::string PrincipalNotCreatedLine(const StructIdName& principal);

// Save steps, in this order, before the tables. Both report progress; both return
// false when a stop request ended them.
// Each application role gets its own new password (never logged); the log names the
// role and says how to set it.
bool CreateApplicationRoles(const OpenedDatabase& db, SaveTarget& target);
bool CreateSchemas(const OpenedDatabase& db, SaveTarget& target);

}  // namespace mq
