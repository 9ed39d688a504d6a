// mdfbench make-big OUT --rows N: writes a synthetic SQL Server 2008 database of one
// data file with one table dbo.BigTable of N rows of mixed types (int, money, float,
// datetime, char, nvarchar, varchar, varbinary, nvarchar(max)), some NULLs, and about
// one row in 48 with a large value stored out of row. Every 16 data pages are followed
// by an extent of text pages with the large values of their rows. The catalog rows are
// the fixture builder's; the pages are streamed to the file, so the size is not bounded
// by memory.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_command.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq::bench {
namespace {

using fixture::Bytes;
using fixture::FixedVarRow;
using fixture::PageBuilder;

constexpr int32_t kObjectId = 0x2A0B0C0D;
constexpr uint32_t kRowsetKey = 0x00D10000;
constexpr uint32_t kDataUnit = 0x00D20000;    // allocation unit of the rows
constexpr uint32_t kLobUnit = 0x00D30000;     // allocation unit of the large values
constexpr uint32_t kCatalogFirstPage = 16;
constexpr uint32_t kIamPage = 40;
constexpr uint32_t kDataFirstPage = 48;  // extent aligned
constexpr uint32_t kGroupDataPages = 16;  // data pages before each extent of text pages
constexpr uint32_t kGroupPages = kGroupDataPages + 8;
constexpr uint32_t kLobRecordsPerPage = 2;
constexpr uint32_t kLobRecordsPerGroup = 8 * kLobRecordsPerPage;
constexpr size_t kLobValueBytes = 3000;
constexpr uint64_t kLargeEvery = 48;

struct Col {
  const char* name;
  uint8_t type;
  uint16_t length;
  uint16_t leaf;  // fixed offset, or 0x10000 - variable index
  uint32_t collation;
};

const Col kCols[] = {
    {"id", 56, 4, 4, 0},
    {"amount", 60, 8, 8, 0},
    {"ratio", 62, 8, 16, 0},
    {"created", 61, 8, 24, 0},
    {"code", 175, 10, 32, 0x3400D008},
    {"name", 231, 100, 0xFFFF, 0x3400D008},
    {"note", 167, 200, 0xFFFE, 0x3400D008},
    {"data", 165, 100, 0xFFFD, 0},
    {"doc", 231, 0xFFFF, 0xFFFC, 0x3400D008},
};
constexpr size_t kColCount = sizeof kCols / sizeof kCols[0];

// Row i; ptr: where its large value lies (nullptr: the short document in the row).
// Both forms of the last value take 24 bytes, so the layout does not depend on it.
std::string Row(uint64_t i, const fixture::LobPtr* ptr) {
  FixedVarRow r;
  Bytes f;
  f.U32(uint32_t(i)).U64(i * 12345 % 100000000).U64(0x3FF0000000000000ull + (i & 0xFFFFF) * 0x10000000ull);
  f.U32(uint32_t(i % 86400 * 300)).U32(uint32_t(40000 + i % 5000));
  std::string code = "C" + std::to_string(i % 100000);
  code.resize(10, ' ');
  f.Raw(code);
  r.fixed = f.str();
  r.columnCount = uint16_t(kColCount);
  r.nulls.assign(kColCount, false);
  if (i % 7 == 3) r.nulls[2] = true;
  if (i % 11 == 5) r.nulls[6] = true;
  std::string name = fixture::Utf16Le("Name " + std::to_string(i) + " \xC4rger");
  std::string note = i % 11 == 5 ? "" : "A note for row " + std::to_string(i) + " with some text in it, O'Brien";
  std::string data;
  for (int k = 0; k < 24; ++k) data += char((i + k) & 0xFF);
  std::string doc;
  if (ptr) {
    doc = Bytes().U8(4).U8(0).Zeros(10).U32(uint32_t(kLobValueBytes)).Raw(
        fixture::TextPointerBytes(ptr->pageId, ptr->fileId, ptr->slot)).str();
  } else {
    std::string t = "doc " + std::to_string(i % 100000000);
    t.resize(12, '.');
    doc = fixture::Utf16Le(t);
  }
  r.variable = {name, note, data, doc};
  r.variableComplex = {false, false, false, ptr != nullptr};
  return r.Build();
}

int MakeBig(const std::vector<std::string>& args) {
  std::string out;
  uint64_t rows = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--rows" && i + 1 < args.size()) rows = std::stoull(args[++i]);
    else out = args[i];
  }
  if (out.empty() || rows == 0) {
    std::fprintf(stderr, "usage: mdfbench make-big OUT --rows N\n");
    return 2;
  }
  auto t0 = std::chrono::steady_clock::now();
  // Lay the rows out first (sizes only) to know the page count for the catalog.
  std::vector<uint32_t> rowsPerPage;
  {
    size_t used = 0, n = 0;
    for (uint64_t i = 0; i < rows; ++i) {
      size_t sz = Row(i, nullptr).size() + 2;
      if (used + sz > 8192 - 96 - 8) {
        rowsPerPage.push_back(uint32_t(n));
        used = n = 0;
      }
      used += sz;
      ++n;
    }
    if (n) rowsPerPage.push_back(uint32_t(n));
  }
  const uint64_t dataPages = rowsPerPage.size();
  const uint64_t groups = (dataPages + kGroupDataPages - 1) / kGroupDataPages;
  const uint64_t totalPages = kDataFirstPage + groups * kGroupPages;
  if (totalPages > 511232) {
    std::fprintf(stderr, "too many rows for one IAM page\n");
    return 1;
  }

