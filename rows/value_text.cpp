#include "rows/value_text.h"

#include "engine/catalog.h"

namespace mq {

bool IsKnownSqlType(uint8_t typeId) {
  switch (typeId) {
    case 34: case 35: case 36: case 40: case 41: case 42: case 43: case 48: case 52: case 56:
    case 58: case 59: case 60: case 61: case 62: case 98: case 99: case 104: case 106: case 108:
    case 122: case 127: case 165: case 167: case 173: case 175: case 189: case 231: case 239:
    case 240: case 241:
      return true;
    default:
      return false;
  }
}

bool IsVariableIndexType(uint8_t typeId) {
  switch (typeId) {
    case 34: case 35: case 98: case 99: case 165: case 167: case 231: case 240: case 241:
      return true;
    default:
      return false;
  }
}

const char* NotNullFiller(uint8_t typeId) {
  if (!IsKnownSqlType(typeId)) return nullptr;
  switch (typeId) {
    case 36: case 48: case 52: case 56: case 58: case 59: case 60: case 61: case 62: case 104:
    case 106: case 108: case 122: case 127: case 189:
      return "0";
    default:
      return "''";
  }
}

ValueText ConvertValue(const StructColumn&, const StoredValue&, const ValueContext&) { return {}; }

ValueText NullValueText(const StructColumn& column, const ValueContext&) {
  ValueText t;
  t.isNull = true;
  t.grid = " NULL";
  const char* filler = NotNullFiller(column.m_nSystemTypeId);
  t.sql = (column.m_nColumnStatus & 1) && filler ? filler : "NULL";
  return t;
}

ValueText AbsentValueText(const StructColumn& column, const ValueContext& ctx) { return NullValueText(column, ctx); }

std::string FileStreamFileName(ByteView) { return {}; }

}  // namespace mq
