// mdfbench make-big OUT --rows N [--columns mixed|numeric] [--compression none|row|page]
//                      [--page-verify checksum|none]:
// writes a synthetic SQL Server 2008 database of one data file with one table
// dbo.BigTable of N rows. Its pages carry their checksums, as a database under page
// verification CHECKSUM (the default of 2005 and later) has them; with
// --page-verify none they carry none.
//   mixed (default): int, money, float, datetime, char, nvarchar, varchar, varbinary,
//     nvarchar(max), some NULLs, and about one row in 48 with a large value stored out
//     of row; every 16 data pages are followed by an extent of text pages with the
//     large values of their rows.
//   numeric: int, bigint, money, real, float, datetime, date, decimal(18,4) and bit,
//     with NULLs and zeros.
// Both tables hold the same values whatever the compression, so that the listings of
// the plain, ROW and PAGE files can be compared.
// --wide K (mixed only) adds K nullable columns of int, varchar, datetime, money and
// nvarchar in turn, about one in six holding a value in each row; with --sparse they
// are declared SPARSE and their values go to each row's sparse vector, otherwise the
// same values are stored as plain columns.
// --compression row|page writes the rows ROW- or PAGE-compressed (the mixed table's
// nvarchar values in SCSU) and marks the table so in the catalog; the logical values
// are those of the plain table with the same --rows. The catalog rows are the fixture builder's; the
// pages are streamed to the file, so the size is not bounded by memory. Every file has
// its PFS pages (the data and text pages marked allocated); no table page lies in the
// extent of a PFS page.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "bench/bench_command.h"
#include "platform/output_file.h"
#include "tests/fixture/compressed_pages.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/fixture/sparse_rows.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq::bench {
namespace {

using fixture::Bytes;
using fixture::CCell;
using fixture::FixedVarRow;
using fixture::PageBuilder;

constexpr int32_t kObjectId = 0x2A0B0C0D;
constexpr uint32_t kRowsetKey = 0x00D10000;
constexpr uint32_t kDataUnit = 0x00D20000;    // allocation unit of the rows
constexpr uint32_t kLobUnit = 0x00D30000;     // allocation unit of the large values
constexpr uint32_t kCatalogFirstPage = 16;
constexpr uint32_t kIamPage = 40;
constexpr uint32_t kLobIamPage = 41;  // the large values' map, where the table has them
constexpr uint32_t kSystemMapFirstPage = 24;  // the system tables' maps, one a table
constexpr uint32_t kSystemTables = 6;
constexpr uint32_t kDataFirstPage = 48;  // extent aligned
constexpr uint32_t kGroupDataPages = 16;  // data pages before each extent of text pages
constexpr uint32_t kGroupPages = kGroupDataPages + 8;
constexpr uint32_t kLobRecordsPerPage = 2;
constexpr uint32_t kLobRecordsPerGroup = 8 * kLobRecordsPerPage;
constexpr size_t kLobValueBytes = 3000;
constexpr uint64_t kLargeEvery = 48;
constexpr uint32_t kPfsEvery = 8088;  // a PFS page every so many pages (and page 1)

struct Col {
  const char* name;
  uint8_t type;
  uint16_t length;
  uint16_t leaf;  // fixed offset, or 0x10000 - variable index
  uint32_t collation;
  bool sparse = false;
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

// The --wide columns: names, descriptions, and whether they are sparse.
struct WideColumns {
  size_t count = 0;
  bool sparse = false;
  std::vector<std::string> names;
  std::vector<Col> cols;  // the mixed table's columns followed by the wide ones
};
WideColumns gWide;
// Whether the pages are written with their checksums (--page-verify).
bool gChecksums = true;

// A page as the file gets it.
std::string Sealed(std::string page) { return gChecksums ? fixture::WithPageChecksum(std::move(page)) : page; }

const uint8_t kWideTypes[] = {56, 167, 61, 60, 231};

uint8_t WideType(size_t j) { return kWideTypes[j % sizeof kWideTypes]; }
bool WideFixed(size_t j) { uint8_t t = WideType(j); return t != 167 && t != 231; }

void SetUpWide(size_t count, bool sparse) {
  gWide.count = count;
  gWide.sparse = sparse;
  gWide.cols.assign(std::begin(kCols), std::end(kCols));
  gWide.names.reserve(count);
  uint16_t fixedAt = 42, varIndex = 5;
  for (size_t j = 0; j < count; ++j) {
    gWide.names.push_back("w" + std::to_string(j));
    uint8_t t = WideType(j);
    uint16_t len = t == 56 ? 4 : t == 61 || t == 60 ? 8 : 40;
    uint16_t leaf = 0;
    if (!sparse) leaf = WideFixed(j) ? fixedAt : uint16_t(0x10000 - varIndex++);
    if (WideFixed(j)) fixedAt = uint16_t(fixedAt + len);
    gWide.cols.push_back({gWide.names.back().c_str(), t, len, leaf, t == 167 || t == 231 ? 0x3400D008u : 0u, sparse});
  }
}

// The value of wide column j in row i, or empty when the row holds none.
std::string WideValue(uint64_t i, size_t j) {
  if ((i + j) % 6 != 0) return "";
  switch (WideType(j)) {
    case 56: return Bytes().U32(uint32_t(i * 31 + j)).str();
    case 167: return "w" + std::to_string(i + j);
    case 61: return Bytes().U32(uint32_t(i % 86400 * 300)).U32(uint32_t(40000 + j)).str();
    case 60: return Bytes().U64(i * j).str();
    default: return fixture::Utf16Le("n" + std::to_string(i));
  }
}

// The values of mixed row i (without the --wide columns). ptr: where its large value
// lies (nullptr: the short document in the row).
struct MixedValues {
  std::string fixed;  // id, amount, ratio, created, code as a plain row holds them
  int32_t id = 0;
  int64_t amount = 0;  // ten-thousandths
  uint64_t ratioBits = 0;
  uint32_t ticks = 0, days = 0;
  std::string code;   // char(10), blank-padded
  std::string name;   // Latin-1
  std::string note;   // empty: NULL
  std::string data;
  std::string doc;    // Latin-1 text, or the bytes of a pointer
  bool ratioNull = false;
};

MixedValues Mixed(uint64_t i, const fixture::LobPtr* ptr) {
  MixedValues v;
  v.id = int32_t(i);
  v.amount = int64_t(i * 12345 % 100000000);
  v.ratioBits = 0x3FF0000000000000ull + (i & 0xFFFFF) * 0x10000000ull;
  v.ticks = uint32_t(i % 86400 * 300);
  v.days = uint32_t(40000 + i % 5000);
  v.code = "C" + std::to_string(i % 100000);
  v.code.resize(10, ' ');
  Bytes f;
  f.U32(uint32_t(v.id)).U64(uint64_t(v.amount)).U64(v.ratioBits).U32(v.ticks).U32(v.days).Raw(v.code);
  v.fixed = f.str();
  v.ratioNull = i % 7 == 3;
  v.name = "Name " + std::to_string(i) + " \xC4rger";
  if (i % 11 != 5) v.note = "A note for row " + std::to_string(i) + " with some text in it, O'Brien";
  for (int k = 0; k < 24; ++k) v.data += char((i + k) & 0xFF);
  if (ptr) {
    v.doc = Bytes().U8(4).U8(0).Zeros(10).U32(uint32_t(kLobValueBytes)).Raw(
        fixture::TextPointerBytes(ptr->pageId, ptr->fileId, ptr->slot)).str();
  } else {
    v.doc = "doc " + std::to_string(i % 100000000);
    v.doc.resize(12, '.');
  }
  return v;
}

// Row i as a plain row. Both forms of the last value take 24 bytes, so the layout does
// not depend on it.
std::string Row(uint64_t i, const fixture::LobPtr* ptr) {
  MixedValues m = Mixed(i, ptr);
  FixedVarRow r;
  r.fixed = m.fixed;
  r.columnCount = uint16_t(kColCount);
  r.nulls.assign(kColCount, false);
  r.nulls[2] = m.ratioNull;
  r.nulls[6] = m.note.empty();
  r.variable = {fixture::Utf16Le(m.name), m.note, m.data, ptr ? m.doc : fixture::Utf16Le(m.doc)};
  r.variableComplex = {false, false, false, ptr != nullptr};
  if (gWide.count) {
    r.columnCount = uint16_t(kColCount + gWide.count);
    r.nulls.resize(r.columnCount, false);
    std::vector<fixture::SparseEntry> entries;
    for (size_t j = 0; j < gWide.count; ++j) {
      std::string v = WideValue(i, j);
      if (gWide.sparse) {
        if (!v.empty()) entries.push_back({uint16_t(kColCount + j + 1), v});
        continue;
      }
      r.nulls[kColCount + j] = v.empty();
      if (WideFixed(j)) r.fixed += v.empty() ? std::string(WideType(j) == 56 ? 4 : 8, '\0') : v;
      else r.variable.push_back(v);
    }
    if (gWide.sparse) {
      r.variable.push_back(fixture::SparseVectorBytes(entries));
      r.variableComplex.resize(r.variable.size(), false);
      r.variableComplex.back() = true;
    }
  }
  return r.Build();
}

std::u32string Latin1(const std::string& s) {
  std::u32string out;
  for (char c : s) out.push_back(char32_t(uint8_t(c)));
  return out;
}

// Row i as a compressed row: the same values; nvarchar values in SCSU.
std::vector<CCell> MixedCells(uint64_t i, const fixture::LobPtr* ptr) {
  MixedValues v = Mixed(i, ptr);
  double ratio;
  std::memcpy(&ratio, &v.ratioBits, 8);
  return {
      CCell::Value(fixture::CInt(v.id)),
      CCell::Value(fixture::CInt(v.amount)),
      v.ratioNull ? CCell::Null() : CCell::Value(fixture::CFloat(ratio)),
      CCell::Value(fixture::CDateTime(int32_t(v.days), v.ticks)),
      CCell::Value(fixture::CChar(v.code)),
      CCell::Value(fixture::CUnicode(Latin1(v.name))),
      v.note.empty() ? CCell::Null() : CCell::Value(v.note),
      CCell::Value(v.data),
      ptr ? CCell::Long(v.doc, true) : CCell::Value(fixture::CUnicode(Latin1(v.doc))),
  };
}

// The numeric table: fixed-length columns only.
const Col kNumericCols[] = {
    {"id", 56, 4, 4, 0},        {"big", 127, 8, 8, 0},    {"amount", 60, 8, 16, 0},
    {"ratio", 59, 4, 24, 0},    {"score", 62, 8, 28, 0},  {"created", 61, 8, 36, 0},
    {"day", 40, 3, 44, 0},      {"price", 106, 9, 47, 0}, {"flag", 104, 1, 56, 0},
};
constexpr size_t kNumericCount = sizeof kNumericCols / sizeof kNumericCols[0];

// The values of numeric row i; nullopt-like flags mark NULLs.
struct NumericValues {
  bool null[kNumericCount] = {};
  int32_t id = 0;
  int64_t big = 0, amount = 0;
  float ratio = 0;
  double score = 0;
  int32_t days = 0;
  uint32_t ticks = 0, day = 0;
  int64_t price = 0;  // ten-thousandths
  bool flag = false;
};

NumericValues NumericRow(uint64_t i) {
  NumericValues v;
  v.id = int32_t(i);
  v.big = i % 13 == 0 ? 0 : int64_t(i * 1000003) - 500000000;
  v.amount = i % 11 == 0 ? 0 : int64_t(i * 12345 % 100000000) - 5000000;
  v.ratio = i % 1000 == 0 ? 0.0f : float(i % 1000) / 8.0f;
  v.score = i % 9 == 0 ? 0.0 : double(i) * 0.25 - 1000.0;
  v.days = int32_t(36524 + i % 5000);
  v.ticks = uint32_t(i % 86400 * 300 + i % 300);
  v.day = uint32_t(737424 + i % 3000);
  v.price = i % 10 == 0 ? 0 : int64_t(i * 7919 % 1000000000) - 300000000;
  v.flag = i % 3 == 0;
  v.null[1] = i % 17 == 5;
  v.null[2] = i % 7 == 3;
  v.null[3] = i % 19 == 2;
  v.null[7] = i % 29 == 4;
  v.null[8] = i % 23 == 7;
  return v;
}

std::string DecimalText(int64_t tenThousandths) {
  uint64_t mag = tenThousandths < 0 ? uint64_t(-tenThousandths) : uint64_t(tenThousandths);
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s%llu.%04llu", tenThousandths < 0 ? "-" : "", (unsigned long long)(mag / 10000),
                (unsigned long long)(mag % 10000));
  return buf;
}

std::string NumericPlainRow(uint64_t i) {
  NumericValues v = NumericRow(i);
  uint32_t ratio;
  std::memcpy(&ratio, &v.ratio, 4);
  uint64_t score;
  std::memcpy(&score, &v.score, 8);
  uint64_t mag = v.price < 0 ? uint64_t(-v.price) : uint64_t(v.price);
  FixedVarRow r;
  r.statusA = 0x10;
  Bytes f;
  f.U32(uint32_t(v.id)).U64(uint64_t(v.big)).U64(uint64_t(v.amount)).U32(ratio).U64(score);
  f.U32(v.ticks).U32(uint32_t(v.days)).U8(uint8_t(v.day)).U16(uint16_t(v.day >> 8));
  f.U8(v.price < 0 ? 0 : 1).U64(mag).U8(v.flag ? 1 : 0);
  r.fixed = f.str();
  r.columnCount = uint16_t(kNumericCount);
  r.nulls.assign(v.null, v.null + kNumericCount);
  return r.Build();
}

std::vector<CCell> NumericCells(uint64_t i) {
  NumericValues v = NumericRow(i);
  std::vector<CCell> c = {
      CCell::Value(fixture::CInt(v.id)),
      CCell::Value(fixture::CInt(v.big)),
      CCell::Value(fixture::CInt(v.amount)),
      CCell::Value(fixture::CReal(v.ratio)),
      CCell::Value(fixture::CFloat(v.score)),
      CCell::Value(fixture::CDateTime(v.days, v.ticks)),
      CCell::Value(fixture::CDate(v.day)),
      CCell::Value(fixture::CVarDecimal(DecimalText(v.price))),
      v.flag ? CCell::BitOne() : CCell::Value(""),
  };
  for (size_t k = 0; k < kNumericCount; ++k)
    if (v.null[k]) c[k] = CCell::Null();
  return c;
}

// The most rows make-big takes (more than one IAM page maps, which it says when it lays
// the file out) and the most columns --wide adds.
constexpr uint64_t kMaxRows = 1000000000;
constexpr uint64_t kMaxWide = 200;

// Options of make-big.
struct BigOptions {
  std::string out;
  uint64_t rows = 0;
  bool numeric = false;
  uint8_t compression = 0;  // 0 none, 1 ROW, 2 PAGE
  size_t wide = 0;
  bool sparse = false;
};

bool ParseBigOptions(const std::vector<std::string>& args, BigOptions* o) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--rows" && hasValue) {
      if (!NumberArg(args[++i], 1, kMaxRows, &o->rows)) return false;
    } else if (a == "--columns" && hasValue) {
      const std::string& v = args[++i];
      if (v != "numeric" && v != "mixed") return false;
      o->numeric = v == "numeric";
    } else if (a == "--wide" && hasValue) {
      uint64_t wide = 0;
      if (!NumberArg(args[++i], 1, kMaxWide, &wide)) return false;
      o->wide = size_t(wide);
    } else if (a == "--sparse") {
      o->sparse = true;
    } else if (a == "--page-verify" && hasValue) {
      const std::string& v = args[++i];
      if (v != "checksum" && v != "none") return false;
      gChecksums = v == "checksum";
    } else if (a == "--compression" && hasValue) {
      const std::string& v = args[++i];
      if (v == "none") o->compression = 0;
      else if (v == "row") o->compression = 1;
      else if (v == "page") o->compression = 2;
      else return false;
    } else if (IsOption(a) || !o->out.empty()) {
      return false;
    } else {
      o->out = a;
    }
  }
  return !o->out.empty() && o->rows != 0;
}

