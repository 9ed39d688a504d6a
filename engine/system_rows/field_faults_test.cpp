#include "engine/system_rows/field_faults.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace mq {
namespace {

// A stored name from its UTF-16 units, little-endian.
std::string Units(const std::vector<uint16_t>& units) {
  std::string s;
  for (uint16_t u : units) {
    s.push_back(static_cast<char>(u & 0xFF));
    s.push_back(static_cast<char>(u >> 8));
  }
  return s;
}

TEST(NameFault, NamesTheFirstUnitNoNameHolds) {
  const struct {
    std::vector<uint16_t> units;
    std::string fault;
  } cases[] = {
      {{}, "it has no name"},
      {{'a', 'b'}, ""},
      {{0x00E9, 0x4E2D}, ""},
      {{0xD83D, 0xDE00}, ""},  // a surrogate pair is one character
      {{'a', 0x0000}, "its name holds U+0000, which no name holds"},
      {{0xFFFF}, "its name holds U+FFFF, which no name holds"},
      {{'a', 0xD83D}, "its name holds U+D83D, a lone surrogate, which no name holds"},
      {{0xDE00, 'a'}, "its name holds U+DE00, a lone surrogate, which no name holds"},
  };
  for (const auto& c : cases) {
    const std::string units = Units(c.units);
    EXPECT_EQ(NameFault(ByteView(units)), c.fault) << c.units.size() << " units";
  }
  // An empty name is no fault of its units alone.
  EXPECT_EQ(NameUnitFault(ByteView()), "");
}

}  // namespace
}  // namespace mq
