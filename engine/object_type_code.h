// The two-character type code of an object row (sysobjects on 7.0/2000, the object rows
// of a 2005-or-later catalog): one of the codes the server writes, a one-letter code
// followed by a space. A code outside them is a damaged row, whose object is then as lost
// as one whose row could not be read at all.
#pragma once

#include <string_view>

namespace mq {

inline bool IsObjectTypeCode(const char code[2]) {
  static constexpr std::string_view kCodes[] = {
      "AF", "C ", "D ", "EC", "ET", "F ", "FI", "FN", "FS", "FT", "IF", "IT", "K ", "L ", "P ", "PC", "PG", "PK",
      "R ", "RF", "S ", "SN", "SO", "SP", "SQ", "ST", "TA", "TF", "TR", "TT", "U ", "UQ", "V ", "X "};
  const std::string_view c(code, 2);
  for (std::string_view k : kCodes)
    if (c == k) return true;
  return false;
}

}  // namespace mq
