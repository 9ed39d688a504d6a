/*
 * Tests the fields of an already decoded column row against each other and returns the first
 * mismatch as text, or an empty string when nothing is wrong. The public checks share no state and
 * do not rely on each other, so they can run in any order. Inside TableColumnRowFault and
 * ColumnStatusFault2005, though, the order of the tests decides which fault is reported when a row
 * has several.
 */
#include "engine/system_rows/column_row_rules.h"

#include <cstdio>

#include "engine/system_rows/field_faults.h"
#include "values/sql_types.h"

namespace mq {
namespace {

// The stored length of a (max) column, and the length its row keeps beside it: the most
// bytes of its value a data row holds.
constexpr uint16_t kMaxLengthMark = 0xFFFF;
constexpr uint16_t kMaxInRowLength = 8000;
constexpr uint8_t kMaxDecimalPrecision = 38;
// A 7.0/2000 record's fixed columns start after its 4-byte header; no record exceeds
// the 8060 bytes a page holds for one.
constexpr int kFixedPartStart = 4;
constexpr int kLargestRecord = 8060;
// A 7.0/2000 column id is a smallint, counted from 1.
constexpr uint16_t kLargestColumnId2000 = 0x7FFF;

bool HoldsTextPointer(uint8_t systemTypeId) {
  switch (static_cast<SqlTypeId>(systemTypeId)) {
    case SqlTypeId::kText: case SqlTypeId::kNText: case SqlTypeId::kImage: return true;
    default: return false;
  }
}

}  // namespace

std::string ColumnIdFault2000(uint16_t columnId) {
  // Zero passes here and is left to TableColumnRowFault; 32768 is the first id to fail.
  if (columnId <= kLargestColumnId2000) return std::string();
  return "its column id (" + std::to_string(columnId) + ") is past 32767; a column id is a positive smallint";
}

std::string BitPositionFault2000(uint8_t systemTypeId, uint8_t bitPosition, bool computed) {
  constexpr uint8_t kBitsInAByte = 8;
  if (computed || systemTypeId != uint8_t(SqlTypeId::kBit) || bitPosition < kBitsInAByte) return std::string();
  return "its bit position (" + std::to_string(bitPosition) + ") is past the 8 bits of the byte it stands in";
}

std::string TypeIdFault2000(uint8_t systemTypeId, uint16_t typeId, std::optional<uint8_t> typesSystemType) {
  if (!typesSystemType || *typesSystemType == systemTypeId) return std::string();
  return "its system type id (" + std::to_string(systemTypeId) + ") is not that of its type (type id " +
         std::to_string(typeId) + ", system type id " + std::to_string(*typesSystemType) + ")";
}

std::string ColumnOffsetFault2000(uint8_t systemTypeId, uint16_t storedLength, int16_t offset, bool computed,
                                  uint8_t typeStatus) {
  if (computed) return std::string();
  constexpr uint8_t kNotNull = 0x01, kPadded = 0x02;
  bool variable = false;
  switch (static_cast<SqlTypeId>(systemTypeId)) {
    case SqlTypeId::kImage: case SqlTypeId::kText: case SqlTypeId::kNText: case SqlTypeId::kSqlVariant:
    case SqlTypeId::kVarBinary: case SqlTypeId::kVarChar: case SqlTypeId::kNVarChar:
      variable = true;
      break;
    case SqlTypeId::kChar: case SqlTypeId::kBinary:
      // Only a column with both status bits clear, so nullable and unpadded, may stand at a
      // negative offset. With either bit set, an offset of -1 goes on to the fixed-part test below
      // and fails there. A non-negative offset takes that test whatever the status.
      if (offset < 0 && !(typeStatus & (kNotNull | kPadded))) return std::string();
      break;
    default: break;
  }
  const std::string what = "its offset (" + std::to_string(offset) + ") ";
  if (variable)
    return offset < 0 ? std::string() : what + "is no place among the variable columns its type is stored in";
  // Both operands promote to int, so the sum cannot wrap at 16 bits. Offset 4 with length 8000
  // ends at 8004 and passes; offset 8000 with length 100 ends at 8100 and fails.
  if (offset >= kFixedPartStart && offset + storedLength <= kLargestRecord) return std::string();
  return what + "and length (" + std::to_string(storedLength) + ") do not lie in the fixed part of a record";
}

std::string TableColumnRowFault(const TableColumnRow& row) {
  const uint8_t systemTypeId = row.systemTypeId;
  const uint16_t storedLength = row.storedLength, length = row.length;
  if (row.name.empty()) return "the column has no name";
  // The decoded name settles only whether there is one; the stored units are tested separately for
  // values that no name holds.
  if (std::string fault = NameUnitFault(row.nameUnits); !fault.empty()) return fault;
  if (row.columnId == 0) return "its column id is 0; a table's columns count from 1";
  if (row.userTypeZero) return "its user type id is 0, which names no type";
  const bool clr = systemTypeId == uint8_t(SqlTypeId::kClr);
  if (!clr && !StoredLengthFits(systemTypeId, storedLength))
    return "its type (id " + std::to_string(systemTypeId) + ") and length (" + std::to_string(storedLength) +
           ") do not hold together";
  const bool exact = systemTypeId == uint8_t(SqlTypeId::kDecimal) || systemTypeId == uint8_t(SqlTypeId::kNumeric);
  // Scale may equal precision: 5 and 5 pass, 5 and 6 fail.
  if (exact && (row.precision < 1 || row.precision > kMaxDecimalPrecision || row.scale > row.precision))
    return "its precision (" + std::to_string(row.precision) + ") and scale (" + std::to_string(row.scale) +
           ") do not hold together: a decimal takes 1 to 38 digits, its scale at most as many";
  // A text, ntext or image column's values are read through the 16-byte pointer its data
  // rows hold: neither length is used, and any is written. A (max) column keeps the in-row
  // limit as its length; a CLR type of no fixed size keeps its own.
  if (HoldsTextPointer(systemTypeId)) return std::string();
  // The condition picks one of two rules. A stored length of 0xFFFF needs a CLR type or a length
  // of 8000, so 0xFFFF beside 0xFFFF fails for a varchar; any other stored length needs an equal
  // one, such as 50 and 50.
  if (storedLength == kMaxLengthMark ? clr || length == kMaxInRowLength : length == storedLength) return std::string();
  return "its lengths (" + std::to_string(storedLength) + " and " + std::to_string(length) + ") do not hold together";
}

std::string ColumnStatusFault2005(uint32_t status, uint8_t systemTypeId, uint16_t storedLength) {
  const auto type = static_cast<SqlTypeId>(systemTypeId);
  const bool sparse = status & kColumnSparse, computed = status & kColumnComputed,
             fileStream = status & kColumnFileStream, rowGuid = status & kColumnRowGuidCol;
  const char* fault = nullptr;
  // The chain stops at its first match, with flags that do not suit the type tested before flags
  // that clash with each other. A sparse FILESTREAM int column is therefore reported for
  // FILESTREAM, and the sparse tests see ROWGUIDCOL or FILESTREAM only on a type that can carry
  // it.
  if (rowGuid && type != SqlTypeId::kUniqueIdentifier)
    fault = "marks it ROWGUIDCOL, which only a uniqueidentifier column is";
  else if (fileStream && !(type == SqlTypeId::kVarBinary && storedLength == kMaxLengthMark))
    fault = "marks it FILESTREAM, which only a varbinary(max) column is";
  else if ((status & kColumnIdentity) && !IsIdentityCapableType(systemTypeId))
    fault = "marks it an identity column, which no column of its type is";
  else if ((status & kColumnSet) && type != SqlTypeId::kXml)
    fault = "marks it a column set, which only an xml column is";
  else if (sparse && (computed || rowGuid || fileStream))
    fault = "marks it sparse and computed, ROWGUIDCOL or FILESTREAM, which a sparse column never is";
  else if (sparse && (status & kColumnNotNull) && !(status & kColumnSet))
    fault = "marks it sparse and NOT NULL; a sparse column is nullable";
  else if (computed && fileStream)
    fault = "marks it computed and FILESTREAM, which no column is together";
  if (!fault) return std::string();
  // A 32-bit status prints as exactly eight hex digits, which fit here with the terminator: sparse
  // and computed together give 01000010.
  char hex[12];
  std::snprintf(hex, sizeof hex, "%08X", status);
  return std::string("its status (") + hex + ") " + fault;
}

}  // namespace mq
