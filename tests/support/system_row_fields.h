// Where the fields of the system rows a table's read depends on lie in a data file, so that
// the damage sweep can zero and flip each in turn. The rows are found by decoding the
// file's system pages with the catalog's own row decoders: each user table's object row,
// its storage rows (7.0/2000: the index rows of its heap or clustered index and of its
// large values; 2005 and later: the rowset row of its heap or clustered index and that
// rowset's allocation-unit rows) and its column rows. The fields are those of the
// decoders' layouts (engine/object_row_*.h, index_row_2000.h, storage_rows_2005.h,
// column_row_*.h), the page pointers a reader does not follow among them (first and
// root page), and the record's own counts and the end of its name; of a column row also
// its header bytes, null bitmap and the end of each variable value. Of the 2005-or-later
// index-column rows of the tables' indexes and keys, each single byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mq::fixture {

struct SystemRowField {
  std::string kind;   // one of SystemRowFieldKinds or DefinitionRowFieldKinds
  std::string row;    // whose row: "dbo.Orders", "dbo.Orders.Freight", "dbo.Orders rowset"
  std::string field;  // "column row: type"
  size_t page = 0;    // where the field's bytes lie: page, offset in the page, length
  size_t offset = 0;
  size_t size = 0;
};

struct SweptTable {
  int32_t id = 0;
  std::string name;  // as the save's lines name it ("dbo.Orders")
};

// The fields of the rows of tables, in page and record order. catalog2005 selects the
// 2005-or-later catalog. Rows on pages the PFS marks free and ghost records are left out.
std::vector<SystemRowField> SystemRowFields(const std::string& fileBytes, bool catalog2005,
                                            const std::vector<SweptTable>& tables);

// The field kinds of the rows a table's read depends on, in the sweep's order.
const std::vector<std::string>& SystemRowFieldKinds();
// The field kinds of the rows of the definitions a save makes beside the tables' own
// rows: definition-object-field (the object rows of views, procedures, functions, triggers,
// defaults, rules and constraints), index-field (the index rows of the tables' indexes and
// the clustered index's key entries), text-field (the definition-text rows of those objects
// and of the tables), type-field (the user types' rows) and reference-field (the foreign
// keys' reference rows; 2005 and later, their key-column rows). A sweep makes them only when
// named.
const std::vector<std::string>& DefinitionRowFieldKinds();

}  // namespace mq::fixture