// The end of a make-big whose file could not be written whole: the error, exit 1 (the
// file is removed).
int WriteFailed(const OutputFile& f) {
  std::fprintf(stderr, "%s\n", f.error().c_str());
  return 1;
}

// Writes the file's first pages: file header, boot page, the catalog of dbo.BigTable
// and its IAM page reaching the given extents; the catalog counts the table's rows.
bool WriteHead(OutputFile& f, const Col* cols, size_t colCount, uint8_t compression,
               const std::vector<uint32_t>& extents, int64_t dataUsedPages, const std::vector<uint32_t>& lobExtents,
               uint64_t rows) {
  fixture::DataFileBuilder head(1, kDataFirstPage);
  head.Versions(655, 655);
  if (gChecksums) head.Checksums();
  uint32_t next = kCatalogFirstPage;
  // Each system table's page, and its map naming it as the map's one single page; the
  // boot page names the allocation units' page, whose rows name each map.
  std::vector<std::string> systemUnitRows;
  // listed: its unit's row is added to the allocation units' rows (the allocation units'
  // own row is there already).
  auto systemPage = [&](uint32_t objectId, const std::vector<std::string>& records, bool listed = true) {
    PageBuilder p(next, 1);
    p.ObjectId(objectId).IndexId(1);
    for (const auto& r : records) p.AddRecord(r);
    const uint32_t map = kSystemMapFirstPage + (next - kCatalogFirstPage);
    PageBuilder iam(map, 1);
    iam.TypeWord(0x0A01).ObjectId(objectId).IndexId(1);
    iam.AddRecord(fixture::IamHeader(0, 1, {{next, 1, 0}}));
    iam.AddRecord(fixture::IamBitmap({}));
    head.SetPage(map, iam.Build());
    if (listed) systemUnitRows.push_back(fixture::AllocUnitRow(objectId, 1, objectId, 0, map, 1, 1, 1));
    head.SetPage(next++, p.Build());
  };
  systemPage(64, {fixture::SchemaRow(1, "dbo"), fixture::SchemaRow(4, "sys")});
  systemPage(34, {fixture::ObjectRow2005(kObjectId, 1, "U ", "BigTable")});
  std::vector<std::string> colRows, rscols;
  for (size_t c = 0; c < colCount; ++c) {
    fixture::ColumnRowFields s;
    s.owner = kObjectId;
    s.columnId = uint32_t(c + 1);
    s.name = cols[c].name;
    s.typeId = cols[c].type;
    s.userType = cols[c].type;
    s.rawLength = cols[c].length;
    s.length = fixture::ColumnRowLength(cols[c].length);
    s.collation = cols[c].collation;
    s.precision = cols[c].type == 60 ? 19 : cols[c].type == 62 ? 53 : cols[c].type == 106 ? 18 : 0;
    s.scale = cols[c].type == 60 || cols[c].type == 106 ? 4 : 0;
    s.status = (c == 0 ? 1u : 0u) | (cols[c].sparse ? 0x1000000u : 0u);
    colRows.push_back(fixture::ColumnRow2005(s));
    rscols.push_back(fixture::RowsetColumnRow(kRowsetKey, 0, uint32_t(c + 1), uint16_t(c + 1), cols[c].leaf));
  }
  systemPage(41, colRows);
  systemPage(3, rscols);
  systemPage(5, {fixture::RowsetRow(kRowsetKey, 0, kObjectId, 0, compression, "", false, int64_t(rows))});
  // The units' pages carry index id 256, as a table's pages do on a 2008 file; the system
  // tables' rows come before the table's, as their unit ids do.
  head.FirstCatalogPage(next);
  systemUnitRows.push_back(fixture::AllocUnitRow(7, 1, 7, 0, kSystemMapFirstPage + (next - kCatalogFirstPage), 1, 1, 1));
  systemUnitRows.push_back(fixture::AllocUnitRow(kDataUnit, 1, kRowsetKey, 0, kIamPage, 1, dataUsedPages, 256));
  const bool lobMap = !lobExtents.empty();
  systemUnitRows.push_back(fixture::AllocUnitRow(kLobUnit, 2, kRowsetKey, 0, lobMap ? kLobIamPage : 0, lobMap ? 1 : 0,
                                                 int64_t(lobExtents.size() * 8), 256));
  systemPage(7, systemUnitRows, false);
  PageBuilder iam(kIamPage, 1);
  iam.TypeWord(0x0A01).ObjectId(kDataUnit).IndexId(256);
  iam.AddRecord(fixture::IamHeader(0, 1, {}));
  iam.AddRecord(fixture::IamBitmap(extents));
  head.SetPage(kIamPage, iam.Build());
  if (lobMap) {
    PageBuilder lobIam(kLobIamPage, 1);
    lobIam.TypeWord(0x0A01).ObjectId(kLobUnit).IndexId(256);
    lobIam.AddRecord(fixture::IamHeader(0, 1, {}));
    lobIam.AddRecord(fixture::IamBitmap(lobExtents));
    head.SetPage(kLobIamPage, lobIam.Build());
  }
  std::string headBytes = head.Build();
  headBytes.resize(size_t(kDataFirstPage) * 8192, '\0');
  if (f.Write(headBytes)) return true;
  std::fprintf(stderr, "%s\n", f.error().c_str());
  return false;
}

