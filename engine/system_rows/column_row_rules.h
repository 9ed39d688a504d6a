// The rules a column row of a table keeps, as pure functions of its fields: each returns
// what does not hold (the fault text its line gives), or nothing. The column readers of
// both catalogs name and count a row that breaks one (engine/catalog_read/column_rows.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/byte_view.h"

namespace mq {

// Flags of a 2005-or-later column row's status.
constexpr uint32_t kColumnNotNull = 0x01, kColumnIdentity = 0x04, kColumnRowGuidCol = 0x08, kColumnComputed = 0x10,
                   kColumnFileStream = 0x20, kColumnSparse = 0x1000000, kColumnSet = 0x2000000;

// What does not hold together in the row of a table's column: no name, or a system type
// the type table does not hold, or a length its type is never stored with (a CLR type,
// whose size is its user type's, passes), or a length (the declared one the type texts
// and values use) other than the stored length: the two are equal but for a (max)
// column (stored length 0xFFFF), whose length is 8000, a CLR type of no fixed size, and
// a text, ntext or image column, whose lengths are not used (any passes).
// A 7.0/2000 row keeps one length: pass it as both. Empty when the row holds together.
// So is one whose name holds U+0000, U+FFFF or a lone surrogate (nameUnits: the name as
// stored, UTF-16LE), whose column id is 0 (a table's columns count from 1), a decimal or
// numeric whose precision is not 1 to 38 or whose scale exceeds it, or (2005 or later)
// whose user type id is 0, which names no type.
struct TableColumnRow {
  uint8_t systemTypeId = 0;
  uint16_t storedLength = 0, length = 0;
  uint8_t precision = 0, scale = 0;
  uint16_t columnId = 0;
  bool userTypeZero = false;
  std::string name;
  ByteView nameUnits;
};
std::string TableColumnRowFault(const TableColumnRow& row);

// What does not hold in a 7.0/2000 column row's offset (as stored, signed): a column of a
// variable-length type is found by its place among the record's variable columns (a
// negative offset); any other starts in the record's fixed part, after the 4-byte header,
// and ends within the largest record a page holds. A char(n) or binary(n) column that
// allows NULL and was made under SET ANSI_PADDING OFF (its type status, typeStatus, without
// the padded bit 0x02) is stored as a varchar or varbinary is, and may stand at either
// place. A computed column has no storage and passes. Empty when the offset holds.
std::string ColumnOffsetFault2000(uint8_t systemTypeId, uint16_t storedLength, int16_t offset, bool computed,
                                  uint8_t typeStatus);

// What no column's 2005-or-later status holds (status as stored, with the column's system
// type and stored length): a flag on a type that cannot carry it (ROWGUIDCOL on any but a
// uniqueidentifier, FILESTREAM on any but a varbinary(max), identity on any but an integer,
// decimal or numeric, COLUMN_SET on any but an xml column), or flags T-SQL lets no column have together (a sparse column that is computed,
// ROWGUIDCOL, FILESTREAM or, but for a column set, NOT NULL; a computed FILESTREAM
// column). Empty when the status holds.
std::string ColumnStatusFault2005(uint32_t status, uint8_t systemTypeId, uint16_t storedLength);

// What does not hold in a 7.0/2000 bit column's bit position (bitPosition: the byte as
// stored), its place within the byte at its offset: a byte holds eight bits, 0 to 7. A
// column of another type, or a computed one (no storage), passes. Empty when it holds.
std::string BitPositionFault2000(uint8_t systemTypeId, uint8_t bitPosition, bool computed);
// What does not hold between a 7.0/2000 column row's system type id and its type id (the
// 16 bits after it): the server writes both from one row of the types table, whose system
// type id (typesSystemType, where that row was read) is the column's. A flip that turns
// one type into another of its length is seen here. Empty when they agree or no row tells.
std::string TypeIdFault2000(uint8_t systemTypeId, uint16_t typeId, std::optional<uint8_t> typesSystemType);
// What does not hold in a 7.0/2000 column id: one past 32767, which as the smallint it
// is stored as is negative (a table's columns count from 1). Empty when it holds.
std::string ColumnIdFault2000(uint16_t columnId);

}  // namespace mq
