// Collation ids and their names. A collation id packs a locale index (bits 0-11), the
// Windows comparison options (bits 12-15), the binary flag (bit 16), the version-100
// flag (bit 18) and, for the SQL collations, a sort order id (bits 24-31). The names
// are looked up by the whole id; an id that is not in the table gets the default name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mq {

inline constexpr const char* kDefaultCollationName = "Latin1_General_CI_AS";
// The id whose own name is the default (Latin1_General, options 13): not in the table.
inline constexpr uint32_t kDefaultCollationId = 0xD008;

struct CollationEntry {
  uint32_t id;
  std::string name;
};

// Every id that has a name of its own, in building order (705 entries).
const std::vector<CollationEntry>& CollationTable();

// The name of a collation id, or kDefaultCollationName.
std::string CollationName(uint32_t collationId);
// Whether the id has a name of its own (CollationName gives the default for the others).
bool CollationHasName(uint32_t collationId);
// Whether a collation may have the id: a binary one (bit 16) compares code points, so it
// ignores neither case, accents, kana nor width (bits 12-15 clear). Ids without a name of
// their own (newer collations) may be real.
bool CollationIdPossible(uint32_t collationId);
// Whether the id may be a SQL collation's: the SQL collations are a closed set, each a sort
// order (bits 24-31) with its own options and locale, so an id of a known sort order holds
// one of that sort order's ids. Ids of no SQL sort order (0, or one not listed) pass.
bool SqlCollationIdPossible(uint32_t collationId);

}  // namespace mq