constexpr size_t kPageRoom = 8192 - 96;

// The compressed cells of row i of a table.
using CellsOf = std::function<std::vector<CCell>(uint64_t)>;

// A compressed data page holding rows from .. to - 1.
fixture::EncodedPage EncodeRows(uint64_t from, uint64_t to, uint8_t compression, const std::vector<bool>& anchored,
                                const CellsOf& cells) {
  fixture::CompressedPageContent content;
  content.flagByte = compression == 2 ? 0x80 : 0x00;
  content.anchored = anchored;
  for (uint64_t r = from; r < to; ++r) content.rows.push_back(cells(r));
  return fixture::EncodeCompressedPage(content);
}

size_t EncodedSize(const fixture::EncodedPage& p) {
  size_t n = p.info.size();
  for (const auto& r : p.records) n += r.size() + 2;
  return n;
}

// The rows of the compressed page that starts at row from: as many as fit, the
// PAGE-compressed page found by encoding it with more rows while it still fits.
uint64_t CompressedPageRows(uint64_t from, uint64_t rows, uint8_t compression, const std::vector<bool>& anchored,
                            const CellsOf& cells) {
  size_t used = 0;
  uint64_t n = 0;
  while (from + n < rows) {
    size_t sz = fixture::CompressedRecordBytes(cells(from + n)).size() + 2;
    if (used + sz > kPageRoom - 8) break;
    used += sz;
    ++n;
  }
  if (compression != 2) return n;
  auto fits = [&](uint64_t k) {
    return EncodedSize(EncodeRows(from, from + k, 2, anchored, cells)) <= kPageRoom - 8;
  };
  while (n > 1 && !fits(n)) n -= std::min<uint64_t>(n - 1, 8);
  for (uint64_t step = 32; step >= 1; step /= 2)
    while (from + n + step <= rows && fits(n + step)) n += step;
  return n;
}

