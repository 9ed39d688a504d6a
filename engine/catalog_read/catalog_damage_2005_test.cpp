// Damaged system-table pages: the readable rows still come out, nothing is read
// outside a page or a record.
#include <gtest/gtest.h>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/files/database_files.h"
#include "tests/fixture/catalog_pages_2005.h"
#include "tests/fixture/system_rows_2005.h"

namespace mq {
namespace {

using fixture::Bytes;
using fixture::CatalogFixture2005;
using fixture::TableNames;
using E = CatalogRead;

// Page offset of slot n of the first page of a list: records are laid out from 96 on.
TEST(CatalogDamage2005Test, BadSlotOffsetsAndLengthsSkipOnlyTheirRows) {
  CatalogFixture2005 f;
  f.AddTable(1, "A", {"x"});
  f.AddTable(2, "B", {"x"});
  f.AddTable(3, "C", {"x"});
  f.AddTable(4, "D", {"x"});
  // Object page: slot 1 points past the slot array, slot 2's name end runs past the page.
  f.Patch(&SystemTablePages::objects, 0, 8190 - 2, Bytes().U16(8100).str());
  std::string row = fixture::ObjectRow2005(3, 1, "U ", "C");
  size_t slot2 = 96 + 2 * row.size();
  f.Patch(&SystemTablePages::objects, 0, slot2 + 50, Bytes().U16(0x7FF0).str());
  // Column page: one row's column count gives a null bitmap larger than the page.
  f.Patch(&SystemTablePages::columns, 0, 96 + 45, Bytes().U16(0xFFFF).str());
  E& e = f.Open();
  EXPECT_EQ(e.ReadCatalogObjects2005(), 1);
  EXPECT_EQ(TableNames(e.catalog()), (std::vector<std::string>{"dbo.A", "dbo.D"}));
  EXPECT_TRUE(e.catalog().m_listTables[0]->m_listColumns.empty());
  EXPECT_EQ(e.catalog().m_listTables[1]->m_listColumns.size(), 1u);
  EXPECT_GE(e.files().damageReports(), 3);
}

// A table whose schema row is lost cannot be named in full: it is named by its own name
// and id, and counted as lost, never dropped without a word.
TEST(CatalogDamage2005Test, ATableWhoseSchemaRowIsLostIsNamedAndCounted) {
  CatalogFixture2005 f;
  f.AddTable(1, "A", {"x"});
  f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(2, 77, "U ", "B"));
  E& e = f.Open();
  EXPECT_EQ(e.ReadCatalogObjects2005(), 1);
  EXPECT_EQ(TableNames(e.catalog()), (std::vector<std::string>{"dbo.A"}));
  EXPECT_EQ(e.catalog().m_nTablesLost, 1);
  EXPECT_EQ(e.files().damageReports(), 1);
}

TEST(CatalogDamage2005Test, SlotCountIntoTheHeaderAndPagesOutsideTheFile) {
  CatalogFixture2005 f;
  f.AddTable(1, "A", {"x"});
  f.Patch(&SystemTablePages::columns, 0, 22, Bytes().U16(0xFFFF).str());
  E& e = f.Open();
  SystemTablePages pages = f.pages;
  pages.objects.push_back({int64_t(900000) * 8192, 1});   // past the end of the file
  pages.objects.push_back({int64_t(5) * 8192, 9});        // no data file 9
  e.UsePages(pages);
  EXPECT_EQ(e.ReadCatalogObjects2005(), 1);
  EXPECT_EQ(TableNames(e.catalog()), (std::vector<std::string>{"dbo.A"}));
  EXPECT_GE(e.files().damageReports(), 3);
}

// Byte positions of the catalog's system rows overwritten, one at a time, with values
// that make lengths and offsets point anywhere: no read leaves its record.
TEST(CatalogDamage2005Test, ReadersSurviveDamagedBytesInTheirRows) {
  auto build = [](CatalogFixture2005& f) {
    f.AddTable(1, "A", {"x", "y"});
    f.Add(&SystemTablePages::indexes2005, fixture::IndexRow2005(1, 1, 0x2B, 0, 1, "PK_A"));
    f.Add(&SystemTablePages::indexes, fixture::IndexColumnRow2005(1, 1, 1, 1));
    f.Add(&SystemTablePages::objects, fixture::ObjectRow2005(5, 1, "P ", "p"));
    f.Add(&SystemTablePages::moduleTexts, fixture::ModuleTextRow(1, 5, 0, 0, 2, "CREATE PROC p AS SELECT 1"));
    f.Add(&SystemTablePages::moduleTexts, fixture::ModuleTextRow(1, 5, 0, 1, 0, fixture::TextRoot({{3, 1, 0}}), true));
    std::string v = fixture::VariantNVarChar("d");
    f.Add(&SystemTablePages::extProperties, fixture::ExtPropertyRow(1, 1, 0, "n", &v));
    f.Add(&SystemTablePages::types, fixture::TypeRow2005(257, 1, 167, 11, "id"));
  };
  using List = PageList SystemTablePages::*;
  using P = SystemTablePages;
  for (List list : {&P::objects, &P::columns, &P::indexes2005, &P::indexes, &P::moduleTexts, &P::extProperties,
                    &P::types, &P::rowsets, &P::allocUnits, &P::rowsetColumns}) {
    for (size_t off = 96; off < 96 + 64; off += 3) {
      for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF)}) {
        CatalogFixture2005 f;
        build(f);
        f.Patch(list, 0, off, std::string(1, char(value)));
        E& e = f.Open();
        fixture::ReadCatalog2005WithoutWriters(e);
        ReadModuleDefinitionText(e.opened(), 1, 1);
        ASSERT_LE(e.catalog().m_listTables.size(), 1u);
      }
    }
  }
}

}  // namespace
}  // namespace mq
