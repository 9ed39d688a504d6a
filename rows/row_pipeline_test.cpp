/*
 * Checks that rows packed into one buffer come back unchanged, and that a pipeline hands over
 * decoded pages in the order submitted. The pipeline tests build pages in memory, submit them with
 * a callback, then call Deliver(true, ...) for what Submit has not yet passed on. The callback's
 * return value decides whether delivery goes on.
 */
#include "rows/row_pipeline.h"

#include <gtest/gtest.h>

#include "rows/row_sink.h"
#include "rows/table_page_source.h"
#include "tests/fixture/table_fixture.h"
#include "tests/support/decoded_rows.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::FixedVarRow;
using fixture::TableFixture;

// The rows come back as they went in, each with room for exactly its texts (a batch
// counts that room), and a cleared buffer holds none of the rows before.
TEST(PackedRowsTest, RowsComeBackWholeWithTheirRoom) {
  const std::vector<RowTexts> rows = {
      {"1", "a text longer than the room a short string keeps in itself", ""},
      {},
      {""},
      {std::string("nul\0inside", 10), " NULL"},
      {std::string(70000, 'x')},
  };
  PackedRows packed;
  // The second round refills a used buffer: its leftover row must show neither in size() nor in
  // gridBytes().
  for (int use = 0; use < 2; ++use) {
    packed.Clear();
    if (use == 1) packed.Add({"left over"});  // cleared before the rows below
    packed.Clear();
    size_t bytes = 0;
    for (const RowTexts& row : rows) {
      RowTexts decoded;
      // GridRowBytes charges for capacity, so the room is set to the text count before the copy;
      // spare slots would raise the sum.
      decoded.reserve(row.size());
      decoded = row;
      packed.Add(decoded);
      bytes += GridRowBytes(decoded);
    }
    ASSERT_EQ(packed.size(), rows.size());
    EXPECT_EQ(packed.gridBytes(), bytes);
    for (size_t k = 0; k < rows.size(); ++k) {
      const RowTexts row = packed.Row(k);
      EXPECT_EQ(row, rows[k]) << k;
      EXPECT_EQ(row.capacity(), rows[k].size()) << k;
    }
  }
}

// Rows: an int and a text pointer; every 10th row points at a page the file does not
// have, which the worker reports as damage.
TEST(RowPipelineTest, RowsAndDamageComeBackInPageOrder) {
  TableFixture f(true, 64);
  f.Column("id", 56, 4, 4);
  f.Column("t", 35, 16, 1);
  fixture::PageBuilder lob = f.LobPage(40);
  lob.AddRecord(fixture::LobSmallRoot("x"));
  f.file().SetPage(40, lob.Build());
  f.Open();
  std::vector<std::string> pages;
  const int kPages = 30, kRowsPerPage = 20;
  for (int p = 0; p < kPages; ++p) {
    fixture::PageBuilder pb(uint32_t(p + 1));
    for (int r = 0; r < kRowsPerPage; ++r) {
      int id = p * kRowsPerPage + r;
      FixedVarRow row;
      row.fixed = Bytes().U32(uint32_t(id)).str();
      row.columnCount = 2;
      // Ids 0, 10, 20 and so on point at pages 9000, 9010, 9020; the other ids share the text on
      // page 40.
      uint32_t target = id % 10 == 0 ? 9000 + uint32_t(id) : 40;
      row.variable = {fixture::TextPointerValue(target, 1, 0)};
      row.variableComplex = {true};
      pb.AddRecord(row.Build());
    }
    // A submitted RowPage only views these strings, so all pages are built before the first Submit
    // and the vector outlives the pipeline.
    pages.push_back(pb.Build());
  }
  auto source = fixture::EnginePages(*f.engine);
  RowPipeline pipe(*source, *f.table, ValueOutput::kGrid, 4);
  std::vector<RowTexts> rows;
  std::vector<std::string> damage;
  auto deliver = [&](RowPipeline::PageResult& r) {
    for (auto& d : r.damage) damage.push_back(d);
    for (size_t k = 0; k < r.rows.size(); ++k) rows.push_back(r.rows.Row(k));
    return true;
  };
  for (int p = 0; p < kPages; ++p)
    pipe.Submit(RowPage{ByteView(pages[size_t(p)]), 1, uint32_t(p + 1)}, kRowsPerPage, deliver);
  pipe.Deliver(true, deliver);
  ASSERT_EQ(rows.size(), size_t(kPages * kRowsPerPage));
  for (size_t i = 0; i < rows.size(); ++i) {
    ASSERT_EQ(rows[i][0], std::to_string(i));
    EXPECT_EQ(rows[i][1], i % 10 == 0 ? " NULL" : "x") << i;  // nothing of the value could be read
  }
  ASSERT_EQ(damage.size(), size_t(kPages * kRowsPerPage / 10));
  // Damage entry k belongs to id 10 * k, so entry 59 must name page 9590; pages delivered out of
  // order would fail here.
  for (size_t k = 0; k < damage.size(); ++k)
    EXPECT_NE(damage[k].find(":" + std::to_string(9000 + 10 * k) + ":"), std::string::npos) << damage[k];
}

TEST(RowPipelineTest, StoppingDropsWhatIsNotDelivered) {
  TableFixture f;
  f.Column("id", 56, 4, 4);
  f.Open();
  std::string page;
  {
    fixture::PageBuilder pb(1);
    pb.AddRecord(fixture::IntsRow({1}, 1));
    page = pb.Build();
  }
  auto source = fixture::EnginePages(*f.engine);
  RowPipeline pipe(*source, *f.table, ValueOutput::kGrid, 2);
  int delivered = 0;
  auto deliver = [&](RowPipeline::PageResult&) { return ++delivered < 3; };
  bool stopped = false;
  // The same page goes in up to 50 times; the callback's third call returns false, which Submit or
  // Deliver passes on.
  for (int p = 0; p < 50 && !stopped; ++p) stopped = !pipe.Submit(RowPage{ByteView(page), 1, 1}, 1, deliver);
  if (!stopped) stopped = !pipe.Deliver(true, deliver);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(delivered, 3);
  // Results pending at the stop are gone, so this call returns true without calling back.
  EXPECT_TRUE(pipe.Deliver(true, deliver));  // nothing left
  EXPECT_EQ(delivered, 3);
}

}  // namespace
}  // namespace mq