std::vector<bool> NumericAnchored() {
  std::vector<bool> a(kNumericCount, true);
  a[8] = false;  // bit
  return a;
}

// The rows of the numeric page that starts at row from.
uint64_t NumericPageRows(uint64_t from, uint64_t rows, uint8_t compression) {
  if (compression) return CompressedPageRows(from, rows, compression, NumericAnchored(), NumericCells);
  size_t used = 0;
  uint64_t n = 0;
  while (from + n < rows) {
    size_t sz = NumericPlainRow(from + n).size() + 2;
    if (used + sz > kPageRoom - 8) break;
    used += sz;
    ++n;
  }
  return n;
}

// count text pages from page first on: each large value of lobRows (in order) as one
// data record of UTF-16 text, kLobRecordsPerPage to a page.
void WriteLobPages(OutputFile& f, uint32_t first, uint32_t count, const std::vector<uint64_t>& lobRows) {
  for (uint32_t k = 0; k < count; ++k) {
    PageBuilder lob(first + k, 1);
    lob.TypeWord(0x0301).ObjectId(kLobUnit).IndexId(256);
    for (uint32_t s2 = 0; s2 < kLobRecordsPerPage; ++s2) {
      size_t n = k * kLobRecordsPerPage + s2;
      if (n >= lobRows.size()) break;
      std::string text;
      while (text.size() < kLobValueBytes / 2) text += "large value of row " + std::to_string(lobRows[n]) + "; ";
      text.resize(kLobValueBytes / 2);
      lob.AddRecord(fixture::LobData(fixture::Utf16Le(text)));
    }
    std::string b = Sealed(lob.Build());
    f.Write(b);
  }
}

