// Runs the IAM page decoder's fuzz entry over built IAM pages and seeded mutations of
// them: no crash, no sanitizer report.
#define MQ_FUZZ_NO_ENTRY
#include "engine/page/iam_page_fuzz.cpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/support/fuzz_mutation.h"

namespace mq {
namespace {

std::string SeedPage() {
  fixture::PageBuilder b(40);
  b.TypeWord(0x0A01);
  b.AddRecord(fixture::IamHeader(0x12345, 1, {{20, 1, 0}, {21, 2, 0}}));
  b.AddRecord(fixture::IamBitmap({0, 7, 8, 1000, 63903}));
  return b.Build();
}

void FuzzOne(const std::string& s) { FuzzIamPage(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(IamPageFuzzTest, SeededMutations) {
  const std::string seed = SeedPage();
  FuzzOne(seed);
  std::mt19937 rng(20261213);
  for (int iter = 0; iter < 2000; ++iter) {
    std::string s = seed;
    // The hot bytes: the page header, both records' headers and the slot array's end.
    fixture::MutateFuzzInput(s, rng, 96, 300);
    if (rng() % 3 == 0 && s.size() == kPageSize) s[kPageSize - 2 - rng() % 4] = char(rng());
    FuzzOne(s);
  }
}

}  // namespace
}  // namespace mq
