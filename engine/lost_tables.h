// Tables the catalog read cannot list are named, never dropped without a word: a heap or
// clustered index whose table has no object row (the page that held it is lost), and a
// table whose schema row is lost. Each is one uncapped damage line and counts as a table
// lost for the end of a save. So are the columns whose rows do not hold together: each is
// named, and its column is counted among those the table's rows hold that are left out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/system_table_pages.h"

namespace mq {

struct Catalog;
class DatabaseFiles;
struct CatalogRecord;
struct StructTable;

// The ids of the object rows the object reader met: every one, of any kind, and those
// read from pages the PFS marks allocated.
struct ObjectRowIds {
  std::set<int32_t> all, live;
};
// The rows (the catalog's count) of each heap or clustered index whose table is not
// listed, by owner id, as the storage rows name them.
using UnlistedOwnerRows = std::map<int32_t, int64_t>;
// What the column readers learn of the columns the catalog lost: whether column rows
// were lost (their pages do not hold together, one of them is damaged, or a row is),
// so that a table may hold columns the catalog does not list; and the columns the
// tables' rows hold whose rows do not hold together, or (with column rows lost) that
// only a rowset-column row names, by table and column id.
struct ColumnLoss {
  bool rowsLost = false;
  std::set<std::pair<StructTable*, uint16_t>> columns;
};

// A table's object row was read but its schema's row was not: the table cannot be named.
void ReportTableWithoutSchema(DatabaseFiles& files, const std::string& name, int32_t objectId, int32_t schemaId,
                              Catalog& catalog);
// After the catalog read: every heap or clustered index whose owner has no object row,
// known by its rowset rows (2005 or later) or its index rows (7.0/2000).
void ReportTablesWithoutObjectRow(DatabaseFiles& files, const ObjectRowIds& objectRows,
                                  const UnlistedOwnerRows& unlistedOwnerRows, Catalog& catalog);
// Then, 2005 or later: every heap or clustered index row (index id 0 or 1) that names a
// table whose object and rowset rows are both lost.
void ReportIndexedTablesWithoutObjectRow(DatabaseFiles& files, const PageList& indexRowPages,
                                         const ObjectRowIds& objectRows, const UnlistedOwnerRows& unlistedOwnerRows,
                                         Catalog& catalog);
// After the storage rows: marks each listed table whose rows cannot be found
// (storageFound false) or decoded (no column), for the row readers to name and count. A
// table known only from an old copy of its object row, on a page the PFS marks free (a
// dropped table's, most likely), is not marked: what it lacks is no loss.
void MarkTablesNotReadable(Catalog& catalog, const ObjectRowIds& objectRows,
                           const std::function<bool(const StructTable&)>& storageFound);

// What does not hold together in the row of a table's column: no name, or a system type
// the type table does not hold, or a length its type is never stored with (a CLR type,
// whose size is its user type's, passes), or a length (the declared one the type texts
// and values use) other than the stored length: the two are equal but for a (max)
// column (stored length 0xFFFF), whose length is 8000, and a CLR type of no fixed size.
// A 7.0/2000 row keeps one length: pass it as both. Empty when the row holds together.
std::string TableColumnRowFault(uint8_t systemTypeId, uint16_t storedLength, uint16_t length, const std::string& name);
// The collation a table column takes from its row's collation id: the id itself, but for
// a character column whose id is 0, which no such column of a 2000-or-later catalog
// holds: the row is damaged there, and the database's default collation is taken and
// named (on a page the PFS does not mark free).
uint32_t ColumnRowCollation(DatabaseFiles& files, const CatalogRecord& rec, const StructTable& table, uint16_t columnId,
                            uint8_t systemTypeId, uint32_t collationId);
// The fault of a column row the page walk could not cut out of its page.
inline constexpr const char* kLayoutPastRecordArea = "its layout runs past the record area";
// A column row of table that does not hold together (fault): named as a damaged row and
// not listed. On a page the PFS does not mark free, the table's rows hold its column.
void ReportDamagedColumnRow(DatabaseFiles& files, const CatalogRecord& rec, StructTable& table, uint16_t columnId,
                            const std::string& fault, ColumnLoss& loss);
// The column rows of a page stand in the order of their table's key, owner id then column
// id, so a row whose owner is no object of the catalog is told by the rows beside it on its
// page: between two rows of one table it is that table's; between the rows of two, it is
// the one whose column ids leave room for its own. Such a row is named as a damaged row of
// its table, and its column counted as left out; another is named as owned by no object
// (the first of each owner id), on a page the PFS does not mark free. Either way some
// table's rows may hold a column the catalog lost.
class ColumnRowsInKeyOrder {
 public:
  // Every column row the walk meets, in walk order: table is the owner's when it is one.
  void Add(const CatalogRecord& rec, int32_t ownerId, uint16_t columnId, StructTable* table);
  // A column row whose layout does not hold together (fault), read for the owner id (at 4) and
  // the column id (at columnIdOffset) it still holds: named as a damaged row of its owner's
  // table where the owner is one, and kept in walk order either way.
  void AddDamaged(DatabaseFiles& files, const std::unordered_map<int32_t, StructTable*>& tables,
                  const CatalogRecord& rec, size_t columnIdOffset, const std::string& fault, ColumnLoss& loss);
  // A row whose owner is no object the catalog read (by the time the walk ends).
  void AddUnowned(const CatalogRecord& rec, int32_t ownerId, uint16_t columnId);
  void ReportUnowned(DatabaseFiles& files, const ObjectRowIds& objectRows, ColumnLoss& loss);

 private:
  struct Row {
    uint32_t page = 0;
    int32_t owner = 0;
    uint16_t columnId = 0;
    StructTable* table = nullptr;
    bool unowned = false, onFreePage = false;
    std::string place;  // unowned rows only
  };
  // The table the rows beside row i (on its page) give it, or nullptr.
  StructTable* TableBeside(size_t i) const;
  std::vector<Row> rows_;
};
// The column ids the column rows give each table's columns. Two rows on pages in use that
// give one table's column id to columns of different names cannot both be right, and
// nothing tells which is: both are damaged rows, named, and the column is left out.
class ColumnIdClaims {
 public:
  void Add(const CatalogRecord& rec, StructTable& table, uint16_t columnId, const std::string& name);
  // Names the rows of each contested id and takes its columns out of their table.
  void ReportContested(DatabaseFiles& files, ColumnLoss& loss);

 private:
  struct Claim {
    std::string place, name;
  };
  std::map<std::pair<StructTable*, uint16_t>, std::vector<Claim>> claims_;
};

// After the column rows: counts each column of a damaged row that no other row of its
// table lists among the columns the table's rows hold that could not be read.
void CountDamagedColumns(const ColumnLoss& loss);

}  // namespace mq