// The first page from `next` on (stepping by extents) where `count` pages hold no PFS page.
uint64_t PastPfsPages(uint64_t next, uint64_t count) {
  while ((next + count - 1) / kPfsEvery > (next == 0 ? 0 : (next - 1) / kPfsEvery)) next += 8;
  return next;
}

// The PFS pages of a file of `pages` pages: the head's pages (file header, boot page,
// catalog, the maps, the large values' map when lobMap) and the given pages allocated.
// REQUIRES: no given page is a PFS page (page 1 or a multiple of kPfsEvery).
void WritePfsPages(OutputFile& f, uint64_t pages, const std::vector<uint32_t>& allocated, bool lobMap) {
  std::map<uint32_t, std::map<uint32_t, uint8_t>> byPfs;
  auto pfsOf = [](uint32_t p) { return p < kPfsEvery ? 1u : p / kPfsEvery * kPfsEvery; };
  for (uint32_t p = 0; p < kCatalogFirstPage + 8; ++p) byPfs[1][p] = 0x60;
  byPfs[1][kIamPage] = 0x70;
  if (lobMap) byPfs[1][kLobIamPage] = 0x70;
  for (uint32_t p = kSystemMapFirstPage; p < kSystemMapFirstPage + kSystemTables; ++p) byPfs[1][p] = 0x70;
  for (uint32_t p : allocated) byPfs[pfsOf(p)][p] = 0x40;
  for (uint64_t pfs = kPfsEvery; pfs < pages; pfs += kPfsEvery) byPfs[uint32_t(pfs)][uint32_t(pfs)] = 0x60;
  for (const auto& [pfs, bytes] : byPfs) {
    const std::string b = Sealed(fixture::PfsPageBytes(pfs, bytes));
    f.Seek(uint64_t(pfs) * 8192);
    f.Write(b);
  }
}

