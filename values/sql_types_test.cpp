#include "values/sql_types.h"

#include <gtest/gtest.h>

namespace mq {
namespace {

constexpr uint8_t Id(SqlTypeId id) { return uint8_t(id); }

// Where the uses part ways: each row is a text one use writes and another does not.
TEST(SqlTypeTextTest, UsesWriteTheirOwnForms) {
  using U = TypeUse;
  const TypeSizes time7{5, 16, 7};
  const TypeSizes maxNvarchar{0xFFFF, 0, 0, MaxMark::kMax};
  const TypeSizes fromBoot2000{8000, 0, 0, MaxMark::kHalfLength};
  const TypeSizes decimal{9, 18, 2};
  struct Case {
    uint8_t type;
    TypeUse use;
    TypeSizes sizes;
    const char* text;
  } cases[] = {
      // The preview names the time types without fraction digits; the server needs them.
      {Id(SqlTypeId::kTime), U::kPreview2005, time7, "time"},
      {Id(SqlTypeId::kTime), U::kServer2005, time7, "time(7)"},
      {Id(SqlTypeId::kTime), U::kCatalog2005, time7, "time(7)"},
      {Id(SqlTypeId::kTime), U::kUserType, time7, "time(7)"},
      {Id(SqlTypeId::kDateTimeOffset), U::kPreview2005, {10, 34, 0}, "datetimeoffset"},
      {Id(SqlTypeId::kDateTimeOffset), U::kServer2005, {10, 34, 0}, "datetimeoffset(0)"},
      // A 7.0/2000 server has no time type: its statement and preview leave it out.
      {Id(SqlTypeId::kTime), U::kServer2000, time7, ""},
      {Id(SqlTypeId::kTime), U::kPreview2000, time7, ""},
      {Id(SqlTypeId::kTime), U::kCatalog2000, time7, "time"},
      {Id(SqlTypeId::kXml), U::kPreview2000, {}, ""},
      {Id(SqlTypeId::kXml), U::kPreview2005, {}, "xml"},
      // (max) where the use takes the mark; the 7.0/2000 uses write the halved length.
      {Id(SqlTypeId::kNVarChar), U::kServer2005, maxNvarchar, "nvarchar(max)"},
      {Id(SqlTypeId::kNVarChar), U::kUserType, maxNvarchar, "nvarchar(max)"},
      {Id(SqlTypeId::kNVarChar), U::kServer2000, maxNvarchar, "nvarchar(32767)"},
      {Id(SqlTypeId::kNVarChar), U::kPreview2005, {100, 0, 0}, "nvarchar(50)"},
      {Id(SqlTypeId::kNChar), U::kServer2005, maxNvarchar, "nchar(32767)"},
      // The catalog text of a file whose boot page says 2000: half the length, bytes or not.
      {Id(SqlTypeId::kVarChar), U::kCatalog2005, fromBoot2000, "varchar(4000)"},
      {Id(SqlTypeId::kNVarChar), U::kCatalog2005, fromBoot2000, "nvarchar(4000)"},
      {Id(SqlTypeId::kVarChar), U::kCatalog2005, {8000, 0, 0}, "varchar(8000)"},
      // Precision and scale everywhere, the sequence's AS clause included.
      {Id(SqlTypeId::kDecimal), U::kSequence, decimal, "decimal(18,2)"},
      {Id(SqlTypeId::kNumeric), U::kServer2000, decimal, "numeric(18,2)"},
      {Id(SqlTypeId::kBigInt), U::kSequence, {}, "Bigint"},
      {Id(SqlTypeId::kBigInt), U::kServer2005, {}, "bigint"},
      {Id(SqlTypeId::kVarChar), U::kSequence, {10, 0, 0}, ""},
      // Neither a CLR type nor an unknown id has a text of the table's.
      {Id(SqlTypeId::kClr), U::kCatalog2005, {}, ""},
      {Id(SqlTypeId::kClr), U::kUserType, {892, 0, 0}, ""},
      {243, U::kUserType, {}, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SqlTypeText(c.type, c.use, c.sizes), c.text) << int(c.type) << " use " << int(c.use);
}

TEST(SqlTypeTextTest, ClrTypesAreNamedByTheirUserTypeId) {
  EXPECT_STREQ(ClrTypeName(128), "HIERARCHYID");
  EXPECT_STREQ(ClrTypeName(129), "GEOMETRY");
  EXPECT_STREQ(ClrTypeName(131), "GEOMETRY");
  EXPECT_STREQ(ClrTypeName(130), "GEOGRAPHY");
  EXPECT_EQ(ClrTypeName(0), nullptr);
  EXPECT_EQ(SqlTypeName(Id(SqlTypeId::kClr)), nullptr);
}

// A column row's type and length hold together only as the server stores them.
TEST(StoredLengthTest, ATypeIsStoredWithItsOwnLengths) {
  struct Case {
    uint8_t type;
    uint16_t length;
    bool fits;
  };
  const Case cases[] = {
      {Id(SqlTypeId::kInt), 4, true},          {Id(SqlTypeId::kInt), 8, false},
      {Id(SqlTypeId::kMoney), 8, true},        {Id(SqlTypeId::kMoney), 0, false},
      {Id(SqlTypeId::kDecimal), 9, true},      {Id(SqlTypeId::kDecimal), 18, false},
      {Id(SqlTypeId::kDateTime2), 8, true},    {Id(SqlTypeId::kDateTime2), 9, false},
      {Id(SqlTypeId::kVarChar), 8000, true},   {Id(SqlTypeId::kVarChar), 8001, false},
      {Id(SqlTypeId::kVarChar), 0xFFFF, true}, {Id(SqlTypeId::kChar), 0xFFFF, false},
      {Id(SqlTypeId::kNVarChar), 40, true},    {Id(SqlTypeId::kNVarChar), 41, false},
      {Id(SqlTypeId::kNChar), 0, false},       {Id(SqlTypeId::kXml), 0xFFFF, true},
      {Id(SqlTypeId::kXml), 8000, false},      {Id(SqlTypeId::kText), 16, true},
      {Id(SqlTypeId::kNText), 3000, true},     {Id(SqlTypeId::kImage), 6000, true},
      {0, 8, false},                           {Id(SqlTypeId::kClr), 892, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StoredLengthFits(c.type, c.length), c.fits) << int(c.type) << " length " << c.length;
}

}  // namespace
}  // namespace mq
