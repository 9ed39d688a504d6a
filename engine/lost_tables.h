// Tables the catalog read cannot list are named, never dropped without a word: a heap or
// clustered index whose table has no object row (the page that held it is lost), and a
// table whose schema row is lost. Each is one uncapped damage line and counts as a table
// lost for the end of a save. So are the columns whose rows do not hold together: each is
// named, and its column is counted among those the table's rows hold that are left out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace mq {

class CatalogRead;
struct CatalogRecord;
struct StructTable;

// A table's object row was read but its schema's row was not: the table cannot be named.
void ReportTableWithoutSchema(CatalogRead& engine, const std::string& name, int32_t objectId, int32_t schemaId);
// After the catalog read: every heap or clustered index whose owner has no object row,
// known by its rowset rows, or on 2005-or-later files by its index row alone.
void ReportTablesWithoutObjectRow(CatalogRead& engine);
// After the storage rows: marks each listed table whose rows cannot be found
// (storageFound false) or decoded (no column), for the row readers to name and count. A
// table known only from an old copy of its object row, on a page the PFS marks free (a
// dropped table's, most likely), is not marked: what it lacks is no loss.
void MarkTablesNotReadable(CatalogRead& engine, const std::function<bool(const StructTable&)>& storageFound);

// What does not hold together in the row of a table's column: no name, or a system type
// the type table does not hold, or a length its type is never stored with (a CLR type,
// whose size is its user type's, passes). Empty when the row holds together.
std::string TableColumnRowFault(uint8_t systemTypeId, uint16_t storedLength, const std::string& name);
// A column row of table that does not hold together (fault): named as a damaged row and
// not listed. On a page the PFS does not mark free, the table's rows hold its column.
void ReportDamagedColumnRow(CatalogRead& engine, const CatalogRecord& rec, StructTable& table, uint16_t columnId,
                            const std::string& fault);
// A column row whose owner is no object the catalog read: a damaged row, named when its
// page is not marked free; some table's rows may then hold a column the catalog lost.
void ReportColumnRowWithoutOwner(CatalogRead& engine, const CatalogRecord& rec, int32_t ownerId);
// A row of the column table whose layout does not hold together (fault): named as a
// damaged row of the table its owner id names, else as a row owned by no object; its
// column is not listed.
void ReportDamagedColumnRecord(CatalogRead& engine, const CatalogRecord& rec, StructTable* table, int32_t ownerId,
                               uint16_t columnId, const std::string& fault);

// The column ids the column rows give each table's columns. Two rows on pages in use that
// give one table's column id to columns of different names cannot both be right, and
// nothing tells which is: both are damaged rows, named, and the column is left out.
class ColumnIdClaims {
 public:
  void Add(const CatalogRecord& rec, StructTable& table, uint16_t columnId, const std::string& name);
  // Names the rows of each contested id and takes its columns out of their table.
  void ReportContested(CatalogRead& engine);

 private:
  struct Claim {
    std::string place, name;
  };
  std::map<std::pair<StructTable*, uint16_t>, std::vector<Claim>> claims_;
};

// After the column rows: counts each column of a damaged row that no other row of its
// table lists among the columns the table's rows hold that could not be read.
void CountDamagedColumns(CatalogRead& engine);

}  // namespace mq
