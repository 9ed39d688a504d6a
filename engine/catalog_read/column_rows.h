// What the column readers of both catalogs do with a row that breaks a rule of
// engine/system_rows/column_row_rules.h, or that the rows beside it contradict: it is
// named as a damaged row of its table (on a page the PFS does not mark free), its column
// is left out, and the column is counted among those the table's rows hold that could
// not be read. Also the naming of a damaged object row, which both catalog readers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/catalog.h"
#include "engine/catalog_read/reader_handover.h"
#include "engine/files/system_table_pages.h"
#include "engine/page/object_type_code.h"
#include "engine/system_rows/column_row_rules.h"

namespace mq {

class DatabaseFiles;
struct Catalog;
struct CatalogRecord;
struct Page;
struct StructColumn;
struct StructPk;
struct StructTable;

// An object row that does not hold together (fault: it does not decode, or its name is none
// a name can be, NameFault), of kind (kUnlisted when its type code was not read): named as
// a damaged row (on a page the PFS does not mark free). The definition the save would make
// of it is counted as not created: a module, default, rule, trigger, foreign key, CHECK
// constraint, synonym or sequence, and (keysListed: the 2005-or-later catalog) a PRIMARY
// KEY or UNIQUE constraint. A table's row is the caller's to weigh.
// Its object id (objectId) is kept among objectRows.notCreated when it was counted. A row
// of a type code no object has (unknownKind) names an object not created, counted once the
// lost tables are known (CountObjectsOfUnknownKind).
void ReportDamagedObjectRow(DatabaseFiles& files, const CatalogRecord& rec, int32_t objectId, ObjectRowKind kind,
                            const std::string& fault, bool keysListed, ObjectRowIds& objectRows, Catalog& catalog,
                            bool unknownKind = false);
// The status a 2005-or-later table column is read with: the row's, but for one that holds
// flags no column has (ColumnStatusFault2005): the row is damaged there, named and counted
// among the definitions not read (on a page the PFS does not mark free), and the column
// is read as a plain nullable one, since its type and lengths still tell how to read it
// and such a status is no evidence for NOT NULL.
uint32_t ColumnRowStatus2005(DatabaseFiles& files, const CatalogRecord& rec, const StructTable& table,
                             uint16_t columnId, uint8_t systemTypeId, uint16_t storedLength, uint32_t status,
                             Catalog& catalog);
// The collation a table column takes from its row's collation id: the id itself, but for
// a character column whose id no collation has (0, which no such column of a 2000-or-later
// catalog holds, or one CollationIdPossible refuses): the row is damaged there, and the
// database's default collation is taken, named and counted among the definitions not read
// (on a page the PFS does not mark free).
uint32_t ColumnRowCollation(DatabaseFiles& files, const CatalogRecord& rec, const StructTable& table, uint16_t columnId,
                            uint8_t systemTypeId, uint32_t collationId, Catalog& catalog);
// T-SQL makes an identity column and the columns of a PRIMARY KEY NOT NULL, and a server
// refuses a table that declares one nullable: a column row that allows NULL there is
// damaged, named with its table (what: "an identity column", "a column of its primary
// key") and counted among the definitions not read, and the column is made NOT NULL (its
// status's bit 1), the one way its table and rows are taken. True when it was changed.
bool KeyColumnNotNull(DatabaseFiles& files, const StructTable& table, StructColumn& column, const char* what,
                      Catalog& catalog);
// The columns of a table's primary key (key) through KeyColumnNotNull; compose gives a
// changed column its type text again.
void PrimaryKeyColumnsNotNull(DatabaseFiles& files, StructTable& table, const std::vector<StructPk>& key,
                              Catalog& catalog, const std::function<void(StructColumn&)>& compose);
// The default or rule a table column's row binds to it (id 0: none) is an object of the
// catalog, and a default id names a default. An id that names no object, or a default id
// naming another kind of object, is damaged: named with the column (named column) and its
// table, and the binding counted as a definition not created (on a page the PFS does not
// mark free). A rule id may name a CHECK constraint (7.0/2000 columns keep one there).
// listed: the id is one of the catalog's defaults (rules).
// True when it named a damaged id.
enum class ColumnBinding : uint8_t { kDefault, kRule };
bool CheckColumnBinding(DatabaseFiles& files, const CatalogRecord& rec, const StructTable& table, uint16_t columnId,
                        const std::string& column, ColumnBinding binding, int32_t id, bool listed,
                        const ObjectRowIds& objectRows, Catalog& catalog);
// After the column rows: a default constraint (a default of a parent table) is bound by a
// column of its table. One of a listed table that no column row binds lost its binding
// with its column row's damage: named, and counted as a definition not created but for
// as many of the table's as a column row's damaged default id (damagedIds, by table) was
// counted for already.
void ReportUnboundDefaultConstraints(DatabaseFiles& files, const std::map<const StructTable*, int>& damagedIds,
                                     Catalog& catalog);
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
  // The names of the tables whose rows stand on the page last walked (pageId), each once,
  // in the order met.
  std::vector<std::string> TablesOnPage(uint32_t pageId) const;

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

// Where the 7.0/2000 column rows place each table's columns. No two of a table's columns
// share a byte but bit columns, which pack eight to a byte at one offset (a dropped
// column's bytes lie unused, so gaps between columns are no fault), nor a place among the
// variable columns (a negative offset, length 1 here). Two rows on pages in use that
// overlap otherwise cannot both be right, and nothing tells which is: both are damaged
// rows, named, and their columns left out.
class FixedColumnPlaces {
 public:
  // kind: the rows' kind as their lines name it ("column", "rowset-column").
  void Add(const CatalogRecord& rec, StructTable& table, uint16_t columnId, int offset, int length, bool bit,
           const char* kind = "column");
  void ReportOverlapping(DatabaseFiles& files, ColumnLoss& loss);

 private:
  struct Place {
    std::string place;
    uint16_t columnId = 0;
    int offset = 0, length = 0;
    bool bit = false;
  };
  std::map<StructTable*, std::vector<Place>> places_;
};

// Takes a column whose rows were named damaged out of its table, counted as left out.
void LeaveOutColumn(StructTable& table, uint16_t columnId, ColumnLoss& loss);

// After the column rows: counts each column of a damaged row that no other row of its
// table lists among the columns the table's rows hold that could not be read.
void CountDamagedColumns(const ColumnLoss& loss);

// What a walk of the column rows keeps beside the tables it fills: the rows in key order,
// the column ids the rows give each table's columns, and whether a page of them was
// damaged (the walk's damaged flag).
struct ColumnRowWalk {
  ColumnRowsInKeyOrder order;
  ColumnIdClaims claims;
  bool pagesDamaged = false;
  // What a page that fails its check holds, for its line: "; it holds column rows of
  // dbo.A, dbo.B: their definitions may be wrong", or nothing where no table's row does.
  std::string FailingPageHolds(const Page& page) const;
  // After a walk that ended: names the contested column ids and the rows no object owns;
  // column rows are lost with a page of them damaged or missing from the chain.
  void End(DatabaseFiles& files, const PageList& columnPages, const ObjectRowIds& objectRows, ColumnLoss& loss);
};

}  // namespace mq
