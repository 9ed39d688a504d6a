/*
 * Checks the tree search on a small in-memory model of nine items. The fixture builds the tree and
 * translates between labels and indexes, so the cases can name items by their text. One table of
 * cases covers case, direction and whole words; separate tests cover the label comparison, the
 * restart item and the raw steps that the search is built on.
 */
#include "app/tree_find.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>

namespace mq::app {
namespace {

// The object tree's shape: one root, groups, objects.
class TreeFindTest : public ::testing::Test {
 protected:
  // The labels are all different, so Item can find each one by its exact text. They mix capitals,
  // an underscore, a plural and counts in brackets to give the matching rules something to tell
  // apart.
  void SetUp() override {
    auto* root = new QStandardItem("/data/Sales.mdf");
    model.appendRow(root);
    auto* tables = new QStandardItem("Tables");
    root->appendRow(tables);
    for (const char* t : {"Order Details(2155)", "Orders(830)", "Order_Lines(10)", "Customers(91)"})
      tables->appendRow(new QStandardItem(t));
    auto* views = new QStandardItem("Views");
    root->appendRow(views);
    for (const char* v : {"Orders Qry", "order summary"}) views->appendRow(new QStandardItem(v));
  }

  // An empty label matches no item and gives an invalid index, which the search takes as nothing
  // selected.
  QModelIndex Item(const QString& label) {
    const auto found = model.findItems(label, Qt::MatchExactly | Qt::MatchRecursive);
    return found.isEmpty() ? QModelIndex() : found.first()->index();
  }
  QString Label(const QModelIndex& i) { return i.isValid() ? i.data().toString() : QStringLiteral("<none>"); }

  QStandardItemModel model;
};

TEST_F(TreeFindTest, FindsByCaseWordAndDirection) {
  struct Case {
    const char* from;  // "" = nothing selected
    const char* text;
    bool matchCase, forward, wholeWord;
    const char* expected;
  };
  // With case and whole word on, "Order" after "Order Details(2155)" finds nothing: "Orders(830)"
  // and "Orders Qry" fail on the "s", "Order_Lines(10)" on the underscore and "order summary" on
  // its small "o". Without case the last one matches.
  const Case cases[] = {
      {"", "order", false, true, false, "Order Details(2155)"},
      {"/data/Sales.mdf", "order", false, true, false, "Order Details(2155)"},
      {"Order Details(2155)", "order", false, true, false, "Orders(830)"},
      {"Orders(830)", "order", false, true, false, "Order_Lines(10)"},
      {"Customers(91)", "order", false, true, false, "Orders Qry"},
      {"", "Order", true, true, true, "Order Details(2155)"},
      {"Order Details(2155)", "Order", true, true, true, "<none>"},
      {"Order Details(2155)", "order", false, true, true, "order summary"},
      {"", "ORDER", true, true, false, "<none>"},
      {"", "orders   ", false, true, false, "Orders(830)"},
      {"", "tab", false, true, false, "Tables"},
      {"Customers(91)", "order", false, false, false, "Order_Lines(10)"},
      {"Views", "qry", false, false, false, "<none>"},
      {"order summary", "zzz", false, true, false, "<none>"},
      {"", "", false, true, false, "<none>"},
      {"", "   ", false, true, false, "<none>"},
      // A whole word may stand beside digits and punctuation.
      {"Views", "830", false, false, true, "Orders(830)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " / " + c.text);
    TreeSearchState state;
    const QModelIndex found =
        FindTreeItem(model, Item(c.from), c.text, c.matchCase, c.forward, c.wholeWord, state);
    EXPECT_EQ(Label(found), c.expected);
    // A hit must also be stored as the restart item.
    if (found.isValid()) {
      EXPECT_EQ(QModelIndex(state.restartItem), found);
    }
  }
}

TEST(LabelMatches, WholeWordNeedsNonLettersAround) {
  EXPECT_TRUE(LabelMatches("order details", "order", true));
  EXPECT_FALSE(LabelMatches("orders", "order", true));
  EXPECT_FALSE(LabelMatches("order_lines", "order", true));
  EXPECT_FALSE(LabelMatches("suborder", "order", true));
  // The first occurrence fails, a later one matches.
  EXPECT_TRUE(LabelMatches("orders, order", "order", true));
  // A dot before and a bracket after both count as word borders.
  EXPECT_TRUE(LabelMatches("x.order(5)", "order", true));
  EXPECT_TRUE(LabelMatches("order1", "order", true));
  EXPECT_TRUE(LabelMatches("orders", "order", false));
}

TEST_F(TreeFindTest, BackwardWalkReachingTheRootGivesTheRestartItem) {
  TreeSearchState state;
  // No match before the first group: the walk reaches the root.
  EXPECT_FALSE(FindTreeItem(model, Item("Tables"), "zzz", false, false, false, state).isValid());
  // The same search now returns this item although its label lacks "zzz", which shows that the
  // result comes from the state and not from a match.
  state.restartItem = Item("Orders(830)");
  EXPECT_EQ(Label(FindTreeItem(model, Item("Tables"), "zzz", false, false, false, state)), "Orders(830)");
}

TEST_F(TreeFindTest, StepsWalkEveryItemInDisplayOrder) {
  QStringList forward, backward;
  for (QModelIndex i = model.index(0, 0); i.isValid(); i = NextInTree(model, i)) forward << Label(i);
  EXPECT_EQ(forward, QStringList({"/data/Sales.mdf", "Tables", "Order Details(2155)", "Orders(830)",
                                  "Order_Lines(10)", "Customers(91)", "Views", "Orders Qry", "order summary"}));
  // Starts at the last item and prepends, so the list comes out in display order. Equality with
  // the forward list shows that each step undoes the other.
  for (QModelIndex i = Item("order summary"); i.isValid(); i = PreviousInTree(model, i)) backward.prepend(Label(i));
  EXPECT_EQ(backward, forward);
}

}  // namespace
}  // namespace mq::app
