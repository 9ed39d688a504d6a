/*
 * Turns the catalog lists of an opened database into the object tree and reads the table names and
 * ids back out of it. FillObjectTree first lays down the fixed groups, then walks the tables once,
 * hanging columns, keys, indexes and constraints under each, and last adds the objects that stand
 * outside the tables. Group labels double as lookup keys while the tree is filled.
 * CollectTableNames relies on the layout made here: it expects the tables in the first group under
 * the root.
 */
#include "app/object_tree_builder.h"

#include <map>

#include "app/object_tree.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "values/sql_types.h"

namespace mq::app {

// These labels are also the keys of the prog map in FillObjectTree, so a label changed here must
// change in the lookups there too.
const std::vector<const char*> kProgrammabilityGroups = {
    "Stored Procedures", "Functions", "Rules", "Defaults", "DataTypes", "Triggers", "Sequences", "Assemblies"};
const std::vector<const char*> kTableGroups = {"Columns",      "Table Defaults", "Primary Keys", "Unique Keys",
                                               "Foreign Keys", "Constraints",    "Indexes",      "Statistics"};

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Picture indexes of the tree's image list.
enum Image {
  // The numbers are positions in the image list, so they are written out: 2 has no name here, and
  // a value left to count on would shift the pictures after it.
  kImgRoot = 0, kImgTable = 1, kImgFolder = 3, kImgColumn = 4, kImgPrimaryKey = 5, kImgUniqueKey = 6,
  kImgIndex = 7, kImgStatistics = 8, kImgForeignKey = 9, kImgConstraint = 10, kImgFunction = 11,
  kImgUserType = 12, kImgView = 13, kImgProcedure = 14, kImgRule = 15, kImgTrigger = 16, kImgDefault = 17,
  kImgSequence = 18, kImgSynonym = 19
};

}  // namespace

// The catalog's own text wins, then the CLR id, then the name table. An id without a name gives an
// empty string, so a column C of such a type is labelled "C()".
std::string ColumnTypeName(uint8_t systemTypeId, const std::string& typeDefinition) {
  if (!typeDefinition.empty()) return typeDefinition;
  if (systemTypeId == uint8_t(SqlTypeId::kClr)) return "CLR type";
  const char* name = SqlTypeName(systemTypeId);
  // The null test must come first: building a std::string from a null pointer is undefined.
  return name != nullptr ? name : std::string();
}

