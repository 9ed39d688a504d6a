/*
 * Checks the two steps of reading a sparse column: DecodeSparseRecord finds the vector among a
 * row's variable values, and FindSparseValue finds one column's bytes in that vector. The record
 * tests build a row, set it into a page-sized buffer and decode it at the same offset. The lookup
 * test needs no row: it passes vectors straight in, some written word by word so that count, ids
 * and offsets can disagree.
 */
#include "rows/sparse/sparse_record.h"

#include <gtest/gtest.h>

#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/sparse_rows.h"

namespace mq {
namespace {

using fixture::BackPointerBytes;
using fixture::Bytes;
using fixture::SparseEntry;
using fixture::SparseRow;
using fixture::SparseVectorBytes;

// The row placed at offset 96 of a page-sized buffer.
struct Placed {
  std::string page;
  // Zeros follow the row up to 8192 bytes, so a read just past the row gives 0 and does not fail.
  // The object owns the buffer and must outlive the views taken from it.
  explicit Placed(const std::string& row) : page(std::string(96, '\0') + row) { page.resize(8192, '\0'); }
  ByteView view() const { return ByteView(page); }
};

// N = 2 puts the first value at 4 + 4 * 2 = 12: "abc" ends at 15 and the one byte of column 9 at
// 16.
const std::string kVector = SparseVectorBytes({{7, "abc"}, {9, "\x2A"}});

TEST(SparseRecordTest, TheVectorIsFoundWhereverItStands) {
  struct Case {
    const char* name;
    SparseRow row;
    int vectorIndex;
  };
  auto with = [](uint8_t status, std::vector<std::string> variable, std::optional<std::string> vec,
                 uint16_t flags = 0x8000, bool back = false) {
    SparseRow r;
    r.statusA = status;
    r.fixed = "\x01\x02\x03\x04";
    r.columnCount = 4;
    r.variable = std::move(variable);
    r.vector = std::move(vec);
    r.vectorFlags = flags;
    if (back) r.backPointer = BackPointerBytes(7, 1, 2);
    return r;
  };
  const Case cases[] = {
      {"last value", with(0x30, {"ab"}, kVector), 1},
      {"status 0x00", with(0x00, {}, kVector), 0},
      {"status 0x70", with(0x70, {"x", "y"}, kVector), 2},
      {"status 0x20, no count", with(0x20, {}, kVector), 0},
      {"forwarded: back-pointer after the vector", with(0x32, {"ab"}, kVector, 0x8000, true), 1},
      {"forwarded 0x72", with(0x72, {}, kVector, 0x8000, true), 0},
      {"no vector", with(0x30, {"ab"}, std::nullopt), -1},
      {"status 0x10 has no variable section", with(0x10, {}, std::nullopt), -1},
      {"ends at 4096 or later (bit 12) but not complex", with(0x30, {"ab"}, kVector, 0x1000), -1},
      {"bits 13 and 14 do not make it complex", with(0x30, {"ab"}, kVector, 0x6000), -1},
      {"N = 0", with(0x30, {}, SparseVectorBytes({})), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Placed p(c.row.Build());
    SparseRecord r;
    // With nothing claimed, the first pass looks at every value from the last to the first, so in
    // a forwarded row the back-pointer is met before the vector and has to be passed over.
    ASSERT_TRUE(DecodeSparseRecord(p.view(), 96, {}, &r));
    EXPECT_EQ(r.vectorIndex, c.vectorIndex);
    if (c.vectorIndex >= 0) {
      EXPECT_EQ(r.vector.ToString().substr(0, 2), std::string("\x05\x00", 2));
    }
  }
}

TEST(SparseRecordTest, HeaderRulesAndRejectedRows) {
  SparseRow r;
  r.statusA = 0x20;
  r.fixed = "\x01\x02\x03\x04";
  r.vector = kVector;
  SparseRecord out;
  Placed p(r.Build());
  ASSERT_TRUE(DecodeSparseRecord(p.view(), 96, {}, &out));
  EXPECT_EQ(out.record.columnCount, 0);  // no count in a 0x20 row
  EXPECT_EQ(out.record.fixedEnd, 8);
  // A 0x20 row holds one variable value at most (V <= n + 1): with two, none is read.
  r.variable = {"zz"};
  Placed two(r.Build());
  // out still holds index 0 from the row above. The decoder resets it on entry, so the -1 below
  // comes from this row, which is accepted although its values are not read.
  ASSERT_TRUE(DecodeSparseRecord(two.view(), 96, {}, &out));
  EXPECT_TRUE(out.record.vars.empty());
  EXPECT_EQ(out.vectorIndex, -1);
  // n = 0 with a status that has a bitmap still keeps one bitmap byte before V.
  SparseRow z;
  z.statusA = 0x30;
  z.vector = kVector;
  // With no fixed bytes F is 4: n stands at 4, the bitmap byte at 6 and V at 7. Without that byte
  // V would be read one byte early.
  Placed zp(z.Build());
  ASSERT_TRUE(DecodeSparseRecord(zp.view(), 96, {}, &out));
  EXPECT_EQ(out.vectorIndex, 0);

  // The first two fail on their status alone, as F = 8 would pass; the third has a row's status
  // but F = 3, less than the four header bytes.
  for (std::string bad : {std::string("\x40\x00\x08\x00", 4), std::string("\x12\x00\x08\x00", 4),
                          std::string("\x30\x00\x03\x00", 4)}) {
    Placed b(bad + std::string(20, '\0'));
    EXPECT_FALSE(DecodeSparseRecord(b.view(), 96, {}, &out));
  }
  // A header that runs past the page.
  std::string page(8192, '\0');
  // The status byte fits at 8190, but the word F would start at 8192, the page's end.
  page[8190] = 0x30;
  EXPECT_FALSE(DecodeSparseRecord(ByteView(page), 8190, {}, &out));
  EXPECT_FALSE(DecodeSparseRecord(ByteView(page), 9000, {}, &out));
}

TEST(SparseRecordTest, AVectorInAClaimedPlaceIsTakenOnlyWhenNoOtherQualifies) {
  SparseRow r;
  r.fixed = "\x01\x02\x03\x04";
  r.columnCount = 4;
  r.variable = {kVector};  // a column's own complex value that happens to start with 5
  r.variableComplex = {true};
  r.vector = kVector;
  Placed p(r.Build());
  SparseRecord out;
  // Value 0 is claimed, so the first pass skips it and takes value 1. Once the vector is removed
  // below, only the second pass finds anything, and it takes value 0.
  ASSERT_TRUE(DecodeSparseRecord(p.view(), 96, {true}, &out));
  EXPECT_EQ(out.vectorIndex, 1);
  r.vector.reset();
  Placed q(r.Build());
  ASSERT_TRUE(DecodeSparseRecord(q.view(), 96, {true}, &out));
  EXPECT_EQ(out.vectorIndex, 0);
}

TEST(SparseRecordTest, ValuesAreLookedUpInsideTheVector) {
  auto raw = [](uint16_t n, std::vector<uint16_t> ids, std::vector<uint16_t> ends, const std::string& values) {
    Bytes b;
    b.U16(5).U16(n);
    for (auto i : ids) b.U16(i);
    for (auto e : ends) b.U16(e);
    return b.Raw(values).str();
  };
  // With N = 2 the values start at 12. Ends {0, 14} give column 7 the bytes from 12 to 14, "ab";
  // ends {14, 13} stop before they start, and a previous end of 11 lies below 12. For one value
  // "abc" the end is 11: bit 12 makes it 4107, past the vector, while bits 13 and 14 are masked
  // off.
  struct Case {
    const char* name;
    std::string vector;
    uint16_t id;
    SparseLookup result;
    std::string bytes;
    bool complex;
  } cases[] = {
      {"first value starts at 4 + 4N", kVector, 7, SparseLookup::kFound, "abc", false},
      {"second value", kVector, 9, SparseLookup::kFound, "\x2A", false},
      {"not in the vector", kVector, 8, SparseLookup::kMissing, "", false},
      {"N = 0", SparseVectorBytes({}), 7, SparseLookup::kMissing, "", false},
      {"duplicate id takes the first", SparseVectorBytes({{7, "one"}, {7, "two"}}), 7, SparseLookup::kFound, "one",
       false},
      {"complex value", SparseVectorBytes({{3, "ptr"}, {7, "zz", true}}), 7, SparseLookup::kFound, "zz", true},
      {"bit 12 of an end offset is part of it", SparseVectorBytes({{7, "abc"}}, 0x1000), 7, SparseLookup::kDamaged,
       "", false},
      {"bits 13 and 14 are not", SparseVectorBytes({{7, "abc"}}, 0x6000), 7, SparseLookup::kFound, "abc", false},
      {"a previous end of 0 starts at 4 + 4N", raw(2, {1, 7}, {0, 14}, "abcd"), 7, SparseLookup::kFound, "ab", false},
      {"end past the vector", raw(1, {7}, {40}, "ab"), 7, SparseLookup::kDamaged, "", false},
      {"end before its start", raw(2, {1, 7}, {14, 13}, "abc"), 7, SparseLookup::kDamaged, "", false},
      {"start inside the offsets", raw(2, {1, 7}, {11, 13}, "abc"), 7, SparseLookup::kDamaged, "", false},
      {"N larger than the vector", raw(400, {7}, {}, ""), 7, SparseLookup::kDamaged, "", false},
      {"cut before N", std::string("\x05\x00\x01", 3), 7, SparseLookup::kDamaged, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SparseValue v;
    ASSERT_EQ(FindSparseValue(ByteView(c.vector), c.id, &v), c.result);
    if (c.result != SparseLookup::kFound) continue;
    EXPECT_EQ(v.bytes.ToString(), c.bytes);
    EXPECT_EQ(v.complex, c.complex);
  }
}

}  // namespace
}  // namespace mq
