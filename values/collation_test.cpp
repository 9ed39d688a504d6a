#include "values/collation.h"

#include <gtest/gtest.h>

#include <set>


namespace mq {
namespace {

uint32_t Sql(uint32_t sortOrder, uint32_t options, uint32_t locale) { return (sortOrder << 24) | (options << 12) | locale; }

TEST(CollationNameTest, KnownIdsAndDefaults) {
  struct Case {
    uint32_t id;
    const char* name;
  } cases[] = {
      {Sql(52, 0xD, 8), "SQL_Latin1_General_CP1_CI_AS"},
      {872468488, "SQL_Latin1_General_CP1_CI_AS"},
      {0xD008, "Latin1_General_CI_AS"},
      {0xF008, "Latin1_General_CI_AI"},
      {0x4D008, "Latin1_General_100_CI_AS"},
      {0xD001, "Arabic_CI_AS"},
      {0x1001, "Arabic_CI_AS_KS_WS"},
      {0x10001, "Arabic_Bin"},
      {0x0001, "Arabic_CS_AS_KS_WS"},
      {0x0008, "Latin1_General_CS_AS_KS_WS"},
      {0x1004, "Czech_CI_AS_KS_WS"},
      {0x10004, "Czech_Bin"},
      {0x4, "Latin1_General_CI_AS"},  // Czech has no fully sensitive name
      {0x201F, "Lithuanian_CS_AI_KS_WS"},
      {0x6029, "German_Phonebook_CS_AI_WS"},
      {53269, "Cyrillic_General_CI_AS"},
      {0xC003, "Chinese_Taiwan_stroke_CS_AS"},
      {0xF02F, "Chinese_Taiwan_Bopomofo_CI_AI"},
      {0x002F, "Chinese_Taiwan_Bopomofo_CS_AS_KS_WS"},
      {Sql(83, 0xD, 22), "SQL_Czech_CP1250_CS_AS"},
      {Sql(83, 0xC, 4), "SQL_Czech_CP1250_CS_AS"},
      {Sql(84, 0xD, 22), "SQL_Czech_CP1250_CI_AS"},
      {Sql(93, 0xC, 2327), "SQL_Slovak_CP1250_CS_AS"},
      {Sql(93, 0xD, 22), "SQL_Croatian_CP1250_CS_AS"},
      {(30u << 24) | 0x10000 | 8, "SQL_Latin1_General_CP437_BIN"},
      {(40u << 24) | 0x10000 | 8, "SQL_Latin1_General_CP850_BIN"},
      {Sql(217, 0xC, 11), "SQL_EBCDIC297_CP1_CS_AS"},
      {Sql(52, 0xC, 8), "Latin1_General_CI_AS"},   // sort order with other options: no key
      {0x1002, "Latin1_General_CI_AS"},            // locale 2 does not exist
      {0x1030, "Latin1_General_CI_AS"},            // locale 48 does not exist
      {0x4D001, "Latin1_General_CI_AS"},           // only Latin1_General has a version-100 name
      {0, "Latin1_General_CI_AS"},
      {0xFFFFFFFFu, "Latin1_General_CI_AS"},
  };
  for (const auto& c : cases) EXPECT_EQ(CollationName(c.id), c.name) << std::hex << c.id;
}

TEST(CollationNameTest, TableHas705KeysAnd703Names) {
  const auto& table = CollationTable();
  EXPECT_EQ(table.size(), 705u);
  std::set<uint32_t> ids;
  std::set<std::string> names;
  for (const auto& e : table) {
    ids.insert(e.id);
    names.insert(e.name);
  }
  EXPECT_EQ(ids.size(), 705u);
  EXPECT_EQ(names.size(), 703u);
  // Every Windows name is its locale prefix and the suffix of its options; every key
  // gives back its own name.
  for (const auto& e : table) EXPECT_EQ(CollationName(e.id), e.name);
}

// The SQL collations are a closed set: a SQL sort order holds only its own collations'
// options and locale.
TEST(CollationNameTest, ASqlSortOrderHoldsOnlyItsOwnCollationsIds) {
  for (const auto& e : CollationTable()) EXPECT_TRUE(SqlCollationIdPossible(e.id)) << e.name;
  EXPECT_FALSE(SqlCollationIdPossible(0x3400D009));  // sort order 52 (CP1_CI_AS) on locale 9
  EXPECT_FALSE(SqlCollationIdPossible(0x3400C008));  // ... case-sensitive
  EXPECT_TRUE(SqlCollationIdPossible(0x0000D009));   // no sort order: a Windows collation's id
  EXPECT_TRUE(SqlCollationIdPossible(0xFE00D008));   // a sort order no SQL collation listed has
}

// No collation is binary and ignores case, accents, kana or width: every named one, and an
// unnamed one of a newer server, may be real.
TEST(CollationNameTest, OnlyBinaryIdsWithComparisonOptionsAreNoCollations) {
  for (const auto& e : CollationTable()) EXPECT_TRUE(CollationIdPossible(e.id)) << e.name;
  EXPECT_TRUE(CollationIdPossible(0x4D009));
  EXPECT_TRUE(CollationIdPossible(0x20008));
  EXPECT_FALSE(CollationIdPossible(0xFFFFFFFF));
  EXPECT_FALSE(CollationIdPossible(0x11008));
  EXPECT_FALSE(CollationIdPossible(0x3401D008));
}

}  // namespace
}  // namespace mq
