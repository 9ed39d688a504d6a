// The damage sweep over each sample (tests/support/damage_sweep.h): every page zeroed,
// its owner byte and its type byte changed; every data page's type set to 2 and its slot
// count to 0 and to 4000; the file cut at every page boundary; each IAM page zeroed with
// a data page of its unit marked free, or with another unit's data page given its object
// id; and a few hundred random damages from a fixed seed. Each copy is saved as
// `mdfbench save --record` saves a file, and no copy may crash or hang, lose rows of a
// table without a line naming it and an incomplete save, or save a row the file does not
// hold beyond its damaged records.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/damage_sweep.h"

namespace mq::fixture {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers a save is about ten times slower: every fourth copy of the kinds
// that walk the pages, and fewer random ones.
constexpr size_t kPageStride = 4;
constexpr int kRandomCopies = 60;
constexpr double kHangSeconds = 600;
#else
constexpr size_t kPageStride = 1;
constexpr int kRandomCopies = 300;
constexpr double kHangSeconds = 120;
#endif
constexpr uint64_t kSeed = 37;

// Violations no reading of the file can avoid: a sample ("" for all), a kind, what the
// copy violates, and why.
enum class Breach { kSilentLoss, kForeignRows, kUnreportedAltered };
struct KnownViolation {
  const char* sample;
  const char* kind;
  Breach breach;
  const char* why;
};
const KnownViolation kKnown[] = {
    // Bits flipped in a table's name leave a name as good as any other: its rows are
    // saved under it, and nothing in the file tells the name was another.
    {"northwnd-2008r2-from2000.mdf", "random", Breach::kSilentLoss, "a table's name altered in place"},
};

bool Known(const std::string& sample, const Damage& d, Breach breach) {
  for (const KnownViolation& k : kKnown)
    if ((!*k.sample || sample == k.sample) && d.kind == k.kind && k.breach == breach) return true;
  return false;
}

class DamageSweepSamplesTest : public ::testing::TestWithParam<const char*> {};

TEST_P(DamageSweepSamplesTest, NoCopyLosesRowsSilentlyOrSavesRowsTheFileDoesNotHold) {
  MQ_REQUIRE_SAMPLES(GetParam());
  TempDir data;
  const SweepSample sample(SamplePath(GetParam()), data.path());
  ASSERT_TRUE(sample.ok()) << "the undamaged sample is read and saved";
  ASSERT_TRUE(sample.save().succeeded) << "the undamaged sample saves in success";

  std::vector<Damage> copies;
  std::map<std::string, size_t> seen;
  for (Damage& d : sample.Copies(DamageKinds(), kSeed, kRandomCopies))
    if (d.kind == "random" || seen[d.kind]++ % kPageStride == 0) copies.push_back(std::move(d));

  SweepFigures figures;
  int expected = 0;
  const auto t0 = std::chrono::steady_clock::now();
  const int processes = int(std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u));
  RunSweep(sample, copies, processes, kHangSeconds, [&](const Damage& d, const CopyVerdict& v, double seconds) {
    figures.Add(v, seconds);
    if (!v.Violates()) return;
    const bool known = v.failure.empty() && (v.silentLosses.empty() || Known(sample.name(), d, Breach::kSilentLoss)) &&
                       (v.foreignRows.empty() || Known(sample.name(), d, Breach::kForeignRows)) &&
                       (v.unreportedAltered.empty() || Known(sample.name(), d, Breach::kUnreportedAltered));
    if (known) {
      ++expected;
      return;
    }
    ADD_FAILURE() << sample.name() << " | " << DamageText(d) << " | " << (v.succeeded ? "success" : "incomplete")
                  << " | " << v.Text() << "\nreplay: mdfbench damage-apply " << sample.path() << " \""
                  << EditsText(d.edits) << "\" COPY.mdf && mdfbench save COPY.mdf --record DIR";
  });
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%s: %s; %d violation(s) still expected\n", sample.name().c_str(), figures.Text().c_str(), expected);
  EXPECT_EQ(figures.copies, int64_t(copies.size()));
}

INSTANTIATE_TEST_SUITE_P(Samples, DamageSweepSamplesTest, ::testing::ValuesIn(kSampleFiles),
                         [](const ::testing::TestParamInfo<const char*>& p) { return SampleTestName(p.param); });

}  // namespace
}  // namespace mq::fixture