int MakeNumeric(const BigOptions& o);
int MakeMixed(const std::string& out, uint64_t rows);
int MakeMixedCompressed(const BigOptions& o);

int MakeBig(const std::vector<std::string>& args) {
  BigOptions o;
  if (!ParseBigOptions(args, &o) || (o.compression && o.wide) || (o.numeric && (o.wide || o.sparse)) ||
      (o.sparse && !o.wide))
    return UsageError("make-big");
  // It reads no file, but the standard output appended to OUT would be written into it.
  if (!OutputsApart({}, {{o.out, true}})) return UsageError("make-big");
  if (o.numeric) return MakeNumeric(o);
  if (o.compression) return MakeMixedCompressed(o);
  if (o.wide) SetUpWide(o.wide, o.sparse);
  return MakeMixed(o.out, o.rows);
}

int MakeNumeric(const BigOptions& o) {
  auto t0 = std::chrono::steady_clock::now();
  OutputFile f;
  if (!f.Open(o.out, OutputFile::Mode::kWhole)) return WriteFailed(f);
  // The data pages first, from the first data page on, past the extents of PFS pages;
  // the head, which needs their count, goes in front of them at the end.
  uint64_t dataPages = 0;
  uint64_t pageId = kDataFirstPage;
  std::vector<uint32_t> allocated;
  for (uint64_t from = 0; from < o.rows; ++dataPages, ++pageId) {
    pageId = PastPfsPages(pageId, 1);
    if (pageId >= 511232) {
      std::fprintf(stderr, "too many rows for one IAM page\n");
      return 1;
    }
    uint64_t n = std::max<uint64_t>(1, NumericPageRows(from, o.rows, o.compression));
    PageBuilder page(uint32_t(pageId), 1);
    page.TypeWord(0x0101).ObjectId(kDataUnit).IndexId(256);
    allocated.push_back(uint32_t(pageId));
    if (o.compression) {
      fixture::EncodedPage ep = EncodeRows(from, from + n, o.compression, NumericAnchored(), NumericCells);
      page.FlagByte(ep.flagByte).Preamble(ep.info);
      for (const auto& r : ep.records) page.AddRecord(r);
    } else {
      for (uint64_t r = from; r < from + n; ++r) page.AddRecord(NumericPlainRow(r));
    }
    std::string b = Sealed(page.Build());
    f.Seek(uint64_t(pageId) * 8192);
    f.Write(b);
    from += n;
  }
  const uint64_t totalPages = (pageId + 7) / 8 * 8;
  std::string zero(8192, '\0');
  for (uint64_t p = pageId; p < totalPages; ++p) f.Write(zero);
  std::vector<uint32_t> extents;
  for (uint32_t p : allocated)
    if (extents.empty() || extents.back() != p / 8) extents.push_back(p / 8);
  f.Seek(0);
  if (!WriteHead(f, kNumericCols, kNumericCount, o.compression, extents, int64_t(dataPages + 1), {}, o.rows)) return 1;
  WritePfsPages(f, totalPages, allocated, false);
  if (!f.Close()) return WriteFailed(f);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fprintf(stderr, "%llu rows on %llu data pages, %.1f MiB, %.2f s\n", (unsigned long long)o.rows,
               (unsigned long long)dataPages, double(totalPages) * 8192 / 1048576.0, s);
  return 0;
}

