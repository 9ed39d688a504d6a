// System type ids of columns and their T-SQL names.
#pragma once

#include <cstdint>
#include <string>

namespace mq {

// The 8-bit system type id of a column (StructColumn::m_nSystemTypeId).
enum class SqlTypeId : uint8_t {
  kImage = 34,
  kText = 35,
  kUniqueIdentifier = 36,
  kDate = 40,
  kTime = 41,
  kDateTime2 = 42,
  kDateTimeOffset = 43,
  kTinyInt = 48,
  kSmallInt = 52,
  kInt = 56,
  kSmallDateTime = 58,
  kReal = 59,
  kMoney = 60,
  kDateTime = 61,
  kFloat = 62,
  kSqlVariant = 98,
  kNText = 99,
  kBit = 104,
  kDecimal = 106,
  kNumeric = 108,
  kSmallMoney = 122,
  kBigInt = 127,
  kVarBinary = 165,
  kVarChar = 167,
  kBinary = 173,
  kChar = 175,
  kTimestamp = 189,
  kNVarChar = 231,
  kNChar = 239,
  kClr = 240,
  kXml = 241,
};

// The T-SQL name of a system type, without length, precision or scale ("int",
// "nvarchar"); nullptr for a CLR type (named by its user type) and for an unknown id.
const char* SqlTypeName(uint8_t typeId);

// Where a type declaration is written. Each use has its own column in the type table
// (sql_types.cpp), so that what one use writes differently from another stands beside it.
enum class TypeUse : uint8_t {
  kCatalog2000,  // the type text of a 7.0/2000 catalog's column in the tree
  kCatalog2005,  // the same for a 2005-or-later catalog
  kPreview2000,  // a table's script preview, 7.0/2000 catalog
  kPreview2005,  // the same, 2005-or-later catalog
  kServer2000,   // CREATE TABLE sent to the server, 7.0/2000 catalog
  kServer2005,   // the same, 2005-or-later catalog
  kUserType,     // sp_addtype's base type
  kSequence,     // CREATE SEQUENCE's AS clause
};
inline constexpr int kTypeUseCount = 8;

// How a use writes what follows the type's name.
enum class SizeForm : uint8_t {
  kAbsent,          // the use does not write the type: empty text
  kName,            // the name alone: "int"
  kBytes,           // "(n)", n the length in bytes: "varchar(10)"
  kChars,           // "(n)", n half the length in bytes: "nchar(10)"
  kBytesOrMax,      // kBytes, or "(max)" when the length marks max
  kCharsOrMax,      // kChars, or "(max)" when the length marks max
  kPrecisionScale,  // "(p,s)": "decimal(18,2)"
  kScale,           // "(s)", the fraction digits: "time(7)"
};

// The stored length marks a (max) type; whether it counts is the use's own rule.
enum class MaxMark : uint8_t {
  kNone,
  kMax,         // "(max)"
  kHalfLength,  // "(n)" with half the length, whatever the type: a 2005 catalog in a file whose boot page says 2000
};

struct TypeSizes {
  uint16_t length = 0;  // declared length in bytes
  uint8_t precision = 0;
  uint8_t scale = 0;
  MaxMark max = MaxMark::kNone;
};

// How the use writes the type's length, precision or scale; kAbsent for an id the
// table does not hold (CLR, table types, unknown ids).
SizeForm SqlTypeSizeForm(uint8_t typeId, TypeUse use);

// The declaration of a type in a use, from the type table: "nvarchar(max)",
// "decimal(18,2)", "time(7)". Empty when the use does not write the type.
std::string SqlTypeText(uint8_t typeId, TypeUse use, const TypeSizes& sizes);

// Whether a column of a system type can be stored with length bytes: the type's own
// size, a length in its range, or the (max) mark (0xFFFF) of a type written "(max)".
// False for an id the type table does not hold.
bool StoredLengthFits(uint8_t typeId, uint16_t length);

// The name of a CLR type the catalog marks by its user type id (128 hierarchyid,
// 129 and 131 geometry, 130 geography), as the column texts write it; nullptr for
// any other.
const char* ClrTypeName(uint8_t userTypeId);

// The integer and exact-numeric types, the only ones an identity column can have.
bool IsIdentityCapableType(uint8_t typeId);

// The character types (char, varchar, text and their Unicode kin): the columns that
// carry a collation.
bool IsCharacterType(uint8_t typeId);

}  // namespace mq
