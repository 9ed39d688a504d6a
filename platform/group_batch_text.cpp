/*
 * Writes, in UTF-16, the text a group of rows is sent as, and counts its size. ProcedureText gives
 * a row shape a temporary procedure that runs the row's statements with typed parameters and
 * records a failure in #mq_refused. AppendNumber and AppendValue write the pieces of the lines
 * that call it. RowLineUnits, ValueUnits and GroupBatchBytes work out sizes from lengths alone, so
 * they must stay in step with what the writers put out.
 */
#include "platform/group_batch_text.h"

#include <climits>
#include <cstring>

#include "platform/sql_literal.h"
#include "platform/utf16_text.h"

namespace mq {

using namespace param_type;

// The kind is taken from the low byte because a numeric carries its scale above it: Numeric(2) is
// 515, kind 3 and scale 2, giving "numeric(38,2)". A code of no known kind gives the same empty
// text as kNullValue.
std::string ParamTypeText(uint16_t type) {
  switch (KindOf(type)) {
    case kNullValue: return {};
    case kInt: return "int";
    case kBigInt: return "bigint";
    case kNumeric: return "numeric(38," + std::to_string(ScaleOf(type)) + ")";
    case kFloat: return "float";
    case kVarChar: return "varchar(8000)";
    case kVarCharMax: return "varchar(max)";
    case kNVarChar: return "nvarchar(4000)";
    case kNVarCharMax: return "nvarchar(max)";
    case kVarBinary: return "varbinary(8000)";
    case kVarBinaryMax: return "varbinary(max)";
  }
  return {};
}

namespace {
constexpr size_t Digits(size_t n) { return n < 10 ? 1 : 1 + Digits(n / 10); }
}  // namespace

// INT_MAX has 10 digits, so this is 12 + 10 + 1 + 10 + 1 = 34 units.
size_t RowLineUnits() { return kRowCall.size() + Digits(INT_MAX) + 1 + Digits(INT_MAX) + 1; }

// Has to match AppendValue branch by branch: NULL is 4 units, N'' is 3 around a body whose quotes
// are doubled (it's gives 3 + 5 = 8), and 0x is 2 before two digits a byte.
size_t ValueUnits(const SqlParam& p) {
  if (p.isNull) return 4;
  return p.IsText() ? 3 + LiteralBodyUnits(p.bytes) : 2 + 2 * p.bytes.size();
}

void AppendValue(std::u16string& out, const SqlParam& p, std::u16string& scratch) {
  if (p.isNull) {
    out += u"NULL";
  } else if (p.IsText()) {
    // The bytes hold UTF-16 units; copying them avoids reading a char buffer as char16_t, which it
    // may not be aligned for.
    scratch.resize(p.bytes.size() / 2);
    std::memcpy(scratch.data(), p.bytes.data(), scratch.size() * 2);
    AppendUnicodeLiteral(out, scratch);
  } else {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    size_t at = out.size();
    out.resize(at + 2 + 2 * p.bytes.size());
    out[at++] = u'0';
    out[at++] = u'x';
    for (char c : p.bytes) {
      // Without the cast a byte such as 0xFF could be a negative char and index before kHex.
      out[at++] = kHex[static_cast<uint8_t>(c) >> 4];
      out[at++] = kHex[static_cast<uint8_t>(c) & 0xF];
    }
  }
}

void AppendNumber(std::u16string& out, size_t n) {
  // The largest 64-bit size_t has 20 digits. They are filled in from the end, and the do-while
  // still writes one digit for 0.
  char16_t digits[20];
  size_t i = sizeof digits / sizeof digits[0];
  do {
    digits[--i] = static_cast<char16_t>(u'0' + n % 10);
    n /= 10;
  } while (n != 0);
  out.append(digits + i, digits + sizeof digits / sizeof digits[0]);
}

std::u16string ProcedureText(int number, std::string_view before, std::string_view after,
                             const std::vector<uint16_t>& types) {
  std::string declared, passed, list;
  for (size_t i = 0; i < types.size(); ++i) {
    if (i) list += ',';
    if (types[i] == kNullValue) {
      list += "NULL";
      continue;
    }
    // Names follow the position among all values, so a NULL leaves a gap: @p1, NULL, @p3.
    const std::string name = "@p" + std::to_string(i + 1);
    list += name;
    declared += "," + name + " " + ParamTypeText(types[i]);
    passed += "," + name;
  }
  std::u16string text =
      Utf16Of("create procedure #mq_row" + std::to_string(number) + " @k int" + declared + " as\nbegin try exec sp_executesql ");
  AppendUnicodeLiteral(text, Utf16Of(std::string(before) + list + std::string(after)));
  // sp_executesql takes a declaration only when there are parameters; substr(1) drops the comma
  // that leads the list, while passed keeps its own as the separator after this literal.
  if (!declared.empty()) {
    text.push_back(u',');
    AppendUnicodeLiteral(text, Utf16Of(declared.substr(1)));
  }
  // The catch turns a row's error into a record under its @k, which kBatchTail's select then
  // returns.
  text += Utf16Of(passed +
                  " end try\nbegin catch insert #mq_refused "
                  "values(@k,error_number(),error_severity(),error_state(),error_message()) end catch");
  return text;
}

size_t GroupBatchBytes(size_t rowBytes, size_t packetBytes) {
  // The batch's text after its headers (22 bytes: their length, and the transaction's
  // header), carried in packets of an 8-byte header each.
  constexpr size_t kAllHeaders = 22, kPacketHeader = 8;
  const size_t message = kAllHeaders + 2 * (kBatchHead.size() + kBatchTail.size()) + rowBytes;
  // packetBytes must be greater than the 8-byte header, or this wraps or leaves a zero divisor.
  const size_t carried = packetBytes - kPacketHeader;
  // Rounds up to whole packets: with 4,096-byte packets, a message of 4,089 bytes needs two, 4,105
  // bytes in all.
  return message + kPacketHeader * ((message + carried - 1) / carried);
}

}  // namespace mq