int MakeMixed(const std::string& out, uint64_t rows) {
  auto t0 = std::chrono::steady_clock::now();
  // Opened before the layout, which takes seconds for millions of rows: a path that cannot
  // be written fails at once, and an interrupt meanwhile finds its .part to remove.
  OutputFile f;
  if (!f.Open(out, OutputFile::Mode::kWhole)) return WriteFailed(f);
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
  // The groups in order, each moved past an extent that holds a PFS page.
  std::vector<uint32_t> groupStart;
  uint64_t next = kDataFirstPage;
  for (uint64_t g = 0; g < groups; ++g) {
    next = PastPfsPages(next, kGroupPages);
    groupStart.push_back(uint32_t(next));
    next += kGroupPages;
  }
  const uint64_t totalPages = next;
  if (totalPages > 511232) {
    std::fprintf(stderr, "too many rows for one IAM page\n");
    return 1;
  }

  std::vector<uint32_t> extents;
  for (uint64_t g = 0; g < groups; ++g)
    for (uint32_t e = 0; e < kGroupDataPages / 8; ++e) extents.push_back(groupStart[g] / 8 + e);
  const Col* cols = gWide.count ? gWide.cols.data() : kCols;
  const size_t colCount = gWide.count ? gWide.cols.size() : kColCount;
  std::vector<uint32_t> lobExtents;
  for (uint64_t g = 0; g < groups; ++g) lobExtents.push_back((groupStart[g] + kGroupDataPages) / 8);
  if (!WriteHead(f, cols, colCount, 0, extents, int64_t(dataPages + 1), lobExtents, rows)) return 1;

  uint64_t i = 0;
  uint64_t written = kDataFirstPage;
  std::vector<uint32_t> allocated;  // data and text pages, for the PFS pages
  std::string zero(8192, '\0');
  for (uint64_t g = 0; g < groups; ++g) {
    const uint32_t groupFirst = groupStart[g];
    for (; written < groupFirst; ++written) f.Write(zero);
    const uint32_t lobFirst = groupFirst + kGroupDataPages;
    uint32_t lobUsed = 0;
    std::vector<uint64_t> lobRows;
    for (uint32_t k = 0; k < kGroupDataPages; ++k) {
      uint64_t p = g * kGroupDataPages + k;
      if (p >= dataPages) {
        f.Write(zero);
        continue;
      }
      allocated.push_back(groupFirst + k);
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
      std::string b = Sealed(page.Build());
      f.Write(b);
    }
    WriteLobPages(f, lobFirst, 8, lobRows);
    for (uint32_t k = 0; k < 8; ++k) allocated.push_back(lobFirst + k);
    written = groupFirst + kGroupPages;
  }
  WritePfsPages(f, totalPages, allocated, true);
  if (!f.Close()) return WriteFailed(f);
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fprintf(stderr, "%llu rows on %llu data pages, %.1f MiB, %.2f s\n", (unsigned long long)rows,
               (unsigned long long)dataPages, double(totalPages) * 8192 / 1048576.0, s);
  return 0;
}

