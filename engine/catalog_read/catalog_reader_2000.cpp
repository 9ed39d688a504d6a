// ReadCatalog2000: the catalog driver's reader for 7.0/2000 databases, and the walk
// over the object rows.
#include <algorithm>

#include "engine/catalog_read/catalog_2000.h"
#include "engine/catalog_read/column_rows.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/field_faults.h"
#include "engine/system_rows/object_row_2000.h"

namespace mq {
namespace {

// Files one decoded object row into the catalog list of its kind. The field stored turns 1 with
// the first row kept and never goes back; a kind that returns early leaves it alone, so a catalog
// of nothing but keys ends with 0.
struct ObjectSorter {
  Catalog& catalog;
  int stored = 0;

  void Store(const ObjectRow2000& row) {
    switch (row.kind) {
      case ObjectRowKind::kUserTable: {
        // The match ignores case, and the row does not count as stored. Its id is already in
        // objectRows by then, so the table's column rows still have a known owner.
        if (EqualsNoCase(row.name, "dtproperties")) return;
        StructTable& t = catalog.AddTable();
        // The name is stored bare here, while the 2005 reader puts the schema and a dot in front
        // of it.
        t.m_strTableName = row.name;
        t.m_nTableId = row.objectId;
        t.m_nColumnCount = 0;
        break;
      }
      case ObjectRowKind::kProcedure:
        catalog.m_listProcedures.push_back({row.name, std::string(), row.objectId});
        break;
      case ObjectRowKind::kFunction:
        catalog.m_listFunctions.push_back({row.name, std::string(), row.objectId});
        break;
      case ObjectRowKind::kDefault: {
        StructDefault d;
        d.m_strName = row.name;
        d.m_nObjectId = row.objectId;
        d.m_nParentId = row.parentId;
        d.m_nProperty = row.property;
        // Just the low 16 bits fit the field: a status of 0x00120005 is kept as 5.
        d.m_nStatus = uint16_t(row.status & 0xFFFF);
        catalog.m_listDefaults.push_back(std::move(d));
        break;
      }
      case ObjectRowKind::kRule: {
        StructRule r;
        r.m_strName = row.name;
        r.m_nObjectId = row.objectId;
        catalog.m_listRules.push_back(std::move(r));
        break;
      }
      case ObjectRowKind::kView: {
        if (row.statusByte19 >= 0x80) return;  // a view the server does not list
        StructView v;
        v.m_strName = row.name;
        v.m_nObjectId = row.objectId;
        catalog.m_listViews.push_back(std::move(v));
        break;
      }
      case ObjectRowKind::kTrigger: {
        StructTrigger t;
        t.m_strName = row.name;
        t.m_nObjectId = row.objectId;
        t.m_nStatus = row.statusByte19;
        catalog.m_listTriggers.push_back(std::move(t));
        break;
      }
      case ObjectRowKind::kForeignKey: {
        structFkey f;
        f.m_strName = row.name;
        f.m_nObjectId = row.objectId;
        f.m_nStatus = row.statusByte17;
        // The two values lie the other way round from the 2005 reader's Fkey2005: here the first
        // is the parent's id and the second the whole status, there the first is the status.
        f.m_nValue1 = row.parentId;
        f.m_nValue2 = int32_t(row.status);
        catalog.m_arrForeignKeys2000.push_back(std::move(f));
        break;
      }
      case ObjectRowKind::kCheckConstraint: {
        structCheckCons c;
        c.m_strName = row.name;
        c.m_nObjectId = row.objectId;
        c.m_nParentId = row.parentId;
        c.m_nStatus = row.statusByte17;
        catalog.m_arrCheckConstraints.push_back(std::move(c));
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
    stored = 1;
  }
};

}  // namespace

// Walks the object pages, free ones included, and gives each readable row to the sorter. Fills
// objectRows along the way, which the column checks later ask whether an id is known. Returns 1
// when at least one object went into a list.
int ReadObjectRows2000(DatabaseFiles& files, const PageList& objectPages, ObjectRowIds& objectRows, Catalog& catalog) {
  ObjectSorter sorter{catalog};
  WalkCatalogPages(files, objectPages, [&](const CatalogRecord& rec) {
    ObjectRow2000 row;
    Status st = DecodeObjectRow2000(rec.bytes, &row);
    // A row the decoder answers with NotFound is passed over without a report; any other failure
    // is damage.
    if (st.IsNotFound()) return RowVerdict::kSkipped;
    if (!st.ok()) {
      // The false says that keys are not listed from object rows here: a damaged key row is
      // reported but not counted as a lost definition, since the key itself comes from the index
      // rows.
      ReportDamagedObjectRow(files, rec, row.objectId, row.kind, st.message(), false, objectRows, catalog,
                             row.typeCodeUnknown);
      return RowVerdict::kSkipped;
    }
    // A name no name can be: a table's is read as it decodes (its rows matter more than its
    // name); a key's name comes from its index row; any other object is not created.
    if (std::string fault = NameFault(row.nameUnits); !fault.empty()) {
      ReportDamagedObjectRow(files, rec, row.objectId, row.kind,
                             "the object row of id " + std::to_string(row.objectId) + ": " + fault, false, objectRows,
                             catalog);
      if (row.kind != ObjectRowKind::kUserTable) return RowVerdict::kSkipped;
    }
    // The id is noted before any filter below, so an object that gets no list entry is still known
    // as an owner. The set live leaves out ids met just on free pages.
    objectRows.all.insert(row.objectId);
    if (!rec.onFreePage) objectRows.live.insert(row.objectId);
    // The sorter drops key rows, so their names are kept here under the id of the table they
    // belong to.
    if (!rec.onFreePage && (row.kind == ObjectRowKind::kPrimaryKey || row.kind == ObjectRowKind::kUniqueKey))
      objectRows.keys[row.parentId].insert(row.name);
    // An old copy's object feeds no definition but its table's, whose copies are weighed.
    if (rec.onFreePage && row.kind != ObjectRowKind::kUserTable) return RowVerdict::kCounted;
    // The verdict below is kCounted even when the sorter leaves the row out, as it does with a
    // key.
    sorter.Store(row);
    return RowVerdict::kCounted;
  }, WithFreePages());
  return sorter.stored;
}

}  // namespace mq