void FillObjectTree(ObjectTree& tree, const OpenedDatabase& db, const std::function<void()>& afterTable) {
  const OpenedDatabase& eng = db;
  const AppState& app = eng.app;
  const bool is2005 = app.m_version.Later();

  QTreeWidgetItem* root = tree.ResetRoot(Q(app.m_strFilePath));
  ObjectTree::SetCheckState(root, 2);
  // Check states are 0 for no box, 1 unchecked, 2 checked and 3 partly checked. Groups get no box
  // unless the caller asks for one, which only Tables does.
  auto group = [&](QTreeWidgetItem* parent, const char* label, int check = 0) {
    return tree.AddItem(parent, QString::fromLatin1(label), kImgFolder, check, TreeItemKind::kGroup);
  };
  // Tables has to be the first child added to the root, because CollectTableNames looks at child 0
  // and nowhere else.
  QTreeWidgetItem* tables = group(root, "Tables", 2);
  QTreeWidgetItem* views = group(root, "Views");
  QTreeWidgetItem* synonyms = group(root, "Synonyms");
  QTreeWidgetItem* programmability = group(root, "Programmablity");
  // Looking up a label that is not in the list would insert a null group and pass it on as the
  // parent, so the literals below must match the list letter for letter.
  std::map<std::string, QTreeWidgetItem*> prog;
  for (const char* label : kProgrammabilityGroups) prog[label] = group(programmability, label);

  auto object = [&](QTreeWidgetItem* parent, const std::string& name, int image, int32_t id) {
    return tree.AddItem(parent, Q(name), image, 0, TreeItemKind::kObject, id);
  };

  // Chooses one of two foreign key lists for the whole tree. With sql2005Plus false and
  // sql2008Plus true, an empty m_arrFkey2005 leads to the 2000 list; with sql2005Plus true the
  // 2005 list is used even when empty.
  const bool fk2005 = app.m_version.sql2005Plus || (app.m_version.sql2008Plus && !eng.catalog.m_arrFkey2005.empty());
  for (size_t t = 0; t < eng.catalog.m_listTables.size(); ++t) {
    const StructTable& table = *eng.catalog.m_listTables[t];
    // The position t in m_listTables is handed over along with the id, since the sort after the
    // loop makes the order on screen differ from the order of the list.
    QTreeWidgetItem* item =
        tree.AddItem(tables, Q(table.m_strTableName), kImgTable, 2, TreeItemKind::kTable, table.m_nTableId, int(t));
    std::map<std::string, QTreeWidgetItem*> g;
    for (const char* label : kTableGroups) g[label] = group(item, label);

    for (const StructColumn& column : table.m_listColumns) {
      std::string label =
          column.m_strColumnName + "(" + ColumnTypeName(column.m_nSystemTypeId, column.m_strTypeDefinition) + ")";
      tree.AddItem(g["Columns"], Q(label), kImgColumn, 0, TreeItemKind::kColumn, table.m_nTableId);
    }
    // Keys and indexes carry their table's id: with their name it tells them apart.
    const std::string& pk = is2005 ? table.m_strPrimaryKeyName2005 : table.m_strPrimaryKeyName;
    // An empty name means there is no primary key item to show. Keys and indexes that are shown
    // appear twice, once in their own group and once under Statistics.
    if (!pk.empty()) {
      object(g["Primary Keys"], pk, kImgPrimaryKey, table.m_nTableId);
      object(g["Statistics"], pk, kImgStatistics, table.m_nTableId);
    }
    for (const structUniqueKey& key : table.m_listUniqueKeys) {
      object(g["Unique Keys"], key.m_strConstraintName, kImgUniqueKey, table.m_nTableId);
      object(g["Statistics"], key.m_strConstraintName, kImgStatistics, table.m_nTableId);
    }
    for (const structIndex& index : table.m_listIndexes) {
      object(g["Indexes"], index.m_strIndexName, kImgIndex, table.m_nTableId);
      object(g["Statistics"], index.m_strIndexName, kImgStatistics, table.m_nTableId);
    }
    for (const StructXmlkey& key : table.m_arrXmlKeys) {
      object(g["Indexes"], key.m_strIndexName, kImgIndex, table.m_nTableId);
      object(g["Statistics"], key.m_strIndexName, kImgStatistics, table.m_nTableId);
    }
    if (fk2005) {
      // The list covers the whole database, so it is scanned again for each table and filtered by
      // the parent's id. Unlike keys and indexes, these items carry their own object id.
      for (const Fkey2005& fk : eng.catalog.m_arrFkey2005) {
        if (fk.m_nParentId == table.m_nTableId) object(g["Foreign Keys"], fk.m_strName, kImgForeignKey, fk.m_nObjectId);
      }
    } else {
      for (const structFkey& fk : eng.catalog.m_arrForeignKeys2000) {
        if (fk.m_nValue1 == table.m_nTableId) object(g["Foreign Keys"], fk.m_strName, kImgForeignKey, fk.m_nObjectId);
      }
    }
    for (const structCheckCons& check : eng.catalog.m_arrCheckConstraints) {
      if (check.m_nParentId == table.m_nTableId) object(g["Constraints"], check.m_strName, kImgConstraint, check.m_nObjectId);
    }
    // Defaults are split in two: constraints go under the table they belong to, and the rest go to
    // the Defaults group further down.
    for (const StructDefault& def : eng.catalog.m_listDefaults) {
      if (IsDefaultConstraint(def) && def.m_nParentId == table.m_nTableId) {
        object(g["Table Defaults"], def.m_strName, kImgDefault, def.m_nObjectId);
      }
    }
    // The callback may be empty, and calling an empty std::function throws.
    if (afterTable) afterTable();
  }
  // Sorted once after the loop, so that tables are inserted in catalog order and progress is
  // counted before any reordering.
  ObjectTree::SortChildren(tables);

  for (const auto& p : eng.catalog.m_listProcedures) object(prog["Stored Procedures"], p.m_strName, kImgProcedure, p.m_nObjectId);
  ObjectTree::SortChildren(prog["Stored Procedures"]);
  for (const auto& f : eng.catalog.m_listFunctions) object(prog["Functions"], f.m_strName, kImgFunction, f.m_nObjectId);
  ObjectTree::SortChildren(prog["Functions"]);
  for (const auto& v : eng.catalog.m_listViews) object(views, v.m_strName, kImgView, v.m_nObjectId);
  ObjectTree::SortChildren(views);
  for (const auto& s : eng.catalog.m_listSynonyms) object(synonyms, s.m_strName, kImgSynonym, s.m_nObjectId);
  ObjectTree::SortChildren(synonyms);
  for (const auto& tr : eng.catalog.m_listTriggers) object(prog["Triggers"], tr.m_strName, kImgTrigger, tr.m_nObjectId);
  ObjectTree::SortChildren(prog["Triggers"]);
  for (const auto& s : eng.catalog.m_listSequences) object(prog["Sequences"], s.m_strName, kImgSequence, s.m_nObjectId);
  ObjectTree::SortChildren(prog["Sequences"]);
  for (const auto& d : eng.catalog.m_listDefaults) {
    if (!IsDefaultConstraint(d)) object(prog["Defaults"], d.m_strName, kImgDefault, d.m_nObjectId);
  }
  for (const auto& r : eng.catalog.m_listRules) object(prog["Rules"], r.m_strName, kImgRule, r.m_nObjectId);
  ObjectTree::SortChildren(prog["Rules"]);
  for (const auto& u : eng.catalog.m_listUserTypes) {
    // User types have no object id here; their type key, narrowed to 32 bits, takes its place.
    object(prog["DataTypes"], u.m_strTypeName, kImgUserType, int32_t(u.m_nTypeKey));
  }
  ObjectTree::SortChildren(prog["DataTypes"]);

  root->setExpanded(true);
  tables->setExpanded(true);
  tree.setCurrentItem(root);
}

void CollectTableNames(const ObjectTree& tree, std::vector<std::string>* names, std::vector<int32_t>* ids) {
  // Both lists are emptied before the checks, so an early return leaves no names from an earlier
  // call. Afterwards entry i of one belongs to entry i of the other.
  names->clear();
  ids->clear();
  QTreeWidgetItem* root = tree.RootItem();
  if (!root || root->childCount() == 0) return;
  QTreeWidgetItem* first = root->child(0);
  if (first->text(0).compare(QLatin1String("Tables"), Qt::CaseInsensitive) != 0) return;
  for (int i = 0; i < first->childCount(); ++i) {
    names->push_back(first->child(i)->text(0).toStdString());
    ids->push_back(first->child(i)->data(0, kRoleObjectId).toInt());
  }
}

}  // namespace mq::app
