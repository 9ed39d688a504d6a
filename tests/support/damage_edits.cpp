/*
 * Describes damage to a database file as a list of small edits, and converts that list between
 * text and records. EditsText writes what ParseEdits reads, so a reported damage can be replayed
 * from its text. EditProblem tells whether an edit fits a file of a given size, and ApplyEdits
 * makes a damaged copy while the clean bytes stay untouched. The kind lists at the end name the
 * sorts of damage, partly taken from the system row fields.
 */
#include "tests/support/damage_edits.h"

#include <algorithm>
#include <exception>
#include <sstream>

#include "engine/page/page.h"
#include "tests/support/system_row_fields.h"

namespace mq::fixture {
namespace {

constexpr size_t kPage = kPageSize;

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Accepts both letter cases, so "0aFF" gives two bytes. Empty text, an odd number of digits or any
// other character gives no value.
std::optional<std::string> Unhex(const std::string& text) {
  if (text.empty() || text.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = text[k];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return std::nullopt;
      // The first digit is the high half: "41" gives 4 * 16 + 1 = 65.
      v = v * 16 + d;
    }
    out += char(v);
  }
  return out;
}

}  // namespace

// Joins the edits as in "zero 3; set 5+96=0AFF", where 5 is the page and 96 the offset in it.
std::string EditsText(const std::vector<DamageEdit>& edits) {
  std::string out;
  for (const DamageEdit& e : edits) {
    if (!out.empty()) out += "; ";
    const std::string at = std::to_string(e.page) + "+" + std::to_string(e.offset);
    switch (e.op) {
      case DamageEdit::Op::kZero:
        // Offset 0 with length 0 stands for the whole page, here and in EditProblem and
        // ApplyEdits, so it is written without a range.
        out += (e.offset == 0 && e.length == 0) ? "zero " + std::to_string(e.page)
                                                : "zero " + at + ":" + std::to_string(e.length);
        break;
      case DamageEdit::Op::kSet: out += "set " + at + "=" + Hex(e.bytes); break;
      case DamageEdit::Op::kXor: out += "xor " + at + "=" + Hex(e.bytes); break;
      case DamageEdit::Op::kSwap:
      case DamageEdit::Op::kCopy:
        out += (e.op == DamageEdit::Op::kSwap ? "swap " : "copy ") + std::to_string(e.page) + "," +
               std::to_string(e.other);
        break;
      case DamageEdit::Op::kCut: out += e.offset ? "cut " + at : "cut " + std::to_string(e.page); break;
    }
  }
  return out;
}

