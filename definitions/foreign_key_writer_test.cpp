/*
 * Checks, text for text, the ALTER TABLE statements composed for foreign keys from the 2000 and
 * 2005 catalog layouts, and then how a list of them is sent. The status byte tests call the tail
 * functions directly. The scan tests queue rows with db.Add, open the database, and only then fill
 * in tables and constraint entries, because those are written into the opened catalog. Scans and
 * previews then run over the same data. The last test follows refused statements into the failure
 * file. Blanks and line breaks belong to each expected text, so one changed space fails here.
 */
#include "definitions/foreign_key_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "definitions/writer_frame.h"
#include "platform/connection.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/fixture/system_rows_2000.h"
#include "tests/fixture/system_rows_2005.h"
#include "tests/support/recording_engine.h"

namespace mq {
namespace {

using fixture::Bytes;
using P = ProgressAction;

// Binary mode hands the CR LF pairs to the comparison unchanged. A file that cannot be opened
// reads as an empty string, so absence has to be tested with exists().
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The statements and the names of what a scan composed.
std::vector<std::string> Texts(const ScanStatements& s) {
  std::vector<std::string> out;
  for (const ForeignKeyStatement& k : s.foreignKeys) out.push_back(k.text);
  return out;
}
std::vector<std::string> Names(const ScanStatements& s) {
  std::vector<std::string> out;
  for (const ForeignKeyStatement& k : s.foreignKeys) out.push_back(k.name);
  return out;
}
// Kept statements with their names (none when not given).
std::vector<ForeignKeyStatement> Keys(const std::vector<std::string>& texts, const std::vector<std::string>& names = {}) {
  std::vector<ForeignKeyStatement> out;
  // A names list shorter than the texts is filled up with empty names, so Keys({"x", "y"}) gives
  // two unnamed statements.
  for (size_t i = 0; i < texts.size(); ++i) out.push_back({texts[i], i < names.size() ? names[i] : "", 0, 0});
  return out;
}

// The missing blank before [FK] in C and N2005, and its presence in N2000, are part of the
// expected output. The three must not be brought to one spelling.
const std::string C = " ALTER TABLE [T] CHECK CONSTRAINT[FK] ";
const std::string N2000 = " ALTER TABLE [T] NOCHECK CONSTRAINT [FK] ";
const std::string N2005 = " ALTER TABLE [T] NOCHECK CONSTRAINT[FK] ";

// In these cases 0x10 adds ON DELETE CASCADE, 0x20 ON UPDATE CASCADE, 0x04 NOT FOR REPLICATION,
// and 0x01 makes the closing statement NOCHECK CONSTRAINT. So 0x2C, which is 0x20 + 0x08 + 0x04,
// gives the update cascade, NOT FOR REPLICATION and then the re-enabling statement. The order of
// the two cascades depends on the value: 0x30 names the update first, 0x38 the delete. 0x00 still
// gets a closing statement, while 0x08 gets none.
TEST(ForeignKeyTailTest, The2000StatusByteChoosesTheTail) {
  struct Case {
    uint8_t status;
    std::string tail;
  } cases[] = {
      {0x00, "\r\n\r\n" + C},
      {0x0C, " NOT FOR REPLICATION \r\n\r\n" + C},
      {0x10, " ON DELETE CASCADE\r\n\r\n" + C},
      {0x1C, " ON DELETE CASCADE NOT FOR REPLICATION \r\n\r\n" + C},
      {0x20, " ON UPDATE CASCADE\r\n\r\n" + C},
      {0x2C, " ON UPDATE CASCADE NOT FOR REPLICATION \r\n\r\n" + C},
      {0x30, " ON UPDATE CASCADE ON DELETE CASCADE\r\n\r\n" + C},
      {0x3C, " ON UPDATE CASCADE ON DELETE CASCADE NOT FOR REPLICATION \r\n\r\n" + C},
      {0x18, " ON DELETE CASCADE\r\n\r\n" + C},
      {0x28, " ON UPDATE CASCADE\r\n\r\n" + C},
      {0x38, " ON DELETE CASCADE ON UPDATE CASCADE\r\n\r\n" + C},
      {0x09, "\r\n\r\n" + N2000},
      {0x0D, " NOT FOR REPLICATION \r\n\r\n" + N2000},
      {0x08, ""},  // enabled, nothing to add
      {0x02, ""},
      // Other values keep what their bits say: cascades, not for replication, disabled.
      {0x19, " ON DELETE CASCADE\r\n\r\n" + N2000},
      {0x29, " ON UPDATE CASCADE\r\n\r\n" + N2000},
      {0x14, " ON DELETE CASCADE NOT FOR REPLICATION \r\n\r\n" + C},
      {0x01, "\r\n\r\n" + N2000},
  };
  // The cast prints the status as a number in a failure message; a uint8_t would be streamed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(ForeignKeyTail2000(c.status, "[T]", "[FK]"), c.tail) << int(c.status);
}

// The bits mean other things than in the 2000 byte: here 0x10 is the update cascade, 0x40 the
// delete cascade, 0x02 NOT FOR REPLICATION and 0x01 disabled. 0x04 alone decides the WITH clause,
// so 0x01 is disabled yet WITH CHECK, and 0x04 is enabled yet WITH NOCHECK. For 0x55 the result is
// WITH NOCHECK, both cascades and the NOCHECK CONSTRAINT statement. Blanks around the parts differ
// from value to value, as with the two before NOT FOR REPLICATION at 0x46, so each tail is written
// out in full.
TEST(ForeignKeyTailTest, The2005StatusByteChoosesWithClauseAndTail) {
  const std::string chk = " WITH CHECK ", nochk = " WITH NOCHECK ";
  struct Case {
    uint8_t status;
    std::string with, tail;
  } cases[] = {
      {0x00, chk, ""},
      {0x10, chk, " ON UPDATE CASCADE " + C},
      {0x40, chk, " ON DELETE CASCADE " + C},
      {0x50, chk, " ON DELETE CASCADE ON UPDATE CASCADE " + C},
      {0x04, nochk, "\r\n\r\n" + C},  // enabled but not trusted: re-enabled, never disabled
      {0x05, nochk, "\r\n\r\n" + N2005},
      {0x15, nochk, " ON UPDATE CASCADE\r\n\r\n" + N2005},
      {0x45, nochk, " ON DELETE CASCADE\r\n\r\n" + N2005},
      {0x14, nochk, " ON UPDATE CASCADE " + C},
      {0x44, nochk, " ON DELETE CASCADE " + C},
      {0x54, nochk, " ON DELETE CASCADE ON UPDATE CASCADE" + C},
      {0x55, nochk, " ON DELETE CASCADE ON UPDATE CASCADE" + N2005},
      {0x06, nochk, " NOT FOR REPLICATION " + C},
      {0x16, nochk, " ON UPDATE CASCADE NOT FOR REPLICATION " + C},
      {0x46, nochk, " ON DELETE CASCADE  NOT FOR REPLICATION " + C},
      {0x56, nochk, " ON DELETE CASCADE ON UPDATE CASCADE NOT FOR REPLICATION " + C},
      {0x07, nochk, N2005},
      {0x17, nochk, " ON UPDATE CASCADE NOT FOR REPLICATION" + N2005},
      {0x47, nochk, " ON DELETE CASCADE NOT FOR REPLICATION" + N2005},
      {0x57, nochk, " ON DELETE CASCADE ON UPDATE CASCADE NOT FOR REPLICATION" + N2005},
      // Unlisted values: composed from the bits, the statement keeps its head.
      {0x02, chk, " NOT FOR REPLICATION" + C},
      {0x01, chk, N2005},
      {0x12, chk, " ON UPDATE CASCADE NOT FOR REPLICATION" + C},
      {0x80, chk, ""},
  };
  for (const Case& c : cases) {
    ForeignKeyClauses2005 got = ForeignKeyClauses(c.status, "[T]", "[FK]");
    EXPECT_EQ(got.with, c.with) << int(c.status);
    EXPECT_EQ(got.tail, c.tail) << int(c.status);
  }
}

using fixture::KeyColumnRow;
using fixture::ReferenceRow;

class ForeignKeyWriterTest : public ::testing::Test {
 protected:
  // Tables: Orders (1), Customers (2), "Order Details" (3), "Odd]'s" (4, columns "a]b", "c"),
  // each with the unique keys (column ids) the keys below reference.
  void AddTables(const OpenedDatabase& db, bool later) {
    // Adds one table to the opened catalog. The position of a column gives its id, counted from 1,
    // so CustId of Orders is column 2 in the rows below.
    auto add = [&](int32_t id, const std::string& name, std::vector<std::string> columns,
                   std::vector<std::vector<uint32_t>> keys) {
      StructTable& t = db.catalog.AddTable();
      t.m_nTableId = id;
      // The later layout carries the schema both in its own field and as a prefix of the table
      // name ("dbo.Orders"), from which the 2005 texts expect [dbo].[Orders]. The 2000 layout
      // leaves the schema empty and expects [Orders].
      t.m_strSchemaName = later ? "dbo" : "";
      t.m_strTableName = later ? "dbo." + name : name;
      for (size_t i = 0; i < columns.size(); ++i) t.InsertColumnById(uint16_t(i + 1)).m_strColumnName = columns[i];
      for (const auto& ids : keys) {
        structUniqueKey k;
        for (uint32_t c : ids) k.m_arrKeyColumns.push_back({c, 0, 0});
        t.m_listUniqueKeys.push_back(k);
      }
    };
    // Sixteen columns c1 to c16 and their ids 1 to 16, for the key that spans the whole of Order
    // Details.
    std::vector<std::string> many;
    std::vector<uint32_t> all;
    for (uint32_t i = 1; i <= 16; ++i) {
      many.push_back("c" + std::to_string(i));
      all.push_back(i);
    }
    // Orders is only ever the referencing table, so it needs no unique key. Customers has {1} for
    // the one-column references and {1, 2} for the two-column one.
    add(1, "Orders", {"OrderId", "CustId"}, {});
    add(2, "Customers", {"Id", "Region"}, {{1}, {1, 2}});
    add(3, "Order Details", many, {all, {1}});
    add(4, "Odd]'s", {"a]b", "c"}, {{2}});
  }
  // Picks the damage lines out of the log in the order they were written, which lets the tests
  // address them by index and leaves other log lines out of the count.
  std::vector<std::string> Damage() const {
    std::vector<std::string> out;
    for (const auto& l : db.rep.LogText())
      if (l.rfind("Damaged data skipped: ", 0) == 0) out.push_back(l);
    return out;
  }
  // One fixture serves both scans: the 2000 rows and the 2005 rows go into separate page lists of
  // the same database.
  fixture::CatalogFixture2005 db;
};

// Runs good, deleted, foreign and damaged rows through one scan, then previews single keys from
// the same catalog. A row yields a statement only when its constraint id has an entry and its
// tables and columns are found; a row that fails costs its own statement and the scan goes on to
// the next.
TEST_F(ForeignKeyWriterTest, The2000ScanComposesEachRowWithItsEntry) {
  std::vector<uint16_t> all16, rev16;
  for (uint16_t i = 1; i <= 16; ++i) {
    all16.push_back(i);
    // The reversed ids pair c1 with c16, c2 with c15 and so on to c16 with c1, so a mix-up of the
    // two column lists cannot go unnoticed.
    rev16.push_back(uint16_t(17 - i));
  }
  // The arguments are the constraint id, the referencing and the referenced table, then the column
  // ids of each side: Orders(CustId) references Customers(Id).
  db.Add(&SystemTablePages::foreignKeys2000, ReferenceRow(101, 1, 2, {2}, {1}));
  db.Add(&SystemTablePages::foreignKeys2000, ReferenceRow(199, 1, 2, {2}, {1}, 0x3C));  // a ghost: not even counted
  db.Add(&SystemTablePages::foreignKeys2000, ReferenceRow(102, 1, 2, {2, 1}, {1, 2}));
  db.Add(&SystemTablePages::foreignKeys2000, ReferenceRow(103, 3, 3, all16, rev16));
  // Table, column and constraint of this key have a closing bracket in their names. The expected
  // text doubles each one, as in [Odd]]'s], and leaves the quote as it is.
  db.Add(&SystemTablePages::foreignKeys2000, ReferenceRow(104, 4, 4, {1}, {2}));
  db.Add(&SystemTablePages::foreignKeys2000, ReferenceRow(105, 1, 2, {2}, {1}, 0x30, 3));  // another layout: nothing
  // Damaged: no entry, a table missing, a column missing, more keys than ids.
  db.Add(&SystemTablePages::foreignKeys2000, ReferenceRow(106, 1, 2, {2}, {1}));
  db.Add(&SystemTablePages::foreignKeys2000, ReferenceRow(107, 1, 9, {2}, {1}));
  // Column 5 does not exist in Orders, which has two columns. The good first pair does not rescue
  // the key: no shortened statement is composed.
  db.Add(&SystemTablePages::foreignKeys2000, ReferenceRow(108, 1, 2, {2, 5}, {1, 2}));
  db.Add(&SystemTablePages::foreignKeys2000, ReferenceRow(109, 1, 2, {2}, {1}, 0x30, 2, 3));
  CatalogRead& e = db.Open();
  AddTables(e.opened(), false);
  // Rows and entries meet by the constraint id in the second field. 106 is left out on purpose,
  // and FK5 belongs to the row of the other layout. The last field goes with the WITH clause in
  // the expected texts: 2 for WITH CHECK, 0 and 0x802 for WITH NOCHECK. F]K'q is therefore WITH
  // CHECK although its status 0x19 disables it.
  e.opened().catalog.m_arrForeignKeys2000 = {{"FK1", 101, 0x00, 1, 2},     {"FK2", 102, 0x09, 1, 0},     {"FK16", 103, 0x00, 3, 0x802},
                            {"F]K'q", 104, 0x19, 4, 2},   {"FK5", 105, 0x00, 1, 2},     {"FK7", 107, 0x00, 1, 2},
                            {"FK8", 108, 0x00, 1, 2},     {"FK9", 109, 0x00, 1, 2}};
  ScanStatements composed;
  WriteForeignKeys2000(e.opened(), composed);

  // Each list starts with a blank of its own. Together with the blank after the parenthesis that
  // makes two before the referencing columns and one before the referenced ones.
  std::string cols16 = " [c1]", ref16 = " [c16]";
  for (int i = 2; i <= 16; ++i) {
    cols16 += ", [c" + std::to_string(i) + "]";
    ref16 += ", [c" + std::to_string(17 - i) + "]";
  }
  std::vector<std::string> expected = {
      "ALTER TABLE  [Orders] WITH CHECK ADD CONSTRAINT [FK1] FOREIGN KEY (  [CustId] ) REFERENCES [Customers]( [Id])"
      "\r\n\r\n ALTER TABLE [Orders] CHECK CONSTRAINT[FK1] ",
      "ALTER TABLE  [Orders] WITH NOCHECK ADD CONSTRAINT [FK2] FOREIGN KEY (  [CustId], [OrderId] ) REFERENCES "
      "[Customers]( [Id], [Region])\r\n\r\n ALTER TABLE [Orders] NOCHECK CONSTRAINT [FK2] ",
      "ALTER TABLE  [Order Details] WITH NOCHECK ADD CONSTRAINT [FK16] FOREIGN KEY ( " + cols16 +
          " ) REFERENCES [Order Details](" + ref16 + ")\r\n\r\n ALTER TABLE [Order Details] CHECK CONSTRAINT[FK16] ",
      "ALTER TABLE  [Odd]]'s] WITH CHECK ADD CONSTRAINT [F]]K'q] FOREIGN KEY (  [a]]b] ) REFERENCES [Odd]]'s]( [c])"
      " ON DELETE CASCADE\r\n\r\n ALTER TABLE [Odd]]'s] NOCHECK CONSTRAINT [F]]K'q] ",
  };
  EXPECT_EQ(Texts(composed), expected);
  EXPECT_EQ(Names(composed), (std::vector<std::string>{"FK1", "FK2", "FK16", "F]K'q"}));
  // Four complaints in row order, then one for the entry left without a row. The ghost 199 and row
  // 105 raise none themselves, and FK7 to FK9 are not named again at the end because their rows
  // were met.
  ASSERT_EQ(Damage().size(), 5u);
  EXPECT_NE(Damage()[0].find("constraint 106 has no catalog entry"), std::string::npos);
  EXPECT_NE(Damage()[1].find("foreign key FK7: table 9 is not in the catalog"), std::string::npos);
  EXPECT_NE(Damage()[2].find("foreign key FK8: a key column is not in its table"), std::string::npos);
  EXPECT_NE(Damage()[3].find("(constraint 109): its 3 key columns do not fit the row"), std::string::npos);
  // An entry no reference row names (FK5's row is of another layout) is named once.
  EXPECT_EQ(Damage()[4], "Damaged data skipped: foreign key FK5: its key columns are not in the catalog");
  // Nine live rows and the one page.
  EXPECT_EQ(db.rep.lastRecordCount, 10);
  // The 2000 scan counts its steps in pages, so nine live rows on one page make a single step.
  std::vector<std::pair<P, int64_t>> progress = {{P::kStart, 1}, {P::kStep, 0}, {P::kFinish, 0}};
  EXPECT_EQ(db.rep.progress, progress);
  EXPECT_EQ(db.rep.memoryUpdates, 0);

  // A preview finds its key by object id, or by name in any ASCII case, and keeps nothing.
  WriterRequest byId;
  // The object id decides: the name given with it matches no key, and FK2 is still found.
  byId.selection = {102, "whatever"};
  WriteForeignKeys2000(e.opened(), byId);
  EXPECT_TRUE(byId.found);
  EXPECT_EQ(byId.script, expected[1]);
  WriterRequest byName;
  // An id of 0 leaves the search to the name.
  byName.selection = {0, "fk16"};
  WriteForeignKeys2000(e.opened(), byName);
  EXPECT_EQ(byName.script, expected[2]);
  WriterRequest damaged;
  // FK8 has an entry but no statement could be composed for it, so a preview reports it as not
  // found.
  damaged.selection = {108, "FK8"};
  WriteForeignKeys2000(e.opened(), damaged);
  EXPECT_FALSE(damaged.found);
  EXPECT_EQ(composed.foreignKeys.size(), 4u);
}

// Key columns arrive here as single rows, one for each column and side, spread over pages and
// mixed with other constraints. The statements follow the order of the constraint entries, and the
// columns of a key follow the order in which its rows were met.
TEST_F(ForeignKeyWriterTest, The2005ScanReadsTheKeyColumnsOnceInTheirOrder) {
  // FK2's rows come on two pages, its referencing columns in the order met.
  db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(28, 201, 1, 2));
  // The arguments are the class, constraint, table and column. Class 28 rows give the referencing
  // side and class 29 rows the referenced one, so 201 ties Orders(CustId) to Customers(Id).
  db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(29, 201, 2, 1));
  db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(28, 202, 1, 2));
  db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(30, 202, 1, 9));  // another class: passed over
  // Constraint 900 has no entry in the catalog, and its rows raise no complaint: only FK3 and FK5
  // are expected in the damage lines.
  for (int i = 0; i < 400; ++i) db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(28, 900, 1, 1));  // fill
  db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(28, 202, 1, 1));
  db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(29, 202, 2, 1));
  db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(29, 202, 2, 2));
  db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(28, 204, 4, 1));
  db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(29, 204, 3, 1));
  db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(28, 205, 1, 7));  // no such column
  db.Add(&SystemTablePages::foreignKeys2005, KeyColumnRow(29, 205, 2, 1));
  CatalogRead& e = db.Open();
  // Makes sure the fill did its work; with a single page the test would not cover a key whose rows
  // are split between pages.
  ASSERT_GE(db.pages.foreignKeys2005.size(), 2u);
  AddTables(e.opened(), true);
  auto fk = [](const std::string& name, int32_t id, uint8_t status) {
    Fkey2005 f;
    f.m_strName = name;
    f.m_nObjectId = id;
    f.m_nStatus = status;
    return f;
  };
  // FK3 has no key column rows at all. 0x44 is 0x40 + 0x04, hence FK2's delete cascade WITH
  // NOCHECK, and 0x02 gives Q]' NOT FOR REPLICATION.
  e.opened().catalog.m_arrFkey2005 = {fk("FK1", 201, 0x00), fk("FK2", 202, 0x44), fk("FK3", 203, 0x00), fk("Q]'", 204, 0x02),
                     fk("FK5", 205, 0x00)};
  ScanStatements composed;
  WriteForeignKeys2005(e.opened(), composed);
  // FK1 ends after its REFERENCES part, since status 0x00 has an empty tail in this layout. The
  // two blanks after CASCADE in FK2 come from the tail and from the statement that follows it.
  std::vector<std::string> expected = {
      "ALTER TABLE [dbo].[Orders] WITH CHECK ADD CONSTRAINT [FK1] FOREIGN KEY ([CustId]) REFERENCES "
      "[dbo].[Customers]([Id])",
      "ALTER TABLE [dbo].[Orders] WITH NOCHECK ADD CONSTRAINT [FK2] FOREIGN KEY ([CustId],[OrderId]) REFERENCES "
      "[dbo].[Customers]([Id],[Region]) ON DELETE CASCADE  ALTER TABLE [dbo].[Orders] CHECK CONSTRAINT[FK2] ",
      "ALTER TABLE [dbo].[Odd]]'s] WITH CHECK ADD CONSTRAINT [Q]]'] FOREIGN KEY ([a]]b]) REFERENCES "
      "[dbo].[Order Details]([c1]) NOT FOR REPLICATION ALTER TABLE [dbo].[Odd]]'s] CHECK CONSTRAINT[Q]]'] ",
  };
  EXPECT_EQ(Texts(composed), expected);
  ASSERT_EQ(Damage().size(), 2u);
  EXPECT_NE(Damage()[0].find("foreign key FK3: its key columns are not in the catalog"), std::string::npos);
  EXPECT_NE(Damage()[1].find("foreign key FK5: a key column is not in its table"), std::string::npos);
  // One step and one count per constraint, statement or not.
  EXPECT_EQ(db.rep.lastRecordCount, 5);
  // Steps are counted by constraint here, not by page: five entries, five steps, although only
  // three statements result.
  std::vector<std::pair<P, int64_t>> progress = {{P::kStart, 5}, {P::kStep, 0}, {P::kStep, 0}, {P::kStep, 0},
                                                 {P::kStep, 0},  {P::kStep, 0}, {P::kFinish, 0}};
  EXPECT_EQ(db.rep.progress, progress);

  WriterRequest preview;
  preview.selection = {202, "FK2"};
  WriteForeignKeys2005(e.opened(), preview);
  EXPECT_EQ(preview.script, expected[1]);
  EXPECT_EQ(composed.foreignKeys.size(), 3u);
}

