#include "rows/large_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/files/decoder_inputs.h"
#include "engine/page/page.h"
#include "tests/fixture/table_fixture.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::LobData;
using fixture::PageBuilder;
using fixture::TableFixture;

// Timestamps whose first byte looks like the type byte of a complex value's header.
constexpr uint64_t kStamp4 = 0x07D10004, kStamp2 = 0x07D10002;

// A database whose page 100 holds data records "zero", "one", "two" in slots 0..2,
// small roots of the same texts in slots 3..5, and in slots 6 and 7 the roots of
// "stamp 4" and "stamp 2", whose blob ids are kStamp4 and kStamp2; page 101 a root of
// another unit.
struct Lobs {
  TableFixture f;
  explicit Lobs(bool sql2005Plus = true) : f(sql2005Plus, 128) {
    PageBuilder p = f.LobPage(100);
    for (const char* text : {"zero", "one", "two"}) p.AddRecord(LobData(text));
    for (const char* text : {"zero", "one", "two"}) p.AddRecord(fixture::LobSmallRoot(text));
    p.AddRecord(fixture::LobSmallRoot("stamp 4", kStamp4));
    p.AddRecord(fixture::LobSmallRoot("stamp 2", kStamp2));
    // Page 101: the root of "other" on a page of another unit (index id 0 on 7.0/2000,
    // the next unit later).
    PageBuilder other = sql2005Plus ? fixture::TextPage(101, 1, TableFixture::kLobUnit + 1, 0)
                                    : fixture::TextPage(101, 1, uint32_t(TableFixture::kTableId), 0);
    other.AddRecord(fixture::LobSmallRoot("other"));
    f.file().SetPage(101, other.Build());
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
    ValueFetcher fetcher(DecoderInputsOf(*f.engine));
    StoredValue v = fetcher.Fetch(c, *f.table, ByteView(value), complex, ctx);
    if (isLob) *isLob = v.source == ValueSource::kLob;
    return v.bytes.ToString();
  }
};

std::string Ptr(uint16_t slot) { return fixture::TextPointerBytes(100, 1, slot); }
// A row's text pointer to the root of text k ("zero", "one", "two").
std::string TextPtr(uint16_t k) { return fixture::TextPointerValue(100, 1, uint16_t(3 + k)); }
// A row's text pointer whose timestamp is kStamp4 or kStamp2, to its root.
std::string StampPtr(uint64_t stamp) { return Bytes().U64(stamp).Raw(Ptr(stamp == kStamp4 ? 6 : 7)).str(); }

