// Value texts: one stored column value turned into its grid text and its INSERT text.
// Every row decoder (plain, sparse, compressed) locates a value and hands its bytes
// here; this is the only switch on the column type. Where a decoder family writes a
// value differently, that is a ValueStyle, not another switch.
//
// Texts are UTF-8. Character data bound as a parameter travels as UTF-16LE bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "values/sql_types.h"
#include "platform/byte_view.h"
#include "platform/connection.h"

namespace mq {

struct AppState;
struct StructColumn;

// True for the 31 ids of SqlTypeId.
bool IsKnownSqlType(uint8_t typeId);
// Types whose leaf offset is an index into the row's variable values
// (image, text, sql_variant, ntext, varbinary, varchar, nvarchar, CLR, xml).
bool IsVariableIndexType(uint8_t typeId);
// INSERT text of a NULL value in a NOT NULL column: "0", "''", "0x" for the binary
// types, the zero GUID literal for uniqueidentifier; nullptr for unknown ids.
const char* NotNullFiller(uint8_t typeId);

// The type of the parameter a group of rows passes the column's values as: one that
// takes every constant ConvertValue writes for the column's declared type whole (a
// number of an integer type as bigint, of real or float as float, of decimal, numeric
// or money as numeric(38,<its scale>); a text as nvarchar(4000), or nvarchar(max) past
// 4000 characters or for a (max) or text type; bytes as varbinary(8000), or
// varbinary(max); a date, time or GUID between quotes as varchar(8000)), so that the
// INSERT still converts each value to the column: a platform/group_batch_text.h code. 0 for the
// types whose NULL may go where a typed one would not (timestamp, xml, sql_variant, CLR)
// and unknown ids.
uint16_t GroupValueType(const StructColumn& column);

// Which decoder family asks; selects the few texts that differ between them.
// kCompressed: NULL is "NULL" without a leading blank; bit shows "1"/"0"; money has no
// "0" before the point (".0123"); decimal and numeric bytes are the vardecimal form
// and are written by VarDecimalToString (the column's scale is not applied); an empty
// entry (StoredValue::emptyEntry) of money is "0", of datetime the grid text
// "01/01/1900 00:00:00.000 AM" and of binary "00"; varbinary shows "<VarBinaryData>" and
// xml its whole text; an empty entry of varbinary shows an empty grid text, of a CLR
// type "/" (INSERT "'/'"), of xml "''" (both texts); varchar grid texts are whole and
// saved as "?" with a kLongVarWChar parameter; an empty nchar shows ""; binary values
// go with their own bytes, unpadded ("0x" for none).
// kSparse: varchar grid texts are whole (not cut at 30 characters); varbinary shows
// "<VarBinaryData>", also when absent; an absent varchar shows an empty grid text;
// smalldatetime afternoon hours have two digits ("01:30:00 PM").
// Every other text is the plain one.
enum class ValueStyle : uint8_t { kPlain = 0, kSparse = 1, kCompressed = 2 };

// Which texts the caller needs (list mode needs only the grid, save mode only the INSERT).
enum class ValueOutput : uint8_t { kGrid = 1, kInsert = 2, kBoth = 3 };

// What the converter needs to know about the database and the caller.
struct ValueContext {
  bool sql2005Plus = false;
  bool sql2008Plus = false;
  // The database's default collation: character columns without a collation id of
  // their own (7.0 files) are decoded with it.
  uint32_t databaseCollationId = 0;
  ValueStyle style = ValueStyle::kPlain;
  ValueOutput output = ValueOutput::kBoth;
};

// The context of a row decoder of the opened database.
ValueContext RowValueContext(const AppState& app, ValueStyle style, ValueOutput output);

// Where the bytes handed over came from.
enum class ValueSource : uint8_t {
  kInRow = 0,        // the value's bytes as stored in the row (fixed part or variable value)
  kLob = 1,          // a value stored outside the row: the data bytes of its chain, in order
  kFileStream = 2,   // the contents of a FILESTREAM file
  kExpanded = 3,     // a compressed row's SCSU value as UTF-16LE: no row limit applies
};

// One stored value. Bytes may be fewer than the type needs (a cut or damaged value):
// missing bytes count as zeros; nothing is read outside the view.
struct StoredValue {
  ByteView bytes;
  ValueSource source = ValueSource::kInRow;
  // The chain of an out-of-row value held a null record, or a FILESTREAM file is
  // missing: the value is NULL.
  bool isNull = false;
  // A compressed row's empty entry: the bytes are empty and a few types write the
  // texts of the compressed format's empty value (see ValueStyle::kCompressed).
  bool emptyEntry = false;
};

// The result for one column. NULL is the flag, never a text compared by callers.
struct ValueText {
  bool isNull = false;
  std::string grid;   // grid text (" NULL" for a NULL value, as the grid shows it)
  std::string sql;    // INSERT text: a literal, "NULL", a NOT NULL filler, or "?"
  std::optional<SqlParam> param;  // set exactly when sql is "?": bound in column order
  // Not empty: the bytes hold no value of the type (why); the decoders read it as NULL.
  std::string damage;
};

// A present value of a column.
ValueText ConvertValue(const StructColumn& column, const StoredValue& value, const ValueContext& ctx);

// A variable-length value that the row leaves out because it is empty: the texts of a
// stored empty value of the column's type.
ValueText EmptyValueText(const StructColumn& column, const ValueContext& ctx);

// A column whose null-bitmap flag is set: grid " NULL" ("NULL" in kCompressed);
// INSERT "NULL", or the type's NOT NULL filler when the catalog marks the column NOT NULL.
ValueText NullValueText(const StructColumn& column, const ValueContext& ctx);

// A column that the row does not hold (added after the row was written): NULL in the
// INSERT when the column allows NULL, else the type's filler; the type's absent grid text.
ValueText AbsentValueText(const StructColumn& column, const ValueContext& ctx);

// A sparse column that the row's sparse vector does not hold (or a row without one):
// grid "NULL" (the binary types keep their placeholders), INSERT "NULL".
ValueText MissingSparseValueText(const StructColumn& column, const ValueContext& ctx);

// Name of the file that holds a FILESTREAM value, from the value's in-row bytes
// (e.g. "0000001d-000001a8-0003"); empty when the bytes are too short.
std::string FileStreamFileName(ByteView inRowValue);

}  // namespace mq
