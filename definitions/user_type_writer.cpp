/*
 * Turns each user type node of the catalog into an "EXEC sp_addtype" statement and hands it to a
 * WriterFrame, which previews it, sends it or only counts it. The catalog kind picked from the
 * version flags travels down to the argument text, where it decides how the nullability is
 * spelled. An empty string means "no statement" at each level: no arguments gives no statement,
 * but the type is still counted.
 */
#include "definitions/user_type_writer.h"

#include "definitions/writer_frame.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "values/sql_names.h"
#include "values/sql_types.h"

namespace mq {

namespace {

void WriteTypes(const OpenedDatabase& db, WriterRequest& request, CatalogKind kind) {
  // Copied: a preview or save must not see the list change under it.
  const std::vector<StructUserType> types = db.catalog.m_listUserTypes;
  WriterFrame frame(db, request, kDataTypesFailureFile, int64_t(types.size()));
  frame.SetKindLabel("Data type");
  for (const StructUserType& t : types) {
    // False means the preview has taken its text or a stop was requested. Object has already
    // closed the progress or the failure file in those cases, so End is skipped.
    if (!frame.Object(int32_t(t.m_nTypeKey), t.m_strTypeName, [&] { return AddTypeStatement(db, t, kind); }))
      return;
  }
  frame.End();
}

}  // namespace

std::string ComposeAddTypeArguments(CatalogKind kind, uint8_t baseTypeId, uint8_t precision, uint8_t scale,
                                    uint16_t length, uint8_t status, const std::string& /*lengthText*/) {
  // 0xFFFF is the length mark of a (max) type, so varchar with 0xFFFF becomes 'varchar(max)',
  // while 11 gives 'varchar(11)'.
  const MaxMark max = length == 0xFFFF ? MaxMark::kMax : MaxMark::kNone;
  std::string type = SqlTypeText(baseTypeId, TypeUse::kUserType, {length, precision, scale, max});
  if (type.empty()) return std::string();
  // real is written as an identifier, as it always has been.
  std::string out = type == "real" ? "[real]," : "'" + type + "',";
  // Only bit 0 counts: status 2 still gives NULL.
  const bool notNull = (status & 0x01) != 0;
  if (kind == CATALOG_2000) return out + (notNull ? "[NOT NULL];" : "[NULL];");
  return out + (notNull ? "'NOT NULL'" : "'NULL'");
}

std::string AddTypeStatement(const OpenedDatabase& db, const StructUserType& type, CatalogKind kind) {
  if (type.m_strTypeName.empty()) {
    db.ReportDamage("data type " + std::to_string(type.m_nTypeKey) + " has no name");
    return std::string();
  }
  std::string args = ComposeAddTypeArguments(kind, type.m_nBaseTypeId, type.m_nPrecision, type.m_nScale,
                                             type.m_nLength, type.m_nStatus, std::to_string(type.m_nLength));
  if (args.empty()) {
    const char* what = type.m_nBaseTypeId == 243 ? "a table type"
                       : type.m_nBaseTypeId == 240 ? "a CLR type"
                                                   : "of a base type sp_addtype does not take";
    db.reporter.AddLogLine("Data type " + type.m_strTypeName + " is " + what + ": it is not created", false);
    return std::string();
  }
  // The name stands inside a quoted literal, so its quotes are doubled: O'Brien is sent as
  // 'O''Brien'.
  return "EXEC sp_addtype '" + EscapeQuotes(type.m_strTypeName) + "'," + args;
}

void WriteUserDataTypes2000(const OpenedDatabase& db, WriterRequest& request) {
  WriteTypes(db, request, CATALOG_2000);
}

void WriteUserDataTypes2005(const OpenedDatabase& db, WriterRequest& request) {
  WriteTypes(db, request, CATALOG_2005);
}

void WriteUserDataTypes(const OpenedDatabase& db, WriterRequest& request) {
  if (db.app.m_version.sql2005Plus)
    WriteUserDataTypes2005(db, request);
  else
    WriteUserDataTypes2000(db, request);
}

const StructUserType* FindUserType(const OpenedDatabase& db, const StructColumn& column, bool later) {
  for (const StructUserType& t : db.catalog.m_listUserTypes) {
    // The 16-bit user type id: its low byte alone can equal a base type's id.
    if (later ? t.m_nTypeKey == column.m_nUserTypeId2005 : (t.m_nTypeKey >> 16) == (column.m_nUserTypeKey >> 16))
      return &t;
  }
  return nullptr;
}

}  // namespace mq
