// Seeded mutations of a fuzz entry's seed input, for the tests that run an entry over
// its corpus without libFuzzer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>

namespace mq::fixture {

// Applies 1-12 edits (a bit flip, a random byte, 0xFF or 0x80, a cut) to s, three in
// four of them within its first hotBytes (the column list, the page header and the
// first records); s is never cut below minSize.
inline void MutateFuzzInput(std::string& s, std::mt19937& rng, size_t minSize, size_t hotBytes) {
  const int edits = 1 + int(rng() % 12);
  for (int e = 0; e < edits && s.size() > minSize; ++e) {
    size_t at = rng() % 4 ? rng() % std::min(s.size(), hotBytes) : rng() % s.size();
    switch (rng() % 4) {
      case 0: s[at] = char(s[at] ^ (1 << (rng() % 8))); break;
      case 1: s[at] = char(rng()); break;
      case 2: s[at] = char(rng() % 2 ? 0xFF : 0x80); break;
      case 3: s.resize(std::max(minSize, at)); break;
    }
  }
}

}  // namespace mq::fixture
