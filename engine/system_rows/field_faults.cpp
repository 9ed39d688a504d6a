#include "engine/system_rows/field_faults.h"

#include <cstdio>
#include <optional>

namespace mq {
namespace {

// The first unit of a stored name that no name holds: U+0000, U+FFFF or a surrogate
// outside a pair; nullopt when there is none.
std::optional<uint16_t> UnitNoNameHolds(ByteView units) {
  const size_t n = units.size() / 2;
  for (size_t i = 0; i < n; ++i) {
    const uint16_t u = units.U16(2 * i).value_or(0);
    if (u == 0 || u == 0xFFFF) return u;
    if (u >= 0xD800 && u <= 0xDBFF) {
      const uint16_t next = i + 1 < n ? units.U16(2 * i + 2).value_or(0) : 0;
      if (next < 0xDC00 || next > 0xDFFF) return u;
      ++i;
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) return u;
  }
  return std::nullopt;
}

std::string Hex4(uint16_t u) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", u);
  return buf;
}

}  // namespace

std::string NameUnitFault(ByteView units) {
  const std::optional<uint16_t> u = UnitNoNameHolds(units);
  if (!u) return std::string();
  return "its name holds U+" + Hex4(*u) + (*u == 0 || *u == 0xFFFF ? "" : ", a lone surrogate") +
         ", which no name holds";
}

std::string NameFault(ByteView units) { return units.size() < 2 ? "it has no name" : NameUnitFault(units); }

std::string FillFactorFault(uint8_t fillFactor) {
  constexpr uint8_t kMaxFillFactor = 100;
  if (fillFactor <= kMaxFillFactor) return std::string();
  return "its fill factor (" + std::to_string(fillFactor) + ") is past 100, which no index has";
}

}  // namespace mq
