// Runs the row decoder's fuzz entry over a seed corpus and a few thousand seeded
// mutations of it: no crash, no sanitizer report, no hang.
#define MQ_FUZZ_NO_ENTRY
#include "rows/row_decoder_fuzz.cpp"

#include <gtest/gtest.h>

#include <random>

#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/support/tsql_insert_parser.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::FixedVarRow;
using fixture::PageBuilder;

// Column header: int at 4, varchar index 1, text index 2, decimal at 8, nvarchar(max) index 3.
std::string SeedHeader(uint8_t flags) {
  Bytes h;
  h.U8(flags);
  auto col = [&](uint8_t typeIndex, uint8_t leaf, uint8_t len, uint8_t f) { h.U8(typeIndex).U8(leaf).U8(len).U8(f); };
  col(9, 4, 1, 0);     // int
  col(23, 1, 10, 4);   // varchar
  col(1, 2, 4, 0);     // text
  col(18, 8, 2, 0x12); // decimal
  col(27, 3, 255, 1);  // nvarchar(max)
  col(24, 12, 2, 0);   // binary
  col(14, 20, 2, 0);   // float
  col(15, 4, 1, 0);    // sql_variant? (index 15 = 98)
  return h.str();
}

std::string SeedPages() {
  PageBuilder p(1);
  for (int i = 0; i < 20; ++i) {
    FixedVarRow r;
    r.fixed = Bytes().U32(uint32_t(i)).Raw(std::string("\x01\x10\x27\0\0", 5)).Zeros(3).U64(0x4059000000000000ull).str();
    r.columnCount = 8;
    r.nulls = {false, i % 3 == 0, false, false, i % 2 == 0};
    r.variable = {"value " + std::to_string(i), fixture::TextPointerValue(2, 1, 0),
                  fixture::Utf16Le("unicode")};
    r.variableComplex = {false, true, false};
    p.AddRecord(r.Build());
  }
  PageBuilder lob = fixture::TextPage(2);
  lob.AddRecord(fixture::LobLargeRoot({{2, 1, 1, 6}, {2, 1, 2, 5}, {2, 1, 0, 0}}));
  lob.AddRecord(fixture::LobData("large "));
  lob.AddRecord(fixture::LobData("value"));
  return p.Build() + lob.Build();
}

std::vector<std::string> Corpus() {
  std::vector<std::string> seeds;
  for (uint8_t flags : {0, 1, 3, 7, 11}) seeds.push_back(SeedHeader(flags) + SeedPages());
  // Data pages of a real database, when the samples are there.
  std::string nw = fixture::ReadWholeFile(fixture::SamplePath("northwnd.mdf"));
  for (size_t pid = 16, taken = 0; nw.size() >= (pid + 1) * 8192 && taken < 12; ++pid) {
    if (nw[pid * 8192 + 1] != 1) continue;  // data pages only
    seeds.push_back(SeedHeader(uint8_t(3 + taken % 2 * 8)) + nw.substr(pid * 8192, 8192));
    ++taken;
  }
  return seeds;
}

void FuzzOne(const std::string& s) { FuzzPlainRowDecoder(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(RowDecoderFuzzTest, SeedCorpus) {
  for (const auto& s : Corpus()) FuzzOne(s);
}

TEST(RowDecoderFuzzTest, SeededMutations) {
  std::vector<std::string> corpus = Corpus();
  std::mt19937 rng(20241212);
  for (int iter = 0; iter < 3000; ++iter) {
    std::string s = corpus[rng() % corpus.size()];
    int edits = 1 + int(rng() % 16);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % s.size();
      switch (rng() % 6) {
        case 0: s[at] = char(s[at] ^ (1 << (rng() % 8))); break;              // bit flip
        case 1: s[at] = char(rng()); break;                                   // random byte
        case 2: s[at] = char(0xFF); break;
        case 3: if (at + 2 <= s.size()) { s[at] = char(rng()); s[at + 1] = char(rng() % 0x20); } break;  // an offset
        case 4: s.resize(std::max<size_t>(36, at)); break;                    // cut short
        case 5: if (s.size() > 40) { size_t from = 33 + rng() % (s.size() - 33); size_t n = std::min<size_t>(rng() % 64, s.size() - std::max(from, at)); s.replace(at, n, s.substr(from, n)); } break;
      }
      if (s.size() <= 36) break;
    }
    FuzzOne(s);
  }
}

}  // namespace
}  // namespace mq