TEST_F(ForeignKeyWriterTest, EmptyListsAndAStop) {
  CatalogRead& e = db.Open();
  ScanStatements composed;
  WriteForeignKeys2000(e.opened(), composed);
  WriteForeignKeys2005(e.opened(), composed);
  // Both scans open and close their progress even with nothing to read, so a caller always sees a
  // start matched by a finish.
  std::vector<std::pair<P, int64_t>> progress = {{P::kStart, 0}, {P::kFinish, 0}, {P::kStart, 0}, {P::kFinish, 0}};
  EXPECT_EQ(db.rep.progress, progress);
  EXPECT_EQ(db.rep.lastRecordCount, 0);
  EXPECT_TRUE(composed.foreignKeys.empty());

  fixture::CatalogFixture2005 db2;
  db2.Add(&SystemTablePages::foreignKeys2000, ReferenceRow(101, 1, 2, {2}, {1}));
  CatalogRead& e2 = db2.Open();
  AddTables(e2.opened(), false);
  e2.opened().catalog.m_arrForeignKeys2000 = {{"FK1", 101, 0x00, 1, 2}};
  // The flag is set before the scan begins, yet FK1 is still composed: a stop is noticed after the
  // work on a page, not before it.
  e2.app().m_bStopRequested = 1;
  ScanStatements composed2;
  WriteForeignKeys2000(e2.opened(), composed2);
  EXPECT_EQ(composed2.foreignKeys.size(), 1u);  // the page's rows come first
  WriterRequest r;
  WriteForeignKeys2000(e2.opened(), r);
  EXPECT_TRUE(r.stopped);
}

