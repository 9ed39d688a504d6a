/*
 * Maps the type ids stored in a database to SQL type names and tells which types can carry an
 * identity column. Both functions are plain switches over the id and keep no state.
 */
#include "engine/sql_types.h"

namespace mq {

// The names are string literals, so callers may keep the pointer and must not free it. The result
// can be null, so test it before building a string from it.
const char* SqlTypeName(uint8_t typeId) {
  switch (static_cast<SqlTypeId>(typeId)) {
    case SqlTypeId::kImage: return "image";
    case SqlTypeId::kText: return "text";
    case SqlTypeId::kUniqueIdentifier: return "uniqueidentifier";
    case SqlTypeId::kDate: return "date";
    case SqlTypeId::kTime: return "time";
    case SqlTypeId::kDateTime2: return "datetime2";
    case SqlTypeId::kDateTimeOffset: return "datetimeoffset";
    case SqlTypeId::kTinyInt: return "tinyint";
    case SqlTypeId::kSmallInt: return "smallint";
    case SqlTypeId::kInt: return "int";
    case SqlTypeId::kSmallDateTime: return "smalldatetime";
    case SqlTypeId::kReal: return "real";
    case SqlTypeId::kMoney: return "money";
    case SqlTypeId::kDateTime: return "datetime";
    case SqlTypeId::kFloat: return "float";
    case SqlTypeId::kSqlVariant: return "sql_variant";
    case SqlTypeId::kNText: return "ntext";
    case SqlTypeId::kBit: return "bit";
    case SqlTypeId::kDecimal: return "decimal";
    case SqlTypeId::kNumeric: return "numeric";
    case SqlTypeId::kSmallMoney: return "smallmoney";
    case SqlTypeId::kBigInt: return "bigint";
    case SqlTypeId::kVarBinary: return "varbinary";
    case SqlTypeId::kVarChar: return "varchar";
    case SqlTypeId::kBinary: return "binary";
    case SqlTypeId::kChar: return "char";
    case SqlTypeId::kTimestamp: return "timestamp";
    case SqlTypeId::kNVarChar: return "nvarchar";
    case SqlTypeId::kNChar: return "nchar";
    case SqlTypeId::kXml: return "xml";
    // A CLR type has no fixed name here, so it shares the null result with ids the switch does not
    // list.
    case SqlTypeId::kClr: break;
  }
  return nullptr;
}

// Only the type id is judged. SQL Server also wants scale 0 for an identity on decimal or numeric,
// which this function cannot see.
bool IsIdentityCapableType(uint8_t typeId) {
  switch (static_cast<SqlTypeId>(typeId)) {
    case SqlTypeId::kTinyInt: case SqlTypeId::kSmallInt: case SqlTypeId::kInt: case SqlTypeId::kBigInt:
    case SqlTypeId::kDecimal: case SqlTypeId::kNumeric:
      return true;
    default:
      return false;
  }
}

}  // namespace mq
