// The damages of the sweep (damage_sweep.h) and their edits.
//
// A damage is a list of edits with a text form that replays it (`mdfbench damage-apply`):
//   zero P          page P zeroed          zero P+O:N   N bytes zeroed at offset O of page P
//   set P+O=HEX     bytes written          xor P+O=HEX  bytes xored (bit flips)
//   swap P,Q        two pages swapped      cut P[+O]    the file ends at page P (offset O)
//   copy P,Q        page P copied unchanged onto page Q
// joined by "; ".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mq::fixture {

struct DamageEdit {
  enum class Op { kZero, kSet, kXor, kSwap, kCut, kCopy };
  Op op = Op::kZero;
  size_t page = 0;
  size_t offset = 0;
  size_t length = 0;  // kZero: bytes zeroed (a whole page when offset and length are 0)
  std::string bytes;  // kSet, kXor
  size_t other = 0;   // kSwap: the second page; kCopy: the page written
};

struct Damage {
  std::string kind;  // the damage kind that made it (DamageKinds())
  std::vector<DamageEdit> edits;
  uint64_t seed = 0;  // random: the sweep's seed, and the copy's number under it
  int copy = -1;
  // A system row's field (the field kinds): whose row ("dbo.Orders.Freight") and which
  // field, zeroed or flipped ("column row: type, zeroed").
  std::string row, field;
};

std::string EditsText(const std::vector<DamageEdit>& edits);
// The edits of their text form; nullopt for a text that is not one.
std::optional<std::vector<DamageEdit>> ParseEdits(const std::string& text);
// Why the edit cannot be made to a file of fileBytes bytes as it was asked, or "": it
// starts past the file's end, or its bytes reach past the page it names into the next.
std::string EditProblem(const DamageEdit& edit, size_t fileBytes);
// The damaged copy: the edits applied in order to the bytes of the file.
std::string ApplyEdits(const std::string& clean, const std::vector<DamageEdit>& edits);
// "kind: edits" (and the seed of a random damage): one line that names a copy.
std::string DamageText(const Damage& damage);

// The kinds of damage the sweep makes, in order: zero-page, owner-byte, type-byte (every
// page), type-2, slots-0, slots-large (every data page), cut (every page boundary),
// map-free (an IAM page zeroed with a data page of its unit marked free in the PFS),
// map-owner (an IAM page zeroed and another unit's data page given its object id),
// catalog-page (each allocated data or text page of the system tables zeroed), object-field,
// storage-field, column-field (each field of the object, storage and column rows of each
// user table zeroed, and its lowest bit flipped: tests/support/system_row_fields.h),
// index-column-field (each byte of the 2005-or-later index-column rows of each user table,
// the same way),
// random (bit flips, zeroed runs and pages, swapped pages; mostly allocated pages).
const std::vector<std::string>& DamageKinds();
// Kinds a sweep makes only when named: stale-image (each allocated data, index or text
// page of the system tables copied unchanged onto the next page the PFS marks free, as a
// server leaves an old image of a page), pfs-bit (the allocated bit of each such page's
// PFS byte flipped), data-image (older images of each user table's data pages on free
// pages, in and out of the table's extents, with and without its map), and the field kinds of
// the rows of the definitions beside the tables' own (system_row_fields.h: definition-object-
// field, index-field, text-field, type-field, reference-field).
const std::vector<std::string>& NamedOnlyDamageKinds();
bool IsDamageKind(const std::string& kind);

}  // namespace mq::fixture
