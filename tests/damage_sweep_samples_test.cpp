// The damage sweep over each sample (tests/support/damage_sweep.h): every page zeroed,
// its owner byte and its type byte changed; every data page's type set to 2 and its slot
// count to 0 and to 4000; the file cut at every page boundary; each IAM page zeroed with
// a data page of its unit marked free, or with another unit's data page given its object
// id; each field of the object, storage and column rows of the user tables zeroed, set to
// all ones and flipped, on the first and the last row that has it (`mdfbench damage-sweep` runs every
// row); and a few hundred random damages from a fixed seed. Each copy is saved as
// `mdfbench save --record` saves a file, and no copy may crash or hang, lose rows or
// columns of a table without a line naming it and an incomplete save, save a row, a
// column or a name the file does not hold beyond its damaged records, or write an empty
// name or a column without a type.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/fixture/fixture_builder.h"
#include "tests/support/damage_sweep.h"

namespace mq::fixture {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under the sanitizers a save is about ten times slower: every fourth copy of the kinds
// that walk the pages, each field on its first row only, and fewer random ones.
constexpr size_t kPageStride = 4;
constexpr bool kLastRowToo = false;
constexpr int kRandomCopies = 60;
constexpr double kHangSeconds = 600;
#else
constexpr size_t kPageStride = 1;
constexpr bool kLastRowToo = true;
constexpr int kRandomCopies = 300;
constexpr double kHangSeconds = 120;
#endif
constexpr uint64_t kSeed = 37;
// The worker processes of a case: ctest counts them against its -j (tests/test_costs.cmake),
// so that the suite, which runs many cases at once, does not load the machine beyond its
// processors and each case's time limit holds. Much of a case is the undamaged sample's
// own read and save, before the workers start.
constexpr int kProcesses = 2;

// Violations the sweep still finds, each with why: a sample ("" for all), a kind ("" for
// all), a part of the damaged field's text, and what the copy violates.
enum class Breach { kSilentLoss, kForeignRows, kUnreportedAltered, kAlteredUnderChecksum, kEmptyName };
struct KnownViolation {
  const char* sample;
  const char* kind;
  const char* field;  // a part of the damaged field's text ("column row: type"), "" for any
  Breach breach;
  const char* why;
};
// Being mended now; each entry goes when its mend lands. None is known today.
const std::vector<KnownViolation> kKnown = {};

// The entry of kKnown that covers the breach, or nullptr.
const KnownViolation* Known(const std::string& sample, const Damage& d, Breach breach) {
  for (const KnownViolation& k : kKnown)
    if ((!*k.sample || sample == k.sample) && (!*k.kind || d.kind == k.kind) &&
        d.field.find(k.field) != std::string::npos && k.breach == breach)
      return &k;
  return nullptr;
}

// The kinds that walk every page cost the most; each runs as two cases, every other
// page each ("zero-page half 1", "zero-page half 2"), so that a case stays well inside its
// time limit under the sanitizers on a busy machine.
const std::vector<std::string>& CaseKinds() {
  static const std::vector<std::string> kinds = [] {
    std::vector<std::string> out;
    for (const std::string& k : DamageKinds()) {
      if (k == "zero-page" || k == "owner-byte" || k == "type-byte") {
        out.push_back(k + " half 1");
        out.push_back(k + " half 2");
      } else {
        out.push_back(k);
      }
    }
    return out;
  }();
  return kinds;
}

// A case's kind and its half (0 when the kind runs whole).
std::pair<std::string, size_t> KindAndHalf(const std::string& caseKind) {
  const size_t at = caseKind.find(" half ");
  if (at == std::string::npos) return {caseKind, 0};
  return {caseKind.substr(0, at), size_t(std::stoul(caseKind.substr(at + 6)))};
}

// One case a sample and a damage kind, so that ctest spreads the sweep over the machine's
// processors and each case's time limit holds on a busy or a small machine alike.
class DamageSweepSamplesTest : public ::testing::TestWithParam<std::tuple<const char*, std::string>> {};

TEST_P(DamageSweepSamplesTest, NoCopyLosesRowsSilentlyOrSavesRowsTheFileDoesNotHold) {
  const auto& [file, caseKind] = GetParam();
  const auto [kind, half] = KindAndHalf(caseKind);
  MQ_REQUIRE_SAMPLES(file);
  TempDir data;
  const SweepSample sample(SamplePath(file), data.path());
  ASSERT_TRUE(sample.ok()) << "the undamaged sample is read and saved";
  ASSERT_TRUE(sample.save().succeeded) << "the undamaged sample saves in success";

  std::vector<Damage> all = sample.Copies({kind}, kSeed, kRandomCopies), copies;
  std::map<std::string, size_t> seen, rowsOfField;
  for (const Damage& d : all)
    if (!d.field.empty()) ++rowsOfField[d.kind + d.field];
  for (Damage& d : all) {
    const size_t n = seen[d.kind + d.field]++;
    const bool firstOrLast = n == 0 || (kLastRowToo && n + 1 == rowsOfField[d.kind + d.field]);
    const bool inHalf = half == 0 || (n / kPageStride) % 2 == half - 1;
    if (d.kind == "random" || (d.field.empty() ? n % kPageStride == 0 && inHalf : firstOrLast))
      copies.push_back(std::move(d));
  }

  SweepFigures figures;
  int expected = 0;
  std::map<std::string, int> byWhy;  // the known entries that served, so that stale ones show
  const auto t0 = std::chrono::steady_clock::now();
  RunSweep(sample, copies, kProcesses, kHangSeconds, [&](const Damage& d, const CopyVerdict& v, double seconds) {
    figures.Add(v, seconds);
    if (!v.Violates()) return;
    std::vector<const KnownViolation*> why;
    bool known = v.failure.empty();
    for (const auto& [list, breach] : {std::pair{&v.silentLosses, Breach::kSilentLoss},
                                       {&v.foreignRows, Breach::kForeignRows},
                                       {&v.unreportedAltered, Breach::kUnreportedAltered},
                                       {&v.alteredUnderChecksum, Breach::kAlteredUnderChecksum},
                                       {&v.emptyNames, Breach::kEmptyName}}) {
      if (list->empty()) continue;
      why.push_back(Known(sample.name(), d, breach));
      known = known && why.back();
    }
    if (known) {
      ++expected;
      for (const KnownViolation* k : why) ++byWhy[k->why];
      return;
    }
    ADD_FAILURE() << sample.name() << " | " << DamageText(d) << " | " << (v.succeeded ? "success" : "incomplete")
                  << " | " << v.Text() << "\nreplay: mdfbench damage-apply " << sample.path() << " \""
                  << EditsText(d.edits) << "\" COPY.mdf && mdfbench save COPY.mdf --record DIR";
  });
  figures.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%s, %s: %s; %d violation(s) still expected\n", sample.name().c_str(), caseKind.c_str(),
              figures.Text().c_str(), expected);
  for (const auto& [why, n] : byWhy) std::printf("  expected: %s (%d)\n", why.c_str(), n);
  EXPECT_EQ(figures.copies, int64_t(copies.size()));
}

std::string SampleAndKindName(const ::testing::TestParamInfo<DamageSweepSamplesTest::ParamType>& p) {
  return SampleTestName(std::get<0>(p.param) + ("_" + std::get<1>(p.param)));
}

INSTANTIATE_TEST_SUITE_P(Samples, DamageSweepSamplesTest,
                         ::testing::Combine(::testing::ValuesIn(kSampleFiles), ::testing::ValuesIn(CaseKinds())),
                         SampleAndKindName);

// The older images of the tables' data pages, a kind the sweep makes only when named.
INSTANTIATE_TEST_SUITE_P(DataImages, DamageSweepSamplesTest,
                         ::testing::Combine(::testing::ValuesIn(kSampleFiles), ::testing::Values("data-image")),
                         SampleAndKindName);

}  // namespace
}  // namespace mq::fixture