TEST(ValueFetcherTest, PointerLayoutsByTypeAndFormat) {
  Lobs l;
  struct Case {
    const char* what;
    uint8_t type;
    std::string value;
    bool complex;
    std::string expect;
  } cases[] = {
      // 16-byte text pointer (the timestamp, then the pointer).
      {"text pointer", 35, TextPtr(1), true, "one"},
      {"ntext pointer", 99, TextPtr(2), true, "two"},
      // A 16-byte pointer whose first byte looks like a root type: still one pointer at 8.
      {"text pointer, first byte 4", 35, StampPtr(kStamp4), true, "stamp 4"},
      // In-row root of a (max) value: type 4, pointers at 16 + 12i.
      {"nvarchar(max) root", 231, Bytes().U8(4).Zeros(11).U32(3).Raw(Ptr(0)).U32(6).Raw(Ptr(1)).str(), true, "zeroone"},
      {"varbinary(max) root", 165, Bytes().U8(4).Zeros(11).U32(3).Raw(Ptr(2)).str(), true, "two"},
      {"varchar(max) root", 167, Bytes().U8(4).Zeros(11).U32(3).Raw(Ptr(1)).str(), true, "one"},
      // Not complex: the bytes as stored.
      {"in-row nvarchar", 231, "abcd", false, "abcd"},
      // image: a short value is a pointer structure whatever the complex bit says.
      {"image pointer", 34, TextPtr(0), false, "zero"},
      {"image in row", 34, std::string(30, 'x'), false, std::string(30, 'x')},
      // A complex value too short for a pointer gives no bytes.
      {"short complex", 35, "abc", true, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(l.Fetch(c.type, c.value, c.complex), c.expect) << c.what;
}

TEST(ValueFetcherTest, GridDoesNotFollowBinaryValues) {
  Lobs l;
  bool lob = true;
  std::string image = TextPtr(0);
  EXPECT_EQ(l.Fetch(34, image, true, ValueOutput::kGrid, 0xFFFF, &lob), image);
  EXPECT_FALSE(lob);
  EXPECT_EQ(l.Fetch(35, TextPtr(1), true, ValueOutput::kGrid, 0xFFFF, &lob), "one");
  EXPECT_TRUE(lob);
}

TEST(ValueFetcherTest, OldFormatTakesEightByteHeaders) {
  Lobs l(false);
  // 7.0/2000: no type byte; varchar complex values read with an 8-byte header.
  EXPECT_EQ(l.Fetch(35, StampPtr(kStamp4), true), "stamp 4");
  EXPECT_EQ(l.Fetch(167, TextPtr(0), true, ValueOutput::kInsert, 8000), "zero");
  EXPECT_EQ(l.Fetch(34, StampPtr(kStamp2), true), "stamp 2");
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
  ValueFetcher fetcher(DecoderInputsOf(*l.f.engine));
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
  PageBuilder p = f.LobPage(100);
  p.AddRecord(fixture::LobNull());
  f.file().SetPage(100, p.Build());
  f.Open();
  StructColumn c;
  c.m_nSystemTypeId = 99;
  ValueContext ctx;
  ctx.sql2005Plus = true;
  ctx.output = ValueOutput::kInsert;
  ValueFetcher fetcher(DecoderInputsOf(*f.engine));
  std::string value = fixture::TextPointerValue(100, 1, 0);
  EXPECT_TRUE(fetcher.Fetch(c, *f.table, ByteView(value), true, ctx).isNull);
}

// A chain that fails a check gives no bytes of the value: it is NULL, counted as a large
// value not read, and a line names the table and column. The owner a page must name is
// the table's: on 7.0/2000 pages its object id with index id 255, later its large-value unit.
TEST(ValueFetcherTest, AValueWhoseChainIsNotItsOwnIsNullNamedAndCounted) {
  for (bool sql2005Plus : {true, false}) {
    SCOPED_TRACE(sql2005Plus ? "2005 or later" : "7.0/2000");
    Lobs l(sql2005Plus);
    fixture::TableFixture& f = l.f;
    const std::string table = sql2005Plus ? "dbo.T" : "T";
    struct Case {
      const char* what;
      std::string value;
      std::string line;  // empty: the value is read
    } cases[] = {
        {"its own root", TextPtr(1), ""},
        {"a root on another unit's page", fixture::TextPointerValue(101, 1, 0),
         table + ".c: large value record 1:101:0: the page belongs to object " +
             std::to_string(sql2005Plus ? TableFixture::kLobUnit + 1 : uint32_t(TableFixture::kTableId)) +
             " index 0, not to the table's large values"},
        {"another value's root", Bytes().U64(fixture::kLobBlobId + 1).Raw(Ptr(4)).str(),
         table + ".c: large value record 1:100:4: blob id 1234605616436508552 where the text pointer's timestamp is "
                 "1234605616436508553"},
        {"a data record where the root belongs", fixture::TextPointerValue(100, 1, 1),
         table + ".c: large value record 1:100:1: a record of type 3 where a text pointer's root belongs"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      StructColumn col;
      col.m_strColumnName = "c";
      col.m_nSystemTypeId = 35;
      ValueContext ctx;
      ctx.sql2005Plus = sql2005Plus;
      ctx.output = ValueOutput::kInsert;
      ValueFetcher fetcher(DecoderInputsOf(*f.engine));
      std::vector<std::string> lines;
      fetcher.SetDamageSink(&lines);
      StoredValue v = fetcher.Fetch(col, *f.table, ByteView(c.value), true, ctx);
      if (c.line.empty()) {
        EXPECT_FALSE(v.isNull);
        EXPECT_EQ(v.bytes.ToString(), "one");
        EXPECT_TRUE(lines.empty());
        EXPECT_FALSE(fetcher.lost().Any());
      } else {
        EXPECT_TRUE(v.isNull);
        EXPECT_TRUE(v.bytes.empty());
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
        EXPECT_EQ(fetcher.lost().largeValuesLost, 1);
        EXPECT_EQ(fetcher.lost().largeValuesCut, 0);
      }
    }
  }
}

// The fetcher needs no opened files: its inputs can be pages held in memory, and the
// damage it meets goes to the log they give, or to the sink while one is set.
TEST(ValueFetcherTest, ReadsThroughInputsMadeOfPagesInMemory) {
  AppState app;
  app.m_version.sql2005Plus = true;
  PageBuilder held = fixture::TextPage(100);
  held.AddRecord(fixture::LobSmallRoot("held"));
  const std::string bytes = held.Build();
  std::vector<std::string> log;
  DecoderInputs in{app,
                   [&bytes](uint16_t fileId, uint32_t pageId, Page* out) {
                     if (fileId != 1 || pageId != 100) return Status::IoError(PageName(fileId, pageId) + ": not held");
                     std::copy(bytes.begin(), bytes.end(), out->bytes.begin());
                     out->fileId = fileId;
                     out->pageId = pageId;
                     return DecodePageHeader(out->view(), &out->header);
                   },
                   [&log](const std::string& what) { log.push_back(what); }};
  StructTable table;
  table.m_strTableName = "dbo.T";
  StructColumn c;
  c.m_strColumnName = "t";
  c.m_nSystemTypeId = 35;
  c.m_nMaxLength = c.m_nMaxLengthRaw = 16;
  ValueContext ctx;
  ctx.sql2005Plus = true;
  ctx.output = ValueOutput::kInsert;
  ValueFetcher fetcher(in);

  const std::string toHeld = fixture::TextPointerValue(100, 1, 0), toMissing = fixture::TextPointerValue(200, 1, 0);
  EXPECT_EQ(fetcher.Fetch(c, table, ByteView(toHeld), true, ctx).bytes.ToString(), "held");
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(fetcher.Fetch(c, table, ByteView(toMissing), true, ctx).isNull);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].rfind("dbo.T.t: ", 0), 0u) << log[0];
  EXPECT_NE(log[0].find("page 1:200: not held"), std::string::npos) << log[0];

  std::vector<std::string> sink;
  fetcher.SetDamageSink(&sink);
  EXPECT_TRUE(fetcher.Fetch(c, table, ByteView(toMissing), true, ctx).isNull);
  EXPECT_EQ(sink.size(), 1u);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(fetcher.lost().largeValuesLost, 2);
}

}  // namespace
}  // namespace mq
