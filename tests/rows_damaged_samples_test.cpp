// Damaged copies of a sample database, made in memory from a seed: bit flips, zeroed
// pages and a cut tail. No variant may crash or hang, and every table none of whose
// pages (nor the catalog's, nor the large-value pages it uses) was touched still
// yields all its rows, equal to the undamaged file's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "rows/table_row_reader.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/decoded_rows.h"

namespace mq::fixture {
namespace {

using TableRows = std::map<std::string, std::vector<RowTexts>>;

TableRows ListAll(OpenedSample& s) {
  TableRows out;
  for (auto& t : s.engine->catalog().m_listTables) {
    s.rep.rows.clear();
    fixture::ReadRows(*s.engine, *t, RowReadMode::kList);
    out[t->m_strTableName] = s.rep.rows;
  }
  return out;
}

// The owner of a page: object id (offset 24) and index id (offset 6) of its header,
// which together name the allocation unit.
uint64_t OwnerOf(const std::string& file, size_t page) {
  uint64_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(file[page * 8192 + 24 + i]);
  uint64_t index = uint8_t(file[page * 8192 + 6]) | (uint64_t(uint8_t(file[page * 8192 + 7])) << 8);
  return v | (index << 32);
}

// The variants: made in order from one seed, so that each is the same whichever case
// runs it. Each case takes a run of them, so that its time limit holds under the
// sanitizers on a busy machine.
constexpr int kVariants = 200;
constexpr int kVariantsPerCase = 20;

// One variant's damage: bits flipped, pages zeroed or the file cut, and the pages touched.
struct VariantDamage {
  std::vector<std::pair<size_t, uint8_t>> flips;  // a byte's offset and the bit flipped there
  std::vector<size_t> zeroed;                     // pages
  size_t cutAt = SIZE_MAX;                        // the bytes the file keeps
  std::set<size_t> touched;
};

std::vector<VariantDamage> SeededVariants(size_t bytes, const std::vector<size_t>& userPages) {
  const size_t pages = bytes / 8192;
  std::mt19937 rng(4242);
  std::vector<VariantDamage> variants(kVariants);
  for (int v = 0; v < kVariants; ++v) {
    VariantDamage& d = variants[size_t(v)];
    int kind = v % 4;
    auto pickPage = [&]() { return (v % 8 < 4) ? userPages[rng() % userPages.size()] : size_t(rng() % pages); };
    if (kind == 0 || kind == 1) {  // bit flips in one or a few pages
      int n = 1 + int(rng() % 3);
      for (int i = 0; i < n; ++i) {
        size_t p = pickPage();
        d.touched.insert(p);
        int flips = 1 + int(rng() % 40);
        for (int f = 0; f < flips; ++f) {
          size_t at = p * 8192 + rng() % 8192;
          d.flips.push_back({at, uint8_t(1 << (rng() % 8))});
        }
      }
    } else if (kind == 2) {  // zeroed pages
      int n = 1 + int(rng() % 2);
      for (int i = 0; i < n; ++i) {
        size_t p = pickPage();
        d.touched.insert(p);
        d.zeroed.push_back(p);
      }
    } else {  // a cut tail, at a page boundary or inside a page
      size_t at = 16 * 8192 + rng() % (bytes - 16 * 8192);
      if (rng() % 2) at -= at % 8192;
      d.cutAt = at;
      for (size_t p = at / 8192; p < pages; ++p) d.touched.insert(p);
    }
  }
  return variants;
}

std::string Damaged(const std::string& clean, const VariantDamage& d) {
  std::string bytes = clean;
  for (const auto& [at, bit] : d.flips) bytes[at] = char(bytes[at] ^ bit);
  for (size_t p : d.zeroed) std::fill(bytes.begin() + long(p * 8192), bytes.begin() + long((p + 1) * 8192), '\0');
  if (d.cutAt < bytes.size()) bytes.resize(d.cutAt);
  return bytes;
}

// The parameter: the first variant of the case.
class RowsDamagedSamplesTest : public ::testing::TestWithParam<int> {};

TEST_P(RowsDamagedSamplesTest, SeededVariantsOfNorthwind) {
  const int first = GetParam(), last = std::min(first + kVariantsPerCase, kVariants);
  std::string path = SamplePath("northwnd.mdf");
  if (path.empty()) MQ_SAMPLE_MISSING("sample");
  const std::string clean = ReadWholeFile(path);
  ASSERT_EQ(clean.size() % 8192, 0u);
  const size_t pages = clean.size() / 8192;

  auto base = OpenSample(path, &clean);
  ASSERT_TRUE(base->ok);
  ASSERT_FALSE(base->engine->catalog().m_listTables.empty()) << "the catalog yields no tables";
  const TableRows expected = ListAll(*base);

  // Which table owns each page (data and IAM pages), and which tables hold large values.
  std::map<uint64_t, std::string> tableOfUnit;
  std::set<std::string> lobTables;
  for (auto& t : base->engine->catalog().m_listTables) {
    for (const auto& iam : t->m_arrIamPages)
      if (size_t(iam.PageId()) < pages) tableOfUnit[OwnerOf(clean, iam.PageId())] = t->m_strTableName;
    for (auto& c : t->m_listColumns)
      if (c.m_nSystemTypeId == 34 || c.m_nSystemTypeId == 35 || c.m_nSystemTypeId == 99 ||
          c.m_nSystemTypeId == 241 || c.m_nMaxLengthRaw == 0xFFFF)
        lobTables.insert(t->m_strTableName);
  }
  std::vector<size_t> userPages;
  for (size_t p = 16; p < pages; ++p)
    if (tableOfUnit.count(OwnerOf(clean, p)) && clean[p * 8192 + 1] != 0) userPages.push_back(p);
  ASSERT_FALSE(userPages.empty());

  const std::vector<VariantDamage> variants = SeededVariants(clean.size(), userPages);
  int checkedTables = 0, variantsWithCatalog = 0;
  for (int v = first; v < last; ++v) {
    const VariantDamage& damage = variants[size_t(v)];
    const std::string bytes = Damaged(clean, damage);
    auto s = OpenSample(path, &bytes);
    if (!s->ok) continue;
    TableRows got = ListAll(*s);
    bool catalogTouched = false, lobTouched = false;
    std::set<std::string> damagedTables;
    for (size_t p : damage.touched) {
      auto it = tableOfUnit.find(OwnerOf(clean, p));
      if (it != tableOfUnit.end() && clean[p * 8192 + 1] != 3 && clean[p * 8192 + 1] != 4) damagedTables.insert(it->second);
      else if (clean[p * 8192 + 1] == 3 || clean[p * 8192 + 1] == 4) lobTouched = true;
      else catalogTouched = true;
    }
    if (catalogTouched) continue;  // the catalog itself may have lost tables or columns
    ++variantsWithCatalog;
    for (const auto& [name, rows] : expected) {
      if (damagedTables.count(name) || (lobTouched && lobTables.count(name))) continue;
      auto it = got.find(name);
      ASSERT_NE(it, got.end()) << "variant " << v << ": table " << name << " lost";
      EXPECT_EQ(it->second.size(), rows.size()) << "variant " << v << ": table " << name;
      if (it->second != rows) {
        std::string detail;
        for (size_t r = 0; r < rows.size() && r < it->second.size(); ++r)
          if (rows[r] != it->second[r]) {
            for (size_t c = 0; c < rows[r].size() && c < it->second[r].size(); ++c)
              if (rows[r][c] != it->second[r][c]) detail = "row " + std::to_string(r) + " column " + std::to_string(c) + ": " + rows[r][c].substr(0, 60) + " / " + it->second[r][c].substr(0, 60);
            break;
          }
        std::string tp;
        for (size_t p : damage.touched) tp += std::to_string(p) + " (type " + std::to_string(int(clean[p * 8192 + 1])) + ") ";
        ADD_FAILURE() << "variant " << v << ": rows of " << name << " differ; touched " << tp << "; " << detail;
      }
      ++checkedTables;
    }
  }
  std::printf("variants %d to %d: %d with an intact catalog, %d intact tables compared\n", first, last - 1,
              variantsWithCatalog, checkedTables);
  // More than a quarter of the variants keep their catalog, and more than two and a half
  // tables a variant are compared: the run compares something.
  EXPECT_GT(variantsWithCatalog * 4, last - first);
  EXPECT_GT(checkedTables * 2, (last - first) * 5);
}

INSTANTIATE_TEST_SUITE_P(Northwind, RowsDamagedSamplesTest, ::testing::Range(0, kVariants, kVariantsPerCase),
                         [](const ::testing::TestParamInfo<int>& p) {
                           return "Variants" + std::to_string(p.param) + "To" +
                                  std::to_string(std::min(p.param + kVariantsPerCase, kVariants) - 1);
                         });

}  // namespace
}  // namespace mq::fixture
