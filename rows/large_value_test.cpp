#include "rows/large_value.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/catalog.h"
#include "tests/fixture/table_fixture.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::LobData;
using fixture::PageBuilder;
using fixture::TableFixture;

// A database whose page 100 holds data records "zero", "one", "two" in slots 0..2.
struct Lobs {
  TableFixture f;
  explicit Lobs(bool sql2005Plus = true) : f(sql2005Plus, 128) {
    PageBuilder p(100);
    p.TypeWord(0x0301);
    p.AddRecord(LobData("zero"));
    p.AddRecord(LobData("one"));
    p.AddRecord(LobData("two"));
    f.file().SetPage(100, p.Build());
    f.Open();
  }
  std::string Fetch(uint8_t type, const std::string& value, bool complex, ValueOutput out = ValueOutput::kInsert,
                    uint16_t maxLength = 0xFFFF, bool* isLob = nullptr) {
    StructColumn c;
    c.m_nSystemTypeId = type;
    c.m_nMaxLength = maxLength;
    c.m_nMaxLengthRaw = maxLength;
    ValueContext ctx;
    ctx.sql2005Plus = f.app.m_version.sql2005Plus;
    ctx.sql2008Plus = f.app.m_version.sql2008Plus;
    ctx.output = out;
    ValueFetcher fetcher(*f.engine);
    StoredValue v = fetcher.Fetch(c, *f.table, ByteView(value), complex, ctx);
    if (isLob) *isLob = v.source == ValueSource::kLob;
    return v.bytes.ToString();
  }
};

std::string Ptr(uint16_t slot) { return fixture::TextPointerBytes(100, 1, slot); }

TEST(ValueFetcherTest, PointerLayoutsByTypeAndFormat) {
  Lobs l;
  struct Case {
    const char* what;
    uint8_t type;
    std::string value;
    bool complex;
    std::string expect;
  } cases[] = {
      // 16-byte text pointer (8 bytes, then the pointer).
      {"text pointer", 35, std::string(8, '\0') + Ptr(1), true, "one"},
      {"ntext pointer", 99, std::string(8, '\0') + Ptr(2), true, "two"},
      // A 16-byte pointer whose first byte looks like a root type: still one pointer at 8.
      {"text pointer, first byte 4", 35, std::string(1, '\4') + std::string(7, '\0') + Ptr(1), true, "one"},
      // In-row root of a (max) value: type 4, pointers at 16 + 12i.
      {"nvarchar(max) root", 231, Bytes().U8(4).Zeros(11).U32(3).Raw(Ptr(0)).U32(6).Raw(Ptr(1)).str(), true, "zeroone"},
      {"varbinary(max) root", 165, Bytes().U8(4).Zeros(11).U32(3).Raw(Ptr(2)).str(), true, "two"},
      {"varchar(max) root", 167, Bytes().U8(4).Zeros(11).U32(3).Raw(Ptr(1)).str(), true, "one"},
      // Not complex: the bytes as stored.
      {"in-row nvarchar", 231, "abcd", false, "abcd"},
      // image: a short value is a pointer structure whatever the complex bit says.
      {"image pointer", 34, std::string(8, '\0') + Ptr(0), false, "zero"},
      {"image in row", 34, std::string(30, 'x'), false, std::string(30, 'x')},
      // A complex value too short for a pointer gives no bytes.
      {"short complex", 35, "abc", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(l.Fetch(c.type, c.value, c.complex), c.expect) << c.what;
}

TEST(ValueFetcherTest, GridDoesNotFollowBinaryValues) {
  Lobs l;
  bool lob = true;
  std::string image = std::string(8, '\0') + Ptr(0);
  EXPECT_EQ(l.Fetch(34, image, true, ValueOutput::kGrid, 0xFFFF, &lob), image);
  EXPECT_FALSE(lob);
  EXPECT_EQ(l.Fetch(35, std::string(8, '\0') + Ptr(1), true, ValueOutput::kGrid, 0xFFFF, &lob), "one");
  EXPECT_TRUE(lob);
}

TEST(ValueFetcherTest, OldFormatTakesEightByteHeaders) {
  Lobs l(false);
  // 7.0/2000: no type byte; varchar complex values read with an 8-byte header.
  EXPECT_EQ(l.Fetch(35, std::string(1, '\4') + std::string(7, '\0') + Ptr(2), true), "two");
  EXPECT_EQ(l.Fetch(167, std::string(8, '\0') + Ptr(0), true, ValueOutput::kInsert, 8000), "zero");
  EXPECT_EQ(l.Fetch(34, std::string(1, '\2') + std::string(7, '\0') + Ptr(1), true), "one");
}

TEST(ValueFetcherTest, FileStreamValueIsReadFromItsFile) {
  Lobs l;
  fixture::TempDir dir;
  l.f.app.m_strFileStreamFolder = dir.path();
  l.f.table->m_strRowsetGuid = "rowset-guid";
  StructColumn c;
  c.m_nSystemTypeId = 165;
  c.m_bIsFileStream = 1;
  c.m_strColumnGuid = "column-guid";
  std::filesystem::create_directories(dir.path() + "/rowset-guid/column-guid");
  {
    std::ofstream out(dir.path() + "/rowset-guid/column-guid/0000001d-000001a8-0003", std::ios::binary);
    out << "file contents";
  }
  std::string value = Bytes().U8(0).U32(0x1d).U32(0x1a8).U16(3).Zeros(8).str();
  ValueContext ctx;
  ctx.sql2005Plus = ctx.sql2008Plus = true;
  ctx.output = ValueOutput::kInsert;
  ValueFetcher fetcher(*l.f.engine);
  StoredValue v = fetcher.Fetch(c, *l.f.table, ByteView(value), false, ctx);
  EXPECT_EQ(v.source, ValueSource::kFileStream);
  EXPECT_FALSE(v.isNull);
  EXPECT_EQ(v.bytes.ToString(), "file contents");
  std::string missing = Bytes().U8(0).U32(0x1e).U32(0x1a8).U16(3).Zeros(8).str();
  StoredValue w = fetcher.Fetch(c, *l.f.table, ByteView(missing), false, ctx);
  EXPECT_TRUE(w.isNull);
}

TEST(ValueFetcherTest, NullRecordMakesTheValueNull) {
  TableFixture f(true, 128);
  PageBuilder p(100);
  p.AddRecord(fixture::LobNull());
  f.file().SetPage(100, p.Build());
  f.Open();
  StructColumn c;
  c.m_nSystemTypeId = 99;
  ValueContext ctx;
  ctx.sql2005Plus = true;
  ctx.output = ValueOutput::kInsert;
  ValueFetcher fetcher(*f.engine);
  std::string value = std::string(8, '\0') + Ptr(0);
  EXPECT_TRUE(fetcher.Fetch(c, *f.table, ByteView(value), true, ctx).isNull);
}

}  // namespace
}  // namespace mq
