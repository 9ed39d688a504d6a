// The pages' own checks over the sample data files, as the server wrote them: every page
// of header version 1 that carries a checksum validates, and every one under torn-page
// detection has its sectors' torn bits in agreement, so an undamaged file names none.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "engine/page/page.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/tsql_insert_parser.h"

namespace mq::fixture {
namespace {

TEST(PageChecksSamplesTest, EveryCheckedPageOfTheSamplesPasses) {
  struct Case {
    const char* file;
    size_t checksummed, tornBits;  // pages whose check passes, by kind
  } cases[] = {
      {"northwnd.mdf", 376, 0},
      {"pubs.mdf", 224, 0},
      {"northwnd-2000.mdf", 0, 252},
      {"northwnd-2008r2-from2000.mdf", 0, 411},
      {"bltoolkit-2005.mdf", 170, 0},
      {"halloween-2012.mdf", 324, 0},
  };
  for (const Case& c : cases) {
    const std::string path = SamplePath(c.file);
    if (path.empty()) MQ_SAMPLE_MISSING(c.file);
    const std::string bytes = ReadWholeFile(path);
    ASSERT_EQ(bytes.size() % kPageSize, 0u) << c.file;
    size_t checksummed = 0, tornBits = 0;
    for (size_t p = 0; p < bytes.size() / kPageSize; ++p) {
      std::array<uint8_t, kPageSize> page;
      std::memcpy(page.data(), bytes.data() + p * kPageSize, kPageSize);
      const PageCheck check = CheckPageBytes(page);
      EXPECT_FALSE(CheckFails(check)) << c.file << ": " << PageCheckText(1, uint32_t(p), check);
      if (check != PageCheck::kPasses) continue;
      ++(page[5] & 0x02 ? checksummed : tornBits);
    }
    EXPECT_EQ(checksummed, c.checksummed) << c.file;
    EXPECT_EQ(tornBits, c.tornBits) << c.file;
  }
}

}  // namespace
}  // namespace mq::fixture
