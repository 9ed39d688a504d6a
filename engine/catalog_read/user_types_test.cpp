/*
 * Runs the 2005 type reader over five hand-made type rows and checks which of them become user
 * types, and with which fields.
 */
#include <gtest/gtest.h>

#include "engine/files/database_files.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq {
namespace {

using fixture::CatalogFixture2005;
using fixture::TypeRow2005;
using E = CatalogRead;

// A row is listed when the second byte of its id is not zero and its schema is not 4. So 56
// (0x0038) and 65536 (0x10000) fall out by the byte, 256 (0x0100) by its schema, and 257 (0x0101)
// and 258 (0x0102) stay, in row order.
TEST(UserTypes2005Test, UserTypesByTheSecondByteOfTheirIdOutsideTheSysSchema) {
  CatalogFixture2005 f;
  f.Add(&SystemTablePages::types, TypeRow2005(56, 4, 56, 4, "int"));
  f.Add(&SystemTablePages::types, TypeRow2005(256, 4, 231, 256, "sysname"));
  f.Add(&SystemTablePages::types, TypeRow2005(257, 1, 167, 11, "id", 1, 300, 301));
  f.Add(&SystemTablePages::types, TypeRow2005(65536, 1, 167, 11, "low"));
  f.Add(&SystemTablePages::types, TypeRow2005(258, 5, 175, 9, "empid"));
  E& e = f.Open();
  e.ReadUserTypes();
  ASSERT_EQ(e.catalog().m_listUserTypes.size(), 2u);
  EXPECT_EQ(e.catalog().m_listUserTypes[0].m_strTypeName, "id");
  EXPECT_EQ(e.catalog().m_listUserTypes[0].m_nTypeKey, 257u);
  EXPECT_EQ(e.catalog().m_listUserTypes[0].m_nTypeSchemaId, 1u);
  EXPECT_EQ(e.catalog().m_listUserTypes[0].m_nDefaultObjectId, 300u);
  EXPECT_EQ(e.catalog().m_listUserTypes[0].m_nRuleObjectId, 301u);
  EXPECT_EQ(e.catalog().m_listUserTypes[1].m_strTypeName, "empid");
  EXPECT_EQ(e.catalog().m_listUserTypes[1].m_nTypeSchemaId, 5u);
}

}  // namespace
}  // namespace mq