// Reads an operation and one argument per item. For "set 5+96=0AFF" the page is 5, the offset 96,
// and what remains, "=0AFF", is decoded as bytes. One malformed item rejects the whole text, and
// so does a text without items.
std::optional<std::vector<DamageEdit>> ParseEdits(const std::string& text) {
  std::vector<DamageEdit> out;
  std::stringstream all(text);
  std::string item;
  while (std::getline(all, item, ';')) {
    std::stringstream in(item);
    std::string op, arg;
    if (!(in >> op >> arg)) return std::nullopt;
    DamageEdit e;
    size_t used = 0;
    // stoul throws when digits are missing or the number is too large; the handler turns both into
    // an empty result.
    try {
      e.page = std::stoul(arg, &used);
      std::string rest = arg.substr(used);
      if (op == "swap" || op == "copy") {
        if (rest.empty() || rest[0] != ',') return std::nullopt;
        e.op = op == "swap" ? DamageEdit::Op::kSwap : DamageEdit::Op::kCopy;
        e.other = std::stoul(rest.substr(1));
      } else {
        if (!rest.empty()) {
          if (rest[0] != '+') return std::nullopt;
          e.offset = std::stoul(rest.substr(1), &used);
          // used counts the digits of the offset alone, so the plus sign is added to skip both.
          rest = rest.substr(1 + used);
        }
        if (op == "zero") {
          e.op = DamageEdit::Op::kZero;
          if (!rest.empty()) {
            if (rest[0] != ':') return std::nullopt;
            e.length = std::stoul(rest.substr(1));
          }
        } else if (op == "cut") {
          e.op = DamageEdit::Op::kCut;
          if (!rest.empty()) return std::nullopt;
        } else if (op == "set" || op == "xor") {
          e.op = op == "set" ? DamageEdit::Op::kSet : DamageEdit::Op::kXor;
          if (rest.empty() || rest[0] != '=') return std::nullopt;
          auto bytes = Unhex(rest.substr(1));
          if (!bytes) return std::nullopt;
          e.bytes = *bytes;
        } else {
          return std::nullopt;
        }
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
    out.push_back(e);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Returns an empty string when the edit fits, otherwise a phrase saying why not.
std::string EditProblem(const DamageEdit& e, size_t fileBytes) {
  const size_t pages = fileBytes / kPage;
  const std::string size =
      "the file's end (" + std::to_string(pages) + " page(s) of " + std::to_string(kPage) + " bytes)";
  if (e.op == DamageEdit::Op::kSwap) {
    const size_t last = std::max(e.page, e.other);
    // The higher of the two pages must lie completely inside the file, and then the lower one does
    // too.
    return (last + 1) * kPage <= fileBytes ? "" : "page " + std::to_string(last) + " is past " + size;
  }
  if (e.offset >= kPage)
    return "offset " + std::to_string(e.offset) + " is past the page's " + std::to_string(kPage) + " bytes";
  const size_t at = e.page * kPage + e.offset;
  // A cut exactly at the file's end is refused as well, since it would remove nothing.
  if (e.op == DamageEdit::Op::kCut) return at < fileBytes ? "" : "it cuts at or past " + size;
  const size_t n =
      e.op == DamageEdit::Op::kZero ? ((e.offset == 0 && e.length == 0) ? kPage : e.length) : e.bytes.size();
  // An edit must stay within its page; one that ends exactly at the page's end is still accepted.
  if (e.offset + n > kPage)
    return "its " + std::to_string(n) + " byte(s) at offset " + std::to_string(e.offset) + " cross into page " +
           std::to_string(e.page + 1);
  if (at + n > fileBytes) return "page " + std::to_string(e.page) + " is past " + size;
  return "";
}

// Edits apply in list order, each to the result of those before it, so a cut limits what later
// ones can reach. Bytes beyond the current end are skipped, and the result never grows longer than
// clean.
std::string ApplyEdits(const std::string& clean, const std::vector<DamageEdit>& edits) {
  std::string b = clean;
  for (const DamageEdit& e : edits) {
    const size_t at = e.page * kPage + e.offset;
    switch (e.op) {
      case DamageEdit::Op::kZero: {
        const size_t n = (e.offset == 0 && e.length == 0) ? kPage : e.length;
        for (size_t i = at; i < at + n && i < b.size(); ++i) b[i] = '\0';
        break;
      }
      case DamageEdit::Op::kSet:
      case DamageEdit::Op::kXor:
        for (size_t i = 0; i < e.bytes.size() && at + i < b.size(); ++i)
          b[at + i] = e.op == DamageEdit::Op::kSet ? e.bytes[i] : char(b[at + i] ^ e.bytes[i]);
        break;
      case DamageEdit::Op::kSwap:
        // Swaps only when both pages are completely present; otherwise the edit has no effect.
        if ((std::max(e.page, e.other) + 1) * kPage <= b.size())
          std::swap_ranges(b.begin() + long(e.page * kPage), b.begin() + long((e.page + 1) * kPage),
                           b.begin() + long(e.other * kPage));
        break;
      case DamageEdit::Op::kCopy:
        // The source is the clean image, so the copied page does not carry damage from earlier
        // edits. Checking b's size is enough for both, as b is never longer than clean.
        if ((std::max(e.page, e.other) + 1) * kPage <= b.size())
          std::copy_n(clean.begin() + long(e.page * kPage), kPage, b.begin() + long(e.other * kPage));
        break;
      case DamageEdit::Op::kCut:
        // Guards against resize lengthening the file with zero bytes.
        if (at < b.size()) b.resize(at);
        break;
    }
  }
  return b;
}

// A negative copy number leaves the seed out. Kind "random" with seed 7 and copy 2 reads "random
// (seed 7 #2): " followed by the edits.
std::string DamageText(const Damage& damage) {
  std::string out = damage.kind;
  if (!damage.row.empty()) out += " [" + damage.row + " " + damage.field + "]";
  if (damage.copy >= 0) out += " (seed " + std::to_string(damage.seed) + " #" + std::to_string(damage.copy) + ")";
  return out + ": " + EditsText(damage.edits);
}

const std::vector<std::string>& DamageKinds() {
  static const std::vector<std::string> kinds = {"zero-page", "owner-byte", "type-byte", "type-2",
                                                 "slots-0",   "slots-large", "cut",      "map-free",
                                                 "map-owner", "catalog-page"};
  // Built once on the first call, so the returned reference stays valid for later callers.
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out = kinds;
    for (const std::string& k : SystemRowFieldKinds()) out.push_back(k);
    out.push_back("random");
    return out;
  }();
  return all;
}

const std::vector<std::string>& NamedOnlyDamageKinds() {
  // Kept apart from DamageKinds, so code that walks that list does not meet these; IsDamageKind
  // accepts names from both.
  static const std::vector<std::string> kinds = [] {
    std::vector<std::string> out = {"stale-image", "pfs-bit", "data-image"};
    for (const std::string& k : DefinitionRowFieldKinds()) out.push_back(k);
    return out;
  }();
  return kinds;
}

bool IsDamageKind(const std::string& kind) {
  for (const auto* list : {&DamageKinds(), &NamedOnlyDamageKinds()})
    if (std::find(list->begin(), list->end(), kind) != list->end()) return true;
  return false;
}

}  // namespace mq::fixture