// Sends finished lists through a recording connection and reads back what the failure file keeps.
// The cases share one target and folder, so each run also shows what becomes of the file left by
// the run before.
TEST(ExecuteForeignKeyStatementsTest, EveryRejectionIsKeptInUtf8) {
  fixture::TempDir dir;
  fixture::RecordingEngine r;
  RecordingConnection* c = r.conn;
  r.target.outputFolder = dir.path();

  // Nothing rejected: no file.
  ScanStatements composed;
  composed.foreignKeys = Keys({"ALTER TABLE a", "", "ALTER TABLE b"});
  ExecuteForeignKeyStatements(composed, r.target);
  EXPECT_EQ(c->statements.size(), 2u);  // the empty element is not sent
  EXPECT_FALSE(std::filesystem::exists(dir.File(kForeignKeyFailureFile)));

  c->failWhenContains = {"bad"};
  composed.foreignKeys = Keys({"bad 1", "good", "bad \xD0\x96\r\n\r\n second"}, {"FK_a", "FK_b", "FK_c"});
  ExecuteForeignKeyStatements(composed, r.target);
  // Each refused text is preceded by a line break and written without a trailer. "good" was
  // accepted and is absent, and the line breaks inside the last text stay as they were.
  EXPECT_EQ(ReadFile(dir.File(kForeignKeyFailureFile)), "\r\nbad 1\r\nbad \xD0\x96\r\n\r\n second");
  EXPECT_EQ(composed.foreignKeys.size(), 3u);  // the list stays
  EXPECT_TRUE(r.rep.LogContains("Not saved : Foreign key FK_c"));  // each refusal is logged

  // Without a connection every statement fails; the file is made anew by the step.
  r.target.connection.reset();
  composed.foreignKeys = Keys({"0123456789"});
  ExecuteForeignKeyStatements(composed, r.target);
  // Only the new text is in the file; the two refusals of the previous run are gone.
  EXPECT_EQ(ReadFile(dir.File(kForeignKeyFailureFile)), "\r\n0123456789");

  // A folder that is not there: one log line, the step goes on.
  r.target.outputFolder = dir.File("missing");
  composed.foreignKeys = Keys({"x", "y"});
  ExecuteForeignKeyStatements(composed, r.target);
  EXPECT_TRUE(r.rep.LogContains("Unable to create the file " + dir.File("missing") +
                                "/ForeignKey.txt: No such file or directory"));
}

}  // namespace
}  // namespace mq
