// The object tree of a scanned database: the groups, the tables with their columns,
// keys, indexes and constraints, and the other objects, built from the engine's
// catalog lists.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mq {
struct OpenedDatabase;
}

namespace mq::app {

class ObjectTree;

// Labels of the groups under "Programmablity" and under each table, in tree order.
extern const std::vector<const char*> kProgrammabilityGroups;
extern const std::vector<const char*> kTableGroups;

// Fills the tree (root labelled with the file path) and returns nothing; afterTable is
// called once per table inserted (the window counts and steps its progress bar).
void FillObjectTree(ObjectTree& tree, const OpenedDatabase& db, const std::function<void()>& afterTable);

// The children of the root's "Tables" group: their labels and table object ids, in
// tree order (empty when the first child of the root is not "Tables").
void CollectTableNames(const ObjectTree& tree, std::vector<std::string>* names, std::vector<int32_t>* ids);

// The type text of a column item: the catalog's type text, or the type's name.
std::string ColumnTypeName(uint8_t systemTypeId, const std::string& typeDefinition);

}  // namespace mq::app
