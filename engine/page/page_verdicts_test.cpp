// The verdicts kept for an opened database's pages: one a page of a file, never another
// file's page of the same number.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "engine/page/page_verdicts.h"
#include "tests/fixture/fixture_builder.h"

namespace mq {
namespace {

std::array<uint8_t, kPageSize> Bytes(const std::string& page) {
  std::array<uint8_t, kPageSize> bytes{};
  std::memcpy(bytes.data(), page.data(), kPageSize);
  return bytes;
}

TEST(PageVerdictsTest, EachFilesPageKeepsItsOwnVerdict) {
  fixture::PageBuilder b(9, 1);
  b.TypeWord(0x0101).ObjectId(7);
  b.AddRecord(std::string(100, 'x'));
  const auto sealed = Bytes(fixture::WithPageChecksum(b.Build()));
  auto altered = sealed;
  altered[5000] ^= 0x10;

  PageVerdicts verdicts;
  EXPECT_EQ(verdicts.Of(1, 9, sealed), PageCheck::kPasses);
  // Page 9 of a secondary file is another page: its own bytes decide.
  EXPECT_EQ(verdicts.Of(3, 9, altered), PageCheck::kFailsChecksum);
  // A later read takes the verdict kept for its own file's page.
  EXPECT_EQ(verdicts.Of(1, 9, altered), PageCheck::kPasses);
  EXPECT_EQ(verdicts.Of(3, 9, sealed), PageCheck::kFailsChecksum);
  // Pages of one block are kept apart too.
  EXPECT_EQ(verdicts.Of(3, 10, sealed), PageCheck::kPasses);
  verdicts.Forget();
  EXPECT_EQ(verdicts.Of(3, 9, sealed), PageCheck::kPasses);
}

}  // namespace
}  // namespace mq
