// Runs the sparse decoder's fuzz entry over a seed corpus of sparse rows and over
// seeded mutations of it: no crash, no sanitizer report, no hang.
#define MQ_FUZZ_NO_ENTRY
#include "rows/sparse/sparse_decoder_fuzz.cpp"

#include <gtest/gtest.h>

#include <random>

#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sparse_rows.h"
#include "tests/support/fuzz_mutation.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::SparseRow;
using fixture::SparseVectorBytes;

// Flags byte, then ten columns: int, varchar, nvarchar, sparse int, sparse varchar,
// sparse datetime, sparse decimal, sparse varbinary, sparse bit, column set.
std::string SeedHeader(uint8_t flags) {
  Bytes h;
  h.U8(flags);
  const uint8_t cols[10][3] = {{9, 1, 0x00},  {23, 2, 0x1F},   {27, 3, 0x3F},      {0x49, 4, 0x03}, {0x57, 5, 0x1F},
                               {0x4E, 6, 0x07}, {0x53, 7, 0x08}, {0x56, 8, 0x1F}, {0x51, 9, 0x00}, {0x5E, 0xEA, 0}};
  for (const auto& c : cols) h.U8(c[0]).U8(c[1]).U8(c[2]);
  return h.str();
}

std::string SeedPage() {
  fixture::PageBuilder pb(1);
  for (int i = 0; i < 12; ++i) {
    SparseRow r;
    r.statusA = i % 4 == 0 ? 0x20 : i % 4 == 1 ? 0x00 : i % 4 == 2 ? 0x32 : 0x30;
    r.fixed = Bytes().U32(uint32_t(i)).Zeros(12).str();
    r.columnCount = 10;
    if (r.statusA != 0x20) r.variable = {"abc", Bytes().U16('x').U16('y').str()};
    r.vector = SparseVectorBytes({{4, Bytes().U32(uint32_t(i * 7)).str()},
                                  {5, std::string(size_t(i), 'v')},
                                  {6, Bytes().U32(300).U32(40000).str()},
                                  {8, "\x01\x02\x03", i % 3 == 0},
                                  {9, "\x01"}});
    if (r.statusA == 0x32) r.backPointer = fixture::BackPointerBytes(5, 1, uint16_t(i));
    pb.AddRecord(r.Build());
  }
  return pb.Build();
}

TEST(SparseFuzzTest, SeedCorpusAndMutations) {
  std::vector<std::string> corpus = {SeedHeader(0) + SeedPage(), SeedHeader(0x30) + SeedPage(),
                                     SeedHeader(0x20) + SeedPage()};
  for (const auto& s : corpus) FuzzSparseRowDecoder(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  std::mt19937 rng(15);
  for (int i = 0; i < 3000; ++i) {
    std::string s = corpus[rng() % corpus.size()];
    fixture::MutateFuzzInput(s, rng, 40, 31 + 96 + 700);
    FuzzSparseRowDecoder(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  }
}

}  // namespace
}  // namespace mq
