// The texts of a group's requests that depend on no connection (see
// platform/odbc_row_group.cpp for the requests): the parameter types' names and codes,
// a row shape's procedure, the lines of a group batch and its bytes as sent. A row's
// form (platform/group_row_form.h, read by rows/row_form.h) names its values' types by
// these codes; the connection sends what the form says in these texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/connection.h"

namespace mq {

// FreeTDS silently cuts longer values bound as the short types.
inline constexpr size_t kMaxShortTextChars = 4000;
inline constexpr size_t kMaxShortBinaryBytes = 8000;

// The type of a value's parameter as a code: its kind in the low byte, a numeric's scale
// above. kNullValue: a NULL the statements write, passed as no parameter.
namespace param_type {
inline constexpr uint16_t kNullValue = 0, kInt = 1, kBigInt = 2, kNumeric = 3, kFloat = 4, kVarChar = 5,
                          kVarCharMax = 6, kNVarChar = 7, kNVarCharMax = 8, kVarBinary = 9, kVarBinaryMax = 10;
constexpr uint16_t Numeric(size_t scale) { return static_cast<uint16_t>(kNumeric | scale << 8); }
constexpr uint16_t KindOf(uint16_t type) { return type & 0xFF; }
constexpr size_t ScaleOf(uint16_t type) { return type >> 8; }
}  // namespace param_type

// The type's name as a declaration writes it ("numeric(38,2)"); empty for kNullValue.
std::string ParamTypeText(uint16_t type);

// The typed values a row shape's call passes: the server's 2,100 parameters, less @k
// and the two texts of its sp_executesql call.
inline constexpr size_t kMostTypedValues = kGroupParams - 3;

// A group batch's first and last lines, and the start of each row's line
// ("exec #mq_row<N> <k>,<value>,...").
inline constexpr std::u16string_view kBatchHead = u"set nocount on;delete #mq_refused\n";
inline constexpr std::u16string_view kBatchTail = u"select r,n,s,t,m from #mq_refused order by r";
inline constexpr std::u16string_view kRowCall = u"exec #mq_row";
// The session's table of refused rows.
inline constexpr std::string_view kRefusedTable = "create table #mq_refused(r int,n int,s int,t int,m nvarchar(4000))";

// The UTF-16 units of a row's line at its longest beside its values (its procedure's
// number and its k at their widest), and of a "?"'s value as AppendValue writes it.
size_t RowLineUnits();
size_t ValueUnits(const SqlParam& p);

// Appends a "?"'s value as the driver writes a bound value: N'...', 0x... or NULL
// (scratch: a buffer kept between values); and n in decimal.
void AppendValue(std::u16string& out, const SqlParam& p, std::u16string& scratch);
void AppendNumber(std::u16string& out, size_t n);

// The procedure of a row shape: before and after its value list (its statements up to
// the list, and from its end), and types, one per value, kNullValue for a NULL the
// statements write.
std::u16string ProcedureText(int number, std::string_view before, std::string_view after,
                             const std::vector<uint16_t>& types);

// The bytes of a group's request as sent whose rows' lines add rowBytes, carried in
// packets of packetBytes.
size_t GroupBatchBytes(size_t rowBytes, size_t packetBytes);

}  // namespace mq
