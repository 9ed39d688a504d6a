// A 7.0 table read through the 7.0/2000 catalog down to its rows.
#include <gtest/gtest.h>

#include "engine/files/database_files.h"
#include "rows/table_row_reader.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/row_pages.h"
#include "tests/fixture/system_rows_2000.h"
#include "tests/support/catalog_db_2000.h"
#include "tests/support/decoded_rows.h"

namespace mq {
namespace {

using fixture::ColumnNames;
using fixture::ColumnRow2000Fields;
using fixture::Db2000;
using fixture::IndexRow2000Fields;
using fixture::ObjectRow2000Fields;
using fixture::PageBuilder;

// A 7.0 table read from its system rows to its data: two columns were dropped (ids 2
// and 4, one fixed and one variable), so the rows still hold their values; the 8-bit
// texts, in the row and on a text page, come out in code page 1252 although neither
// the column rows nor the boot page name a collation.
TEST(Catalog2000Test, Sql70TableRowsThroughItsCatalog) {
  Db2000 db;
  db.current = db.creation = 515;
  db.collation = 0;
  ObjectRow2000Fields t;
  t.objectId = 100;
  t.name = "Kunden";
  t.columnCount = 11;
  db.objects = {fixture::ObjectRow2000(t)};
  auto column = [](uint16_t id, const std::string& name, uint8_t type, uint16_t length, uint16_t leaf) {
    ColumnRow2000Fields s;
    s.layout70 = true;
    s.objectId = 100;
    s.columnId = s.ordinal = id;
    s.name = name;
    s.typeId = type;
    s.length = length;
    s.leafOffset = leaf;
    return fixture::ColumnRow2000(s);
  };
  db.columns = {column(1, "Id", 56, 4, 4), column(3, "Name", 167, 30, 0xFFFF), column(5, "Ort", 167, 20, 0xFFFD),
                column(6, "Notiz", 35, 16, 0xFFFC)};
  const uint32_t iam = db.firstExtraPage(), data = iam + 1, text = iam + 2;
  IndexRow2000Fields heap;
  heap.layout70 = true;
  heap.objectId = 100;
  heap.name = "Kunden";  // a heap's row carries its table's name
  heap.usedPages = 2;
  heap.iamPage = iam;
  heap.iamFile = 1;
  db.indexes = {fixture::IndexRow2000(heap)};
  PageBuilder iamPage(iam);
  iamPage.TypeWord(kIamPageWord).ObjectId(100);
  iamPage.AddRecord(fixture::IamHeader(0, 1, {{data, 1, 0}}));
  iamPage.AddRecord(fixture::IamBitmap({}));
  auto row = [&](int32_t id, int32_t dropped, const std::string& name, const std::string& town, uint16_t slot) {
    fixture::FixedVarRow r;
    r.fixed = fixture::Bytes().U32(uint32_t(id)).U32(uint32_t(dropped)).str();
    r.columnCount = 6;
    r.variable = {name, "gone", town, fixture::TextPointerValue(text, 1, slot)};
    r.variableComplex = {false, false, false, true};
    return r.Build();
  };
  PageBuilder dataPage(data);
  dataPage.ObjectId(100);
  dataPage.AddRecord(row(1, 77, "M\xFCller", "K\xF6ln", 0));
  dataPage.AddRecord(row(2, 78, "Stra\xDF" "er", "Z\xFCrich", 1));
  PageBuilder textPage(text);
  textPage.TypeWord(0x0301).ObjectId(100).IndexId(255);
  textPage.AddRecord(fixture::LobSmallRoot("Gr\xFC\xDF" "e"));
  textPage.AddRecord(fixture::LobSmallRoot("\x80 5"));
  db.extraPages = {iamPage.Build(), dataPage.Build(), textPage.Build()};
  db.Scan();
  ASSERT_EQ(db.result, 1);
  StructTable* k = db.Table(100);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(ColumnNames(*k), (std::vector<std::string>{"Id", "Name", "Ort", "Notiz"}));
  EXPECT_EQ(fixture::ReadRows(*db.engine, *k, RowReadMode::kCount).rows, 2);
  fixture::ReadRows(*db.engine, *k, RowReadMode::kList);
  ASSERT_EQ(db.rep.rows.size(), 2u);
  EXPECT_EQ(db.rep.rows[0], (RowTexts{"1", "M\xC3\xBCller", "K\xC3\xB6ln", "Gr\xC3\xBC\xC3\x9F" "e"}));
  EXPECT_EQ(db.rep.rows[1], (RowTexts{"2", "Stra\xC3\x9F" "er", "Z\xC3\xBCrich", "\xE2\x82\xAC 5"}));
  EXPECT_EQ(db.engine->damageReports(), 0);
}

}  // namespace
}  // namespace mq