  // Header pages and the catalog, built in memory.
  fixture::DataFileBuilder head(1, kDataFirstPage);
  head.Versions(655, 655);
  uint32_t next = kCatalogFirstPage;
  auto systemPage = [&](uint32_t objectId, const std::vector<std::string>& records) {
    PageBuilder p(next, 1);
    p.ObjectId(objectId).IndexId(1);
    for (const auto& r : records) p.AddRecord(r);
    head.SetPage(next++, p.Build());
  };
  systemPage(64, {fixture::SchemaRow(1, "dbo"), fixture::SchemaRow(4, "sys")});
  systemPage(34, {fixture::ObjectRow2005(kObjectId, 1, "U ", "BigTable")});
  std::vector<std::string> cols, rscols;
  for (size_t c = 0; c < kColCount; ++c) {
    fixture::ColumnSpec s;
    s.owner = kObjectId;
    s.columnId = uint32_t(c + 1);
    s.name = kCols[c].name;
    s.typeId = kCols[c].type;
    s.userType = kCols[c].type;
    s.rawLength = kCols[c].length;
    s.length = kCols[c].length;
    s.collation = kCols[c].collation;
    s.precision = kCols[c].type == 60 ? 19 : kCols[c].type == 62 ? 53 : 0;
    s.scale = kCols[c].type == 60 ? 4 : 0;
    s.status = c == 0 ? 1 : 0;
    cols.push_back(fixture::ColumnRow2005(s));
    rscols.push_back(fixture::RowsetColumnRow(kRowsetKey, 0, uint32_t(c + 1), uint16_t(c + 1), kCols[c].leaf));
  }
  systemPage(41, cols);
  systemPage(3, rscols);
  systemPage(5, {fixture::RowsetRow(kRowsetKey, 0, kObjectId, 0)});
  systemPage(7, {fixture::AllocUnitRow(kDataUnit, 1, kRowsetKey, 0, kIamPage, 1, int64_t(dataPages + 1)),
                 fixture::AllocUnitRow(kLobUnit, 2, kRowsetKey, 0, 0, 0, int64_t(groups * 8))});

  // The IAM page: the two data extents of every group.
  std::vector<uint32_t> extents;
  for (uint64_t g = 0; g < groups; ++g)
    for (uint32_t e = 0; e < kGroupDataPages / 8; ++e)
      extents.push_back(uint32_t((kDataFirstPage + g * kGroupPages) / 8 + e));
  PageBuilder iam(kIamPage, 1);
  iam.TypeWord(0x0A01).ObjectId(kDataUnit).IndexId(256);
  iam.AddRecord(fixture::IamHeader(0, 1, {}));
  iam.AddRecord(fixture::IamBitmap(extents));
  head.SetPage(kIamPage, iam.Build());

  std::ofstream f(out, std::ios::binary | std::ios::trunc);
  if (!f) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  std::string headBytes = head.Build();
  headBytes.resize(size_t(kDataFirstPage) * 8192, '\0');
  f.write(headBytes.data(), std::streamsize(headBytes.size()));

  uint64_t i = 0;
  std::string zero(8192, '\0');
  for (uint64_t g = 0; g < groups; ++g) {
    const uint32_t groupFirst = uint32_t(kDataFirstPage + g * kGroupPages);
    const uint32_t lobFirst = groupFirst + kGroupDataPages;
    uint32_t lobUsed = 0;
    std::vector<uint64_t> lobRows;
    for (uint32_t k = 0; k < kGroupDataPages; ++k) {
      uint64_t p = g * kGroupDataPages + k;
      if (p >= dataPages) {
        f.write(zero.data(), 8192);
        continue;
      }
      PageBuilder page(groupFirst + k, 1);
      page.TypeWord(0x0101).ObjectId(kDataUnit).IndexId(256);
      for (uint32_t r = 0; r < rowsPerPage[p]; ++r, ++i) {
        if (i % kLargeEvery == 0 && lobUsed < kLobRecordsPerGroup) {
          fixture::LobPtr ptr{lobFirst + lobUsed / kLobRecordsPerPage, 1, uint16_t(lobUsed % kLobRecordsPerPage)};
          ++lobUsed;
          lobRows.push_back(i);
          page.AddRecord(Row(i, &ptr));
        } else {
          page.AddRecord(Row(i, nullptr));
        }
      }
      std::string b = page.Build();
      f.write(b.data(), std::streamsize(b.size()));
    }
    // The text pages of the group: each large value as one data record of UTF-16 text.
    for (uint32_t k = 0; k < 8; ++k) {
      PageBuilder lob(lobFirst + k, 1);
      lob.TypeWord(0x0301).ObjectId(kLobUnit).IndexId(256);
      for (uint32_t s2 = 0; s2 < kLobRecordsPerPage; ++s2) {
        size_t n = k * kLobRecordsPerPage + s2;
        if (n >= lobRows.size()) break;
        std::string text;
        while (text.size() < kLobValueBytes / 2) text += "large value of row " + std::to_string(lobRows[n]) + "; ";
        text.resize(kLobValueBytes / 2);
        lob.AddRecord(fixture::LobData(fixture::Utf16Le(text)));
      }
      std::string b = lob.Build();
      f.write(b.data(), std::streamsize(b.size()));
    }
  }
  f.close();
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fprintf(stderr, "%llu rows on %llu data pages, %.1f MiB, %.2f s\n", (unsigned long long)rows,
               (unsigned long long)dataPages, double(totalPages) * 8192 / 1048576.0, s);
  return 0;
}

}  // namespace

MQ_BENCH_COMMAND("make-big", "OUT --rows N   synthetic 2008 database with one table of N rows", MakeBig);

}  // namespace mq::bench
