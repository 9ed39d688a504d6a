// Check boxes of the object tree: a click's new state and how it spreads.
#include "app/object_tree.h"

#include <gtest/gtest.h>

#include "app/app_object.h"

namespace mq::app {
namespace {

// root - Tables - T1, T2, T3; root - Views (no box) - V1 (no box)
struct Tree {
  // Must stand before view, which is built from it; members are destroyed in reverse order, so the
  // view also goes first.
  AppObject app;
  ObjectTree view{app};
  QTreeWidgetItem* root;
  QTreeWidgetItem* tables;
  QTreeWidgetItem* views;
  std::vector<QTreeWidgetItem*> t;
  // Builds the tree with every box checked, while Views and V1 have state 0, no box. The tables
  // get ids 100 to 102 and positions 0 to 2.
  Tree() {
    root = view.ResetRoot("file.mdf");
    ObjectTree::SetCheckState(root, 2);
    tables = view.AddItem(root, "Tables", 3, 2, TreeItemKind::kGroup);
    views = view.AddItem(root, "Views", 3, 0, TreeItemKind::kGroup);
    view.AddItem(views, "V1", 13, 0, TreeItemKind::kObject, 9);
    for (int i = 0; i < 3; ++i) {
      t.push_back(view.AddItem(tables, QString("T%1").arg(i + 1), 1, 2, TreeItemKind::kTable, 100 + i, i));
    }
  }
  // The order root, Tables, T1, T2, T3 is the same as in ClickCase, so the lists can be compared
  // directly.
  std::vector<int> States() const {
    return {ObjectTree::CheckStateOf(root), ObjectTree::CheckStateOf(tables), ObjectTree::CheckStateOf(t[0]),
            ObjectTree::CheckStateOf(t[1]), ObjectTree::CheckStateOf(t[2])};
  }
};

struct ClickCase {
  const char* name;
  std::vector<int> before;  // root, Tables, T1, T2, T3
  int clicked;              // 0 root, 1 Tables, 2.. tables
  std::vector<int> after;
};

// Each case sets five states, clicks one box and compares all five. In the first, T1 goes from 2
// to 1; its siblings stay at 2, so Tables becomes 3, and the root follows with 3 because Views has
// no box to count. A click on a partly checked box unchecks it, and a click on the root or Tables
// reaches every table.
TEST(ObjectTreeTest, CheckBoxClicksSpreadAsTheTreeRules) {
  const ClickCase cases[] = {
      {"uncheck one table", {2, 2, 2, 2, 2}, 2, {3, 3, 1, 2, 2}},
      {"check the last unchecked table", {3, 3, 1, 2, 2}, 2, {2, 2, 2, 2, 2}},
      {"uncheck every table one by one ends unchecked", {3, 3, 1, 1, 2}, 4, {1, 1, 1, 1, 1}},
      {"a partly checked Tables is unchecked, the root follows, the tables follow the root",
       {3, 3, 1, 2, 2}, 1, {1, 1, 1, 1, 1}},
      {"an unchecked Tables is checked", {1, 1, 1, 1, 1}, 1, {2, 2, 2, 2, 2}},
      {"the root unchecked gives Tables and every table its state", {2, 2, 2, 2, 2}, 0, {1, 1, 1, 1, 1}},
      {"a partly checked root is unchecked", {3, 3, 2, 1, 2}, 0, {1, 1, 1, 1, 1}},
      {"an unchecked root is checked", {1, 1, 1, 1, 1}, 0, {2, 2, 2, 2, 2}},
  };
  for (const ClickCase& c : cases) {
    // A new tree for each case, so no state is carried from one click to the next.
    Tree tree;
    std::vector<QTreeWidgetItem*> items = {tree.root, tree.tables, tree.t[0], tree.t[1], tree.t[2]};
    for (size_t i = 0; i < items.size(); ++i) ObjectTree::SetCheckState(items[i], c.before[i]);
    tree.view.ClickCheckBox(items[size_t(c.clicked)]);
    EXPECT_EQ(tree.States(), c.after) << c.name;
    EXPECT_EQ(ObjectTree::CheckStateOf(tree.views), 0) << c.name << ": items without a box stay without";
  }
}

// m_bIdle at 0 stands for a running task. The click on T1 would otherwise give 3, 3, 1, 2, 2, as
// the first case above shows.
TEST(ObjectTreeTest, ClicksChangeNothingWhileATaskRuns) {
  Tree tree;
  tree.app.state().m_bIdle = 0;
  tree.view.ClickCheckBox(tree.t[0]);
  EXPECT_EQ(tree.States(), std::vector<int>({2, 2, 2, 2, 2}));
  tree.app.state().m_bIdle = 1;
}

// A parent is checked when its counted children all are, unchecked when none is, and 3 when they
// differ or one is itself 3. Children without a box do not count: {0, 1} gives 1 and {0, 2} gives
// 2. With nothing to count, as in {0, 0}, the parent ends checked.
TEST(ObjectTreeTest, ParentStateFromCountedChildren) {
  struct Case {
    std::vector<int> children;
    int expected;
  } cases[] = {{{2, 2}, 2}, {{1, 1}, 1}, {{2, 1}, 3}, {{3, 1}, 3}, {{0, 0}, 2}, {{0, 1}, 1}, {{0, 2}, 2}};
  for (const Case& c : cases) {
    AppObject app;
    ObjectTree view(app);
    QTreeWidgetItem* root = view.ResetRoot("r");
    for (int s : c.children) view.AddItem(root, "c", 1, s, TreeItemKind::kGroup);
    view.PropagateCheckToParents(root);
    EXPECT_EQ(ObjectTree::CheckStateOf(root), c.expected);
  }
}

// The cut is made at the last opening parenthesis, so "a (b)(c)" keeps "(b)", and a blank before
// the parenthesis stays in the result. A label without one comes back whole. Group kinds need the
// exact label: "Views" gives 1, but "views" gives 0, as do groups that have no kind of their own.
TEST(ObjectTreeTest, LabelsCutBeforeTheLastParenthesisAndGroupKinds) {
  EXPECT_EQ(CutBeforeLastParen("Orders(5)"), "Orders");
  EXPECT_EQ(CutBeforeLastParen("a (b)(c)"), "a (b)");
  EXPECT_EQ(CutBeforeLastParen("Sales by Year (x)"), "Sales by Year ");
  EXPECT_EQ(CutBeforeLastParen("Orders"), "Orders");
  EXPECT_EQ(ObjectKindOfGroup("Views"), 1);
  EXPECT_EQ(ObjectKindOfGroup("Indexes"), 12);
  EXPECT_EQ(ObjectKindOfGroup("Synonyms"), 15);
  EXPECT_EQ(ObjectKindOfGroup("views"), 0);
  EXPECT_EQ(ObjectKindOfGroup("Programmablity"), 0);
  EXPECT_EQ(ObjectKindOfGroup("Statistics"), 0);
}

// Plain byte order would put "b" last, after the capitals. "Order Details" comes before "Orders"
// because the blank after "Order" sorts ahead of the "s".
TEST(ObjectTreeTest, ChildrenSortByLabelIgnoringCase) {
  AppObject app;
  ObjectTree view(app);
  QTreeWidgetItem* root = view.ResetRoot("r");
  for (const char* s : {"Orders", "b", "Order Details", "A"}) view.AddItem(root, s, 1, 0, TreeItemKind::kTable);
  ObjectTree::SortChildren(root);
  QStringList got;
  for (int i = 0; i < root->childCount(); ++i) got << root->child(i)->text(0);
  EXPECT_EQ(got, QStringList({"A", "b", "Order Details", "Orders"}));
}

// Two tables hold an index of the same name: a path tells them apart, and a level
// without its label (or with a label of another case) finds nothing.
TEST(ObjectTreeTest, PathsLeadThroughExactLabels) {
  AppObject app;
  ObjectTree view(app);
  QTreeWidgetItem* root = view.ResetRoot("file.mdf");
  QTreeWidgetItem* tables = view.AddItem(root, "Tables", 3, 0, TreeItemKind::kGroup);
  std::vector<QTreeWidgetItem*> found;
  for (const char* table : {"dbo.Orders", "dbo.Employees"}) {
    QTreeWidgetItem* t = view.AddItem(tables, table, 1, 0, TreeItemKind::kTable);
    // Filled in the order of the loop: found[0] lies under dbo.Orders and found[1] under
    // dbo.Employees.
    found.push_back(view.AddItem(view.AddItem(t, "Indexes", 3, 0, TreeItemKind::kGroup), "PostalCode", 9, 0,
                                 TreeItemKind::kObject));
  }
  struct Case {
    QStringList path;
    QTreeWidgetItem* item;
  };
  // An empty path is the root itself. A table needs its schema here, unlike in TableItem, and a
  // path that goes on below the last item finds nothing rather than stopping at that item.
  const Case cases[] = {
      {{}, root},
      {{"Tables"}, tables},
      {{"Tables", "dbo.Orders", "Indexes", "PostalCode"}, found[0]},
      {{"Tables", "dbo.Employees", "Indexes", "PostalCode"}, found[1]},
      {{"Tables", "dbo.Employees", "Indexes", "postalcode"}, nullptr},
      {{"Tables", "Employees", "Indexes", "PostalCode"}, nullptr},
      {{"Tables", "dbo.Orders", "Indexes", "PostalCode", "more"}, nullptr},
      {{"Views"}, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(view.ItemAtPath(c.path), c.item) << c.path.join('/').toStdString();
}

// A table is found by its whole label or by its name in any schema; no name finds the
// first table, and a tree without tables finds none.
TEST(ObjectTreeTest, TablesAreFoundByLabelOrName) {
  AppObject app;
  ObjectTree view(app);
  // Asked before ResetRoot has made a root, and again below with a root that has no children: both
  // must give null.
  EXPECT_EQ(view.TableItem(""), nullptr);
  QTreeWidgetItem* root = view.ResetRoot("file.mdf");
  EXPECT_EQ(view.TableItem(""), nullptr);
  QTreeWidgetItem* tables = view.AddItem(root, "Tables", 3, 0, TreeItemKind::kGroup);
  QTreeWidgetItem* orders = view.AddItem(tables, "dbo.Orders", 1, 0, TreeItemKind::kTable);
  QTreeWidgetItem* details = view.AddItem(tables, "sales.Order Details", 1, 0, TreeItemKind::kTable);
  struct Case {
    const char* name;
    QTreeWidgetItem* item;
  };
  // The name must be all that follows the schema, so "Details" does not find "sales.Order
  // Details". A schema that is given must match too, which rules out "dbo.Order Details", and case
  // counts, which rules out "orders".
  const Case cases[] = {
      {"dbo.Orders", orders}, {"Orders", orders},    {"Order Details", details}, {"", orders},
      {"orders", nullptr},    {"Details", nullptr}, {"dbo.Order Details", nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(view.TableItem(c.name), c.item) << c.name;
}

}  // namespace
}  // namespace mq::app