// The mixed table compressed. Row i holds a large value when i % kLargeEvery is 0, as
// in the plain table (whose groups never hold more such rows than their text pages
// take). The large values go to text pages in order, kLobRecordsPerPage to a page;
// after each group of 16 data pages come the whole extents of text pages filled so far.
int MakeMixedCompressed(const BigOptions& o) {
  auto t0 = std::chrono::steady_clock::now();
  OutputFile f;  // before the layout, as in MakeMixed
  if (!f.Open(o.out, OutputFile::Mode::kWhole)) return WriteFailed(f);
  const std::vector<bool> anchored(kColCount, true);
  const fixture::LobPtr sizing{0, 1, 0};  // a pointer takes the same bytes wherever it points
  const CellsOf sized = [&](uint64_t i) { return MixedCells(i, i % kLargeEvery ? nullptr : &sizing); };
  std::vector<uint64_t> pageStarts;
  for (uint64_t from = 0; from < o.rows;) {
    pageStarts.push_back(from);
    from += std::max<uint64_t>(1, CompressedPageRows(from, o.rows, o.compression, anchored, sized));
  }
  pageStarts.push_back(o.rows);
  const uint64_t dataPages = pageStarts.size() - 1;
  const uint64_t groups = (dataPages + kGroupDataPages - 1) / kGroupDataPages;
  auto largeBefore = [](uint64_t row) { return (row + kLargeEvery - 1) / kLargeEvery; };
  const uint64_t lobPages = (largeBefore(o.rows) + kLobRecordsPerPage - 1) / kLobRecordsPerPage;
  // Where each group starts and where each extent of text pages lies.
  std::vector<uint32_t> groupFirst, lobExtentFirst;
  uint64_t next = kDataFirstPage;
  for (uint64_t g = 0; g < groups; ++g) {
    next = PastPfsPages(next, kGroupDataPages);
    groupFirst.push_back(uint32_t(next));
    next += kGroupDataPages;
    uint64_t endRow = pageStarts[std::min<uint64_t>((g + 1) * kGroupDataPages, dataPages)];
    uint64_t filled = g + 1 == groups ? lobPages : largeBefore(endRow) / kLobRecordsPerPage;
    while (lobExtentFirst.size() * 8 < filled) {
      next = PastPfsPages(next, 8);
      lobExtentFirst.push_back(uint32_t(next));
      next += 8;
    }
  }
  const uint64_t totalPages = next;
  if (totalPages > 511232) {
    std::fprintf(stderr, "too many rows for one IAM page\n");
    return 1;
  }
  std::vector<uint32_t> extents;
  for (uint32_t first : groupFirst)
    for (uint32_t e = 0; e < kGroupDataPages / 8; ++e) extents.push_back(first / 8 + e);
  std::vector<uint32_t> lobExtents;
  for (uint32_t first : lobExtentFirst) lobExtents.push_back(first / 8);
  if (!WriteHead(f, kCols, kColCount, o.compression, extents, int64_t(dataPages + 1), lobExtents, o.rows))
    return 1;
  const CellsOf placed = [&](uint64_t i) {
    if (i % kLargeEvery) return MixedCells(i, nullptr);
    uint64_t k = i / kLargeEvery, page = k / kLobRecordsPerPage;
    fixture::LobPtr ptr{uint32_t(lobExtentFirst[page / 8] + page % 8), 1, uint16_t(k % kLobRecordsPerPage)};
    return MixedCells(i, &ptr);
  };
  std::string zero(8192, '\0');
  size_t written = 0;  // extents of text pages written
  std::vector<uint32_t> allocated;  // data and text pages, for the PFS pages
  for (uint64_t g = 0; g < groups; ++g) {
    f.Seek(uint64_t(groupFirst[g]) * 8192);
    for (uint64_t p = g * kGroupDataPages; p < (g + 1) * kGroupDataPages; ++p) {
      if (p >= dataPages) {
        f.Write(zero);
        continue;
      }
      allocated.push_back(uint32_t(groupFirst[g] + p % kGroupDataPages));
      PageBuilder page(uint32_t(groupFirst[g] + p % kGroupDataPages), 1);
      page.TypeWord(0x0101).ObjectId(kDataUnit).IndexId(256);
      fixture::EncodedPage ep = EncodeRows(pageStarts[p], pageStarts[p + 1], o.compression, anchored, placed);
      page.FlagByte(ep.flagByte).Preamble(ep.info);
      for (const auto& r : ep.records) page.AddRecord(r);
      std::string b = Sealed(page.Build());
      f.Write(b);
    }
    for (; written < lobExtentFirst.size() && (g + 1 == groups || lobExtentFirst[written] < groupFirst[g + 1]);
         ++written) {
      std::vector<uint64_t> lobRows;
      uint64_t firstLarge = written * 8 * kLobRecordsPerPage;
      for (uint64_t k = firstLarge; k < firstLarge + 8 * kLobRecordsPerPage && k < largeBefore(o.rows); ++k)
        lobRows.push_back(k * kLargeEvery);
      f.Seek(uint64_t(lobExtentFirst[written]) * 8192);
      WriteLobPages(f, lobExtentFirst[written], 8, lobRows);
      for (uint32_t k = 0; k < 8; ++k) allocated.push_back(lobExtentFirst[written] + k);
    }
  }
  WritePfsPages(f, totalPages, allocated, !lobExtents.empty());
  if (!f.Close()) return WriteFailed(f);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fprintf(stderr, "%llu rows on %llu data pages, %.1f MiB, %.2f s\n", (unsigned long long)o.rows,
               (unsigned long long)dataPages, double(totalPages) * 8192 / 1048576.0, secs);
  return 0;
}

}  // namespace

MQ_BENCH_COMMAND("make-big",
                 "OUT --rows N [--columns mixed|numeric] [--compression none|row|page] [--wide K [--sparse]]\n"
                 "[--page-verify checksum|none]",
                 "writes a synthetic 2008 database of one table, dbo.BigTable, of N rows, to OUT, its pages\n"
                 "with their checksums unless --page-verify none\n"
                 "(--wide K, at most 200, needs the mixed table without compression)",
                 MakeBig);

}  // namespace mq::bench
