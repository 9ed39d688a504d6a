/*
 * Builds the list of named collation ids once from two constant tables and answers name and
 * plausibility questions from it. Windows names are generated by joining a locale prefix with a
 * suffix for the option bits, while SQL names are listed whole. CollationTable holds the result in
 * building order, and NamesById indexes it by id on first use. The lookups match the whole id, so
 * one differing bit makes an id unnamed. CollationIdPossible alone needs no table, as it tests
 * only bits.
 */
#include "values/collation.h"

#include <algorithm>
#include <iterator>
#include <unordered_map>


namespace mq {
namespace {

// A Windows locale: index fills the low 12 bits of the id, and prefix starts each name generated
// for it.
struct Locale {
  uint16_t index;
  const char* prefix;
};

// Each row yields up to 15 or 16 option names plus one binary name, so adding a row changes the
// table size by that much. The prefix goes into the names exactly as spelled here.
constexpr Locale kLocales[] = {
    {1, "Arabic"},           {3, "Chinese_Taiwan_stroke"}, {4, "Czech"},
    {5, "Danish_norwegian"}, {7, "Greek"},                 {8, "Latin1_General"},
    {9, "Traditional_Spanish"}, {10, "Finnish_swedish"},   {11, "French"},
    {12, "Hebrew"},          {13, "Hungarian"},            {14, "Icelandic"},
    {16, "Japanese"},        {17, "Korean_wansung"},       {19, "Polish"},
    {20, "Romanian"},        {21, "Cyrillic_General"},     {22, "Croatian"},
    {23, "Slovak"},          {24, "Albanian"},             {25, "Thai"},
    {26, "Turkish"},         {27, "Ukrainian"},            {28, "Slovenian"},
    {29, "Estonian"},        {30, "Latvian"},              {31, "Lithuanian"},
    {32, "Vietnamese"},      {33, "Macedonian"},           {36, "Chinese_Prc"},
    {39, "Lithuanian_Classic"}, {40, "Modern_Spanish"},    {41, "German_Phonebook"},
    {42, "Hungarian_Technical"}, {43, "Japanese_Unicode"}, {44, "Korean_wansung_unicode"},
    {45, "Georgian_Modern_Sort"}, {46, "Chinese_Prc_Stroke"}, {47, "Chinese_Taiwan_Bopomofo"},
};

// Locales that also have the fully sensitive name (all four option bits clear).
constexpr uint16_t kFullySensitiveLocales[] = {1, 8, 24, 36, 46, 47};

constexpr uint32_t kBinary = 0x10000;
// One above the largest option digit, 0xF, so it cannot be mistaken for a real set of options.
constexpr uint32_t kBinaryOptions = 0x10;  // marks "binary" in the SQL collation rows

struct SqlCollation {
  uint32_t sortOrder;
  uint32_t options;  // bits 12-15 as one digit, or kBinaryOptions
  // Goes into the id unshifted, so it must stay below 0x1000 or it would run into the option bits.
  // The largest value listed, 2327, is 0x917.
  uint32_t locale;
  const char* name;
};

// The id, not the name, is unique: sort orders 83 and 84 each list one name under two locales, so
// a search by name can find two ids. Sort order 93 shows the reverse, one sort order shared by two
// names.
constexpr SqlCollation kSqlCollations[] = {
    {30, kBinaryOptions, 8, "SQL_Latin1_General_CP437_BIN"},
    {31, 0xC, 8, "SQL_Latin1_General_CP437_CS_AS"},
    {32, 0xD, 8, "SQL_Latin1_General_CP437_CI_AS"},
    {33, 0xD, 8, "SQL_Latin1_General_Pref_CP437_CI_AS"},
    {34, 0xF, 8, "SQL_Latin1_General_CP437_CI_AI"},
    {40, kBinaryOptions, 8, "SQL_Latin1_General_CP850_BIN"},
    {41, 0xC, 8, "SQL_Latin1_General_CP850_CS_AS"},
    {42, 0xD, 8, "SQL_Latin1_General_CP850_CI_AS"},
    {43, 0xD, 8, "SQL_Latin1_General_Pref_CP850_CI_AS"},
    {44, 0xF, 8, "SQL_Latin1_General_CP850_CI_AI"},
    {49, 0xD, 8, "SQL_1xCompat_CP_850_CI_AS"},
    {51, 0xC, 8, "SQL_Latin1_General_CP1_CS_AS"},
    {52, 0xD, 8, "SQL_Latin1_General_CP1_CI_AS"},
    {53, 0xD, 8, "SQL_Latin1_General_Pref_CP1_CI_AS"},
    {54, 0xF, 8, "SQL_Latin1_General_CP1_CI_AI"},
    {55, 0xC, 8, "SQL_AltDiction_CP850_CS_AS"},
    {56, 0xD, 8, "SQL_AltDiction_Pref_CP850_CI_AS"},
    {57, 0xF, 8, "SQL_AltDiction_CP850_CI_AI"},
    {58, 0xD, 10, "SQL_Scandinavian_Pref_CP850_CI_AS"},
    {59, 0xC, 10, "SQL_Scandinavian_CP850_CS_AS"},
    {60, 0xD, 10, "SQL_Scandinavian_CP850_CI_AS"},
    {61, 0xD, 8, "SQL_AltDiction_CP850_CI_AS"},
    {81, 0xC, 8, "SQL_Latin1_General_CP1250_CS_AS"},
    {82, 0xD, 8, "SQL_Latin1_General_CP1250_CI_AS"},
    {83, 0xC, 4, "SQL_Czech_CP1250_CS_AS"},
    {83, 0xD, 22, "SQL_Czech_CP1250_CS_AS"},
    {84, 0xD, 4, "SQL_Czech_CP1250_CI_AS"},
    {84, 0xD, 22, "SQL_Czech_CP1250_CI_AS"},
    {85, 0xC, 13, "SQL_Hungarian_CP1250_CS_AS"},
    {86, 0xD, 13, "SQL_Hungarian_CP1250_CI_AS"},
    {87, 0xC, 19, "SQL_Polish_CP1250_CS_AS"},
    {88, 0xD, 19, "SQL_Polish_CP1250_CI_AS"},
    {89, 0xC, 20, "SQL_Romanian_CP1250_CS_AS"},
    {90, 0xD, 20, "SQL_Romanian_CP1250_CI_AS"},
    {92, 0xD, 22, "SQL_Croatian_CP1250_CI_AS"},
    {93, 0xC, 2327, "SQL_Slovak_CP1250_CS_AS"},
    {93, 0xD, 22, "SQL_Croatian_CP1250_CS_AS"},
    {94, 0xD, 23, "SQL_Slovak_CP1250_CI_AS"},
    {95, 0xC, 28, "SQL_Slovenian_CP1250_CS_AS"},
    {96, 0xD, 28, "SQL_Slovenian_CP1250_CI_AS"},
    {105, 0xC, 8, "SQL_Latin1_General_CP1251_CS_AS"},
    {106, 0xD, 8, "SQL_Latin1_General_CP1251_CI_AS"},
    {107, 0xC, 27, "SQL_Ukrainian_CP1251_CS_AS"},
    {108, 0xD, 27, "SQL_Ukrainian_CP1251_CI_AS"},
    {113, 0xC, 8, "SQL_Latin1_General_CP1253_CS_AS"},
    {114, 0xD, 8, "SQL_Latin1_General_CP1253_CI_AS"},
    {120, 0xC, 8, "SQL_MixDiction_CP1253_CS_AS"},
    {121, 0xD, 8, "SQL_AltDiction_CP1253_CS_AS"},
    {124, 0xF, 8, "SQL_Latin1_General_CP1253_CI_AI"},
    {129, 0xC, 26, "SQL_Latin1_General_CP1254_CS_AS"},
    {130, 0xD, 26, "SQL_Latin1_General_CP1254_CI_AS"},
    {137, 0xC, 8, "SQL_Latin1_General_CP1255_CS_AS"},
    {138, 0xD, 8, "SQL_Latin1_General_CP1255_CI_AS"},
    {145, 0xC, 8, "SQL_Latin1_General_CP1256_CS_AS"},
    {146, 0xD, 8, "SQL_Latin1_General_CP1256_CI_AS"},
    {153, 0xC, 8, "SQL_Latin1_General_CP1257_CS_AS"},
    {154, 0xD, 8, "SQL_Latin1_General_CP1257_CI_AS"},
    {155, 0xC, 29, "SQL_Estonian_CP1257_CS_AS"},
    {156, 0xD, 29, "SQL_Estonian_CP1257_CI_AS"},
    {157, 0xC, 30, "SQL_Latvian_CP1257_CS_AS"},
    {158, 0xD, 30, "SQL_Latvian_CP1257_CI_AS"},
    {159, 0xC, 31, "SQL_Lithuanian_CP1257_CS_AS"},
    {160, 0xD, 31, "SQL_Lithuanian_CP1257_CI_AS"},
    {183, 0xD, 5, "SQL_Danish_Pref_CP1_CI_AS"},
    {184, 0xD, 10, "SQL_SwedishPhone_Pref_CP1_CI_AS"},
    {185, 0xD, 10, "SQL_SwedishStd_Pref_CP1_CI_AS"},
    {186, 0xD, 14, "SQL_Icelandic_Pref_CP1_CI_AS"},
    {210, 0xC, 8, "SQL_EBCDIC037_CP1_CS_AS"},
    {211, 0xC, 41, "SQL_EBCDIC273_CP1_CS_AS"},
    {212, 0xC, 5, "SQL_EBCDIC277_CP1_CS_AS"},
    {213, 0xC, 10, "SQL_EBCDIC278_CP1_CS_AS"},
    {214, 0xC, 8, "SQL_EBCDIC280_CP1_CS_AS"},
    {215, 0xC, 40, "SQL_EBCDIC284_CP1_CS_AS"},
    {216, 0xC, 8, "SQL_EBCDIC285_CP1_CS_AS"},
    {217, 0xC, 11, "SQL_EBCDIC297_CP1_CS_AS"},
};

// The suffix of a Windows collation name from its four option bits (bits 12-15).
std::string OptionSuffix(uint32_t options) {
  std::string s;
  // A set bit means the difference is ignored. Case and accent are written out either way, but
  // kana and width appear only when their bit is clear: 0xD gives _CI_AS, and 1 gives
  // _CI_AS_KS_WS.
  s += (options & 1) ? "_CI" : "_CS";
  s += (options & 2) ? "_AI" : "_AS";
  if (!(options & 4)) s += "_KS";
  if (!(options & 8)) s += "_WS";
  return s;
}

// Decides whether options 0 gets an entry. Czech is not listed, so id 0x4 has no name of its own
// and CollationName returns the default.
bool HasFullySensitiveName(uint16_t locale) {
  for (uint16_t l : kFullySensitiveLocales)
    if (l == locale) return true;
  return false;
}

std::vector<CollationEntry> BuildTable() {
  std::vector<CollationEntry> t;
  // The 39 locales give 39 * 15 entries for options 1 to 15, 6 fully sensitive ones and 39 binary
  // ones, less the one left out below. With the version-100 entry and 75 SQL rows that makes 705.
  t.reserve(705);
  constexpr uint16_t kLatin1General = 8;
  for (const Locale& loc : kLocales) {
    for (uint32_t options = 0; options <= 15; ++options) {
      if (options == 0 && !HasFullySensitiveName(loc.index)) continue;
      // Latin1_General with options 13 has no entry: that id falls to the default
      // name, which is the same text.
      if (options == 13 && loc.index == kLatin1General) continue;
      // Arabic with options 1 becomes id 0x1001, named Arabic_CI_AS_KS_WS.
      t.push_back({(options << 12) | loc.index, loc.prefix + OptionSuffix(options)});
    }
    // Binary ids keep bits 12-15 clear, the rule CollationIdPossible tests.
    t.push_back({kBinary | loc.index, std::string(loc.prefix) + "_Bin"});
  }
  // Bit 18 together with options 0xD and locale 8. No other version-100 id is named, so 0x4D001
  // falls to the default name.
  t.push_back({0x4D008, "Latin1_General_100_CI_AS"});
  for (const SqlCollation& c : kSqlCollations) {
    // Sort order 52 with options 0xD and locale 8 packs to 0x3400D008; the binary row of sort
    // order 30 packs to 0x1E010008.
    uint32_t options = c.options == kBinaryOptions ? kBinary : (c.options << 12);
    t.push_back({(c.sortOrder << 24) | options | c.locale, c.name});
  }
  return t;
}

}  // namespace

const std::vector<CollationEntry>& CollationTable() {
  // Built on the first call, and initialised once even when threads race for it. The reference
  // stays valid afterwards because the vector is const.
  static const std::vector<CollationEntry> table = BuildTable();
  return table;
}

namespace {

const std::unordered_map<uint32_t, std::string>& NamesById() {
  static const std::unordered_map<uint32_t, std::string> byId = [] {
    std::unordered_map<uint32_t, std::string> m;
    // emplace keeps the first entry of a repeated id, so a later duplicate row would be ignored
    // without notice.
    for (const auto& e : CollationTable()) m.emplace(e.id, e.name);
    return m;
  }();
  return byId;
}

}  // namespace

// A miss is not reported: an unknown id and kDefaultCollationId give the same text.
// CollationHasName tells the two apart.
std::string CollationName(uint32_t collationId) {
  auto it = NamesById().find(collationId);
  return it != NamesById().end() ? it->second : std::string(kDefaultCollationName);
}

bool CollationIdPossible(uint32_t collationId) {
  constexpr uint32_t kComparisonOptions = 0xF000;
  // Only the binary flag combined with an option bit is refused: 0x10008 passes and 0x11008 does
  // not.
  return !(collationId & kBinary) || !(collationId & kComparisonOptions);
}

bool SqlCollationIdPossible(uint32_t collationId) {
  const uint32_t sortOrder = collationId >> 24;
  if (sortOrder == 0) return true;
  // The rows are searched by sort order alone, to tell an unlisted sort order from a listed one
  // with the wrong options or locale.
  const bool known = std::any_of(std::begin(kSqlCollations), std::end(kSqlCollations),
                                 [&](const SqlCollation& c) { return c.sortOrder == sortOrder; });
  // 0x3400D009 fails because sort order 52 is listed but not with locale 9, while 0xFE00D008
  // passes because sort order 254 is not listed.
  return !known || NamesById().count(collationId) != 0;
}

bool CollationHasName(uint32_t collationId) {
  // The default id is tested separately because BuildTable leaves it out, so the map alone would
  // deny that it has a name.
  return collationId == kDefaultCollationId || NamesById().count(collationId) != 0;
}


}  // namespace mq
