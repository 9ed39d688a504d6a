// ReadCatalog2000: the catalog driver's reader for 7.0/2000 databases, and the walk
// over the object rows.
#include <algorithm>

#include "engine/catalog_2000.h"
#include "engine/catalog_walk.h"
#include "engine/catalog_read.h"
#include "engine/database_files.h"
#include "engine/lost_tables.h"
#include "engine/object_row_2000.h"

namespace mq {
namespace {

// Puts each decoded object row into the catalog list of its kind. The flag stored turns 1 at the
// first row kept and is never set back; cases that leave by return instead of break do not touch
// it.
struct ObjectSorter {
  CatalogRead& read;
  AppState& app;
  int stored = 0;

  void Store(const ObjectRow2000& row) {
    switch (row.kind) {
      case ObjectRowKind::kUserTable: {
        // The name is compared without regard to case. The table is never added, so its column
        // rows later find no table to go to.
        if (EqualsNoCase(row.name, "dtproperties")) return;
        StructTable& t = read.catalog().AddTable();
        t.m_strTableName = row.name;
        t.m_nTableId = row.objectId;
        // The columns are not known yet. ReadCatalogObjects2000 sets the final count from the
        // column list once duplicates are gone.
        t.m_nColumnCount = 0;
        break;
      }
      case ObjectRowKind::kProcedure:
        read.catalog().m_listProcedures.push_back({row.name, std::string(), row.objectId});
        break;
      case ObjectRowKind::kFunction:
        read.catalog().m_listFunctions.push_back({row.name, std::string(), row.objectId});
        break;
      case ObjectRowKind::kDefault: {
        StructDefault d;
        d.m_strName = row.name;
        d.m_nObjectId = row.objectId;
        d.m_nParentId = row.parentId;
        d.m_nProperty = row.property;
        // Only the low 16 bits of the status are kept: 0x00012345 becomes 0x2345.
        d.m_nStatus = uint16_t(row.status & 0xFFFF);
        read.catalog().m_listDefaults.push_back(std::move(d));
        break;
      }
      case ObjectRowKind::kRule: {
        StructRule r;
        r.m_strName = row.name;
        r.m_nObjectId = row.objectId;
        read.catalog().m_listRules.push_back(std::move(r));
        break;
      }
      case ObjectRowKind::kView: {
        // True when the top bit of the byte is set, whatever the other seven hold.
        if (row.statusByte19 >= 0x80) return;  // a view the server does not list
        StructView v;
        v.m_strName = row.name;
        v.m_nObjectId = row.objectId;
        read.catalog().m_listViews.push_back(std::move(v));
        break;
      }
      case ObjectRowKind::kTrigger: {
        StructTrigger t;
        t.m_strName = row.name;
        t.m_nObjectId = row.objectId;
        t.m_nStatus = row.statusByte19;
        read.catalog().m_listTriggers.push_back(std::move(t));
        break;
      }
      case ObjectRowKind::kForeignKey: {
        structFkey f;
        f.m_strName = row.name;
        f.m_nObjectId = row.objectId;
        f.m_nStatus = row.statusByte17;
        // A foreign key keeps the parent's object id here and the whole status word, taken as
        // signed, in the next field. The single status byte above is kept apart from it.
        f.m_nValue1 = row.parentId;
        f.m_nValue2 = int32_t(row.status);
        read.catalog().m_arrForeignKeys2000.push_back(std::move(f));
        break;
      }
      case ObjectRowKind::kCheckConstraint: {
        structCheckCons c;
        c.m_strName = row.name;
        c.m_nObjectId = row.objectId;
        c.m_nParentId = row.parentId;
        c.m_nStatus = row.statusByte17;
        read.catalog().m_arrCheckConstraints.push_back(std::move(c));
        break;
      }
      // Keys come from the index rows; the rest are not rebuilt.
      case ObjectRowKind::kPrimaryKey:
      case ObjectRowKind::kUniqueKey:
      case ObjectRowKind::kSynonym:
      case ObjectRowKind::kSequence:
      case ObjectRowKind::kUnlisted:
        return;
    }
    // Reached only through a break, so a catalog holding nothing but passed-over rows still
    // reports 0.
    stored = 1;
  }
};

}  // namespace

// Walks the object pages, notes the id of each row that decodes, and hands the row to the sorter.
// The result is 1 if at least one object was listed, else 0; it is not a count.
int ReadObjectRows2000(CatalogRead& read, const PageList& objectPages, ObjectRowIds& objectRows) {
  ObjectSorter sorter{read, read.app()};
  read.WalkPages(objectPages, [&](const CatalogRecord& rec) {
    ObjectRow2000 row;
    Status st = DecodeObjectRow2000(rec.bytes, &row);
    // A not-found status marks a row to pass over in silence; any other failure is reported as
    // damage with the row's place. Neither kind leaves an id behind.
    if (st.IsNotFound()) return RowVerdict::kSkipped;
    if (!st.ok()) {
      read.ReportDamage(CatalogRowPlace("object", rec) + ": " + st.message());
      return RowVerdict::kSkipped;
    }
    // The id is noted before the sorter decides, so objects it does not list, such as dtproperties
    // or a key, still count as having an object row.
    objectRows.all.insert(row.objectId);
    // The live ids are a subset of all: a row from a page marked free goes into the first set
    // only.
    if (!rec.onFreePage) objectRows.live.insert(row.objectId);
    sorter.Store(row);
    return RowVerdict::kCounted;
  });
  return sorter.stored;
}

// The secondary files must be found before the scan, which collects the page lists the object
// reader walks. A stop request or a failed scan ends with 0 before any object is read.
int CatalogRead::ReadCatalog2000() {
  AppState& app = this->app();
  files_.FindSecondaryDataFiles();
  if (app.StopRequested()) return 0;
  if (!ScanDataFiles2000()) return 0;
  if (app.StopRequested()) return 0;
  return ReadCatalogObjects2000();
}

// Objects are read first because column and index rows are matched against what they leave: the
// listed tables and the object ids. A stop request between steps returns the object walk's result
// with the catalog filled only so far.
int CatalogRead::ReadCatalogObjects2000() {
  const AppState& app = this->app();
  reporter().AddLogLine(kCatalogReadLine2000, false);
  ObjectRowIds objectRows;
  int result = ReadObjectRows2000(*this, pages_.objects, objectRows);
  if (app.StopRequested()) return result;
  ColumnLoss columnLoss;
  ReadColumns2000(*this, pages_.columns, objectRows, columnLoss);
  if (app.StopRequested()) return result;
  const UnlistedOwnerRows unlisted = ReadIndexes2000(*this, pages_.indexes, objectRows);
  // Runs after the index rows are read and before the counts are set, since the counts are taken
  // from the lists it shortens.
  catalog_.RemoveDuplicateTablesAndColumns();
  // A column row met twice (a stale copy of a page) leaves one column; keep the count true.
  for (auto& t : catalog_.m_listTables) t->m_nColumnCount = int32_t(t->m_listColumns.size());
  if (app.StopRequested()) return result;
  // Comes last because it needs both the object ids and the owners the index reader could not
  // match to a table.
  ReportTablesWithoutObjectRow(*this, objectRows, unlisted);
  return result;
}

}  // namespace mq
