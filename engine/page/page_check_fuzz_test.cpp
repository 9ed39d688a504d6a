// Runs the page check's fuzz entry over built pages (plain, with their checksum, with torn
// bits) and seeded mutations of them anywhere in the page: no trap, no sanitizer report.
#define MQ_FUZZ_NO_ENTRY
#include "engine/page/page_check_fuzz.cpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/fuzz_mutation.h"

namespace mq {
namespace {

void FuzzOne(const std::string& s) { FuzzPageCheck(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

TEST(PageCheckFuzzTest, SeededMutations) {
  fixture::PageBuilder b(42, 1);
  b.TypeWord(0x0101).ObjectId(7);
  for (int i = 0; i < 30; ++i) b.AddRecord(std::string(200, char('a' + i % 26)) + char(i * 7 + 3));
  const std::string plain = b.Build();
  std::mt19937 rng(20261214);
  for (const std::string& seed : {plain, fixture::WithPageChecksum(plain), fixture::WithTornBits(plain, 1),
                                  fixture::WithTornBits(plain, 2)}) {
    FuzzOne(seed);
    for (int iter = 0; iter < 1000; ++iter) {
      std::string s = seed;
      // The header (version, flags, the checksum word) in one edit of two, anywhere else
      // (the sectors' last bytes among them) in the other.
      fixture::MutateFuzzInput(s, rng, kPageSize / 2, rng() % 2 ? 96 : kPageSize);
      FuzzOne(s);
    }
  }
}

}  // namespace
}  // namespace mq
