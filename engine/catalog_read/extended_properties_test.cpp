#include <gtest/gtest.h>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/files/database_files.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::CatalogFixture2005;
using fixture::ExtPropertyRow;
using E = CatalogRead;

TEST(ExtendedPropertiesTest, ValuesOfEveryKindAndTheNullFlag) {
  struct Case {
    std::string value;
    const char* text;
  };
  const Case cases[] = {
      {fixture::VariantInt(-5), "-5"},
      {Bytes().U8(52).U8(1).U16(uint16_t(-5)).str(), "-5"},
      {Bytes().U8(104).U8(1).U8(1).str(), "1"},
      {Bytes().U8(48).U8(1).U8(200).str(), "200"},
      {Bytes().U8(127).U8(1).U64(uint64_t(-9000000000LL)).str(), "-9000000000"},
      {fixture::VariantNVarChar("it's"), "it's"},
      {fixture::VariantVarChar("'quoted'"), "'quoted'"},
      {fixture::VariantVarChar("caf\xE9"), "caf\xC3\xA9"},
      {Bytes().U8(165).U8(1).U16(8000).U8(0xAB).U8(0x01).str(), "0xAB01"},
      {Bytes().U8(106).U8(1).U8(5).U8(2).U8(1).U32(12345).str(), "123.45"},
      {Bytes().U8(106).U8(1).U8(5).U8(2).U8(0).U32(5).str(), "-0.05"},
      // money is one little-endian 64-bit count, as in a row
      {Bytes().U8(60).U8(1).U64(125000).str(), "12.5000"},
      {Bytes().U8(60).U8(1).U64(uint64_t(1) << 32).str(), "429496.7296"},
      {Bytes().U8(108).U8(1).U8(5).U8(2).U8(1).U32(123).str(), "1.23"},
      {Bytes().U8(36).U8(1).U32(0x00112233).U16(0x4455).U16(0x6677).U8(0x88).U8(0x99).U8(0xAA).U8(0xBB)
           .U8(0xCC).U8(0xDD).U8(0xEE).U8(0xFF).str(),
       "00112233-4455-6677-8899-AABBCCDDEEFF"},
      {Bytes().U8(41).U8(1).U8(7).U8(0).U32(0).str(), "00:00:00"},
      {Bytes().U8(62).U8(1).U64(0x4004000000000000ULL).str(), "2.5"},
  };
  CatalogFixture2005 f;
  for (const auto& c : cases) f.Add(&SystemTablePages::extProperties, ExtPropertyRow(1, 100, 0, "MS_Description", &c.value));
  f.Add(&SystemTablePages::extProperties, ExtPropertyRow(7, 100, 3, "NoValue"));
  f.Add(&SystemTablePages::extProperties, ExtPropertyRow(4, 100, 0, "WrongClass"));
  E& e = f.Open();
  e.ReadExtendedProperties();
  ASSERT_EQ(e.catalog().m_listExtProperties.size(), std::size(cases) + 1);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(e.catalog().m_listExtProperties[i].m_strValue, cases[i].text) << i;
    EXPECT_FALSE(e.catalog().m_listExtProperties[i].m_bValueIsNull);
  }
  const StructExtProperty& last = e.catalog().m_listExtProperties.back();
  EXPECT_TRUE(last.m_bValueIsNull);
  EXPECT_EQ(last.m_strValue, "");
  EXPECT_EQ(last.m_nClass, 7);
  EXPECT_EQ(last.m_nMinorId, 3);
  EXPECT_EQ(last.m_strName, "NoValue");
  EXPECT_EQ(e.catalog().ExtPropertyCount(), int(std::size(cases) + 1));
}

TEST(ExtendedPropertiesTest, PrincipalRowsNeverPassTheSecondReader) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::extProperties2, fixture::PrincipalRow(5, 'U', "user"));
  E& e = f.Open();
  e.ReadExtendedProperties2();
  EXPECT_TRUE(e.catalog().m_listExtProperties.empty());
  EXPECT_EQ(e.catalog().ExtPropertyCount(), 0);
}

}  // namespace
}  // namespace mq
