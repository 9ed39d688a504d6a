// Compressed values of one column into the plain stored bytes of its type, which the
// one value library (rows/value_text.h) then writes. One row of the table below per
// type; a type without a row has no compressed form here yet.
//
// Forms, as a compressed row holds them (n = the value's byte count):
//   tinyint                 unsigned big-endian
//   smallint, int, bigint,  big-endian with the top bit of the n-byte field inverted
//   money, smallmoney,      (the value plus 0x80 << 8(n-1)); datetime: days in the
//   datetime                upper 32 bits, 1/300 s ticks in the lower 32
//   bit                     no bytes: the descriptor code says 1
//   decimal, numeric        vardecimal (var_decimal.h), passed on unchanged
//   real, float             the most significant n bytes of the little-endian pattern
//   date, time              little-endian day count / time of day
//   datetime2               time of day (n-3 bytes), day count (3), little-endian
//   datetimeoffset          time of day (n-5), day count (3), offset minutes (2)
//   smalldatetime           the last n bytes of the 4-byte field (minutes, days)
//   image, text, ntext      as in a plain row (data, or a pointer to large-value
//                           records); pages keep no anchor for them
//   varbinary, xml, CLR     as in a plain row; a complex value (a pointer) or a
//                           FILESTREAM reference is never prefix-compressed
//   sql_variant             as in a plain row
//   char, binary, timestamp the value's own bytes
//   varchar                 the value's own bytes, at most 8191 in a row
//   nchar, nvarchar         odd n: SCSU (scsu.h); even n: UTF-16LE, at most 8191 bytes
//   uniqueidentifier        the GUID's first n bytes (the rest are zeros)
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_view.h"

namespace mq {

struct StructColumn;

enum class CompressedForm : uint8_t {
  kUnsigned,
  kBiased,
  kBit,
  kVarDecimal,
  kFloatHigh,
  kDate,
  kTime,
  kDateTime2,
  kDateTimeOffset,
  kSmallDateTime,
  kDateTime,
  kLarge,     // image, text, ntext
  kBinary,    // varbinary: above 8000 bytes in the row it is oversized
  kClr,       // from 8192 bytes in the row (after the declared length) too long
  kXml,
  kVariant,
  kBytes,
  kVarText,
  kUnicode,
  kGuid,
};

// Forms whose bytes may be a pointer to large-value records or a FILESTREAM reference,
// which the plain decoder's fetcher follows.
inline bool FollowsPointers(CompressedForm f) {
  return f == CompressedForm::kLarge || f == CompressedForm::kBinary || f == CompressedForm::kClr ||
         f == CompressedForm::kXml || f == CompressedForm::kVarText || f == CompressedForm::kUnicode;
}

struct CompressedTypeCase {
  uint8_t typeId;
  CompressedForm form;
  uint8_t plainWidth;  // bytes of the plain value (time types: taken from the column)
  bool anchored;       // page-compressed pages hold an anchor for the type
};

// The row of typeId, or nullptr when the type has no compressed form here.
const CompressedTypeCase* FindCompressedCase(uint8_t typeId);

// The plain stored bytes of one value, in a buffer that needs no allocation.
struct PlainValue {
  uint8_t bytes[16] = {};
  size_t size = 0;
  ByteView view() const { return ByteView(bytes, size); }
};

enum class PlainStatus : uint8_t {
  kOk,
  kPassThrough,  // the compressed bytes are the value (vardecimal)
  kTooLong,      // more bytes than the type's field holds, or a value outside its range
  kOversized,    // passed on unchanged, but longer than the row can hold: its text is the
                 // type's text for such a value, and the value is reported as damaged
  kScsu,          // the compressed bytes are SCSU: DecodeScsuString gives the value
  kOversizedText, // character data longer than the row can hold: its text is empty, and
                  // the value is reported as damaged
};

// Turns the compressed bytes of a value (read in the row or assembled from the page's
// anchor and dictionary) into the plain stored bytes of the column's type. bitOne is
// the bit column's descriptor code.
PlainStatus ToPlainValue(const CompressedTypeCase& tc, const StructColumn& column, ByteView compressed, bool bitOne,
                         PlainValue* out);

}  // namespace mq
