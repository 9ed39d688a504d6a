/*
 * Holds the object tree and turns mouse and key input into signals. A left press is tested against
 * the check box first, then against the label: ClickCheckBox() updates states up and down the
 * tree, while ClickLabel() reads the item's stored roles and emits at most one signal for what was
 * picked. Both do nothing unless the application is idle. The lookups and the upward pass start
 * from or stop at root_, so ResetRoot() has to come before any items are hung under it.
 */
#include "app/object_tree.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <array>

#include "app/app_object.h"
#include "app/tree_icons.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "values/sql_names.h"

namespace mq::app {

namespace {

// The position is the contract: index + 1 is the kind sent with objectClicked(), so "Views" is 1
// and "Triggers" is 7. Reordering the entries would change the numbers receivers get.
const std::array<const char*, 15> kPreviewGroups = {
    "Views",        "Functions",  "Stored Procedures", "Rules",   "DataTypes",
    "Defaults",     "Triggers",   "Primary Keys",      "Unique Keys", "Foreign Keys",
    "Constraints",  "Indexes",    "Table Defaults",    "Sequences", "Synonyms"};

// Exposes the delegate's option set-up, to find where it draws the check box.
class CheckDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void Init(QStyleOptionViewItem* option, const QModelIndex& index) const { initStyleOption(option, index); }
};

// Qt has no value for "no box", so 0 falls to Unchecked here; SetCheckState() handles 0 itself and
// does not ask.
Qt::CheckState QtState(int state) {
  return state == 2 ? Qt::Checked : state == 3 ? Qt::PartiallyChecked : Qt::Unchecked;
}

}  // namespace

int ObjectKindOfGroup(const QString& label) {
  for (size_t i = 0; i < kPreviewGroups.size(); ++i) {
    if (label == QLatin1String(kPreviewGroups[i])) return int(i) + 1;
  }
  return 0;
}

// Only the last parenthesis counts: "f(a)(b)" becomes "f(a)", and a label that starts with its
// only "(" becomes empty.
QString CutBeforeLastParen(const QString& label) {
  int at = label.lastIndexOf(QLatin1Char('('));
  return at < 0 ? label : label.left(at);
}

ObjectTree::ObjectTree(AppObject& app, QWidget* parent) : QTreeWidget(parent), app_(app) {
  setColumnCount(1);
  header()->hide();
  setRootIsDecorated(true);
  // CheckBoxRect() casts the delegate back to this type without a check, so any replacement must
  // derive from CheckDelegate.
  setItemDelegate(new CheckDelegate(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setIconSize(QSize(16, 16));
  setUniformRowHeights(true);
  setExpandsOnDoubleClick(true);
}

// clear() deletes every item, so item pointers kept from before this call are no longer valid.
QTreeWidgetItem* ObjectTree::ResetRoot(const QString& label) {
  clear();
  root_ = AddItem(nullptr, label, 0, 1, TreeItemKind::kRoot);
  return root_;
}

QTreeWidgetItem* ObjectTree::AddItem(QTreeWidgetItem* parent, const QString& label, int image, int checkState,
                                    TreeItemKind kind, int32_t objectId, int tableIndex) {
  auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
  item->setText(0, label);
  item->setIcon(0, TreeIcon(image));
  item->setData(0, kRoleItemKind, int(kind));
  item->setData(0, kRoleObjectId, objectId);
  item->setData(0, kRoleTableIndex, tableIndex);
  // Qt::ItemIsUserCheckable is left out on purpose of the flags: boxes change only through
  // SetCheckState(), so Qt cannot toggle one without the parents being recomputed.
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  SetCheckState(item, checkState);
  return item;
}

int ObjectTree::CheckStateOf(const QTreeWidgetItem* item) {
  return item ? item->data(0, kRoleCheckState).toInt() : 0;
}

// The state is stored twice: the private role holds all four values and is the one read back, Qt's
// role only drives the drawing. An empty QVariant there removes the box, whereas Unchecked would
// draw an empty one.
void ObjectTree::SetCheckState(QTreeWidgetItem* item, int state) {
  if (!item) return;
  item->setData(0, kRoleCheckState, state);
  if (state == 0) {
    item->setData(0, Qt::CheckStateRole, QVariant());
  } else {
    item->setData(0, Qt::CheckStateRole, QtState(state));
  }
}

// The children are detached, sorted and put back as the same objects, so pointers to them stay
// valid. The stable sort keeps labels that differ only in case in their earlier order.
void ObjectTree::SortChildren(QTreeWidgetItem* item) {
  if (!item) return;
  QList<QTreeWidgetItem*> kids = item->takeChildren();
  std::stable_sort(kids.begin(), kids.end(), [](QTreeWidgetItem* a, QTreeWidgetItem* b) {
    return QString::compare(a->text(0), b->text(0), Qt::CaseInsensitive) < 0;
  });
  item->addChildren(kids);
}

// Recomputes item and each ancestor up to the root from their direct children, bottom up, so every
// level sees the new state below it. Children without a box do not count: states 2, 2, 1 and 0
// give counted 3 and checked 2, so 3 (partly). States 1 and 3 also give 3, and 1 and 1 give 1.
void ObjectTree::PropagateCheckToParents(QTreeWidgetItem* item) {
  while (item) {
    int counted = 0, checked = 0, partly = 0;
    for (int i = 0; i < item->childCount(); ++i) {
      int s = CheckStateOf(item->child(i));
      if (s == 0) continue;
      ++counted;
      if (s == 2) ++checked;
      if (s == 3) ++partly;
    }
    int state = checked == counted ? 2 : (checked > 0 || partly > 0) ? 3 : 1;
    SetCheckState(item, state);
    if (item == root_) break;
    item = item->parent();
  }
  emit checkStatesChanged();
}

// Copies item's state to a child labelled "Tables" and to that group's children. Other groups keep
// their states, and so do levels further down, such as the groups beneath a single table. The test
// is on the label text, so renaming the group would stop the copying.
void ObjectTree::PropagateCheckToChildren(QTreeWidgetItem* item) {
  if (!item || item->childCount() == 0) return;
  int s = CheckStateOf(item);
  for (int i = 0; i < item->childCount(); ++i) {
    QTreeWidgetItem* c = item->child(i);
    bool cIsTables = c->text(0) == QLatin1String("Tables");
    for (int j = 0; j < c->childCount(); ++j) {
      QTreeWidgetItem* g = c->child(j);
      if (g->text(0) == QLatin1String("Tables") || cIsTables) SetCheckState(g, s);
    }
    if (cIsTables) SetCheckState(c, s);
  }
}

void ObjectTree::ClickCheckBox(QTreeWidgetItem* item) {
  if (!item || !app_.IsIdle()) return;
  // Only an unchecked box becomes checked; a partly checked one goes to unchecked.
  SetCheckState(item, CheckStateOf(item) == 1 ? 2 : 1);
  // Going up first gives the parent its new state, which the downward pass then reads. For the
  // "Tables" group the parent is the root, and the pass from there carries the new state to the
  // tables. The last signal is sent after both passes, when all states are settled.
  if (QTreeWidgetItem* parent = item->parent()) {
    PropagateCheckToParents(parent);
    PropagateCheckToChildren(parent);
  } else {
    PropagateCheckToChildren(item);
  }
  emit checkStatesChanged();
}

QTreeWidgetItem* ObjectTree::ChildLabelled(const QTreeWidgetItem* parent, const QString& label) {
  for (int i = 0; parent && i < parent->childCount(); ++i) {
    if (parent->child(i)->text(0) == label) return parent->child(i);
  }
  return nullptr;
}

// An empty list gives the root itself, or null before ResetRoot().
QTreeWidgetItem* ObjectTree::ItemAtPath(const QStringList& labels) const {
  QTreeWidgetItem* item = root_;
  for (const QString& label : labels) {
    item = ChildLabelled(item, label);
    if (!item) return nullptr;
  }
  return item;
}

QTreeWidgetItem* ObjectTree::TableItem(const QString& name) const {
  if (!root_ || root_->childCount() == 0) return nullptr;
  // The tables are found by position, not by label, so their group must be the first child added
  // to the root.
  QTreeWidgetItem* tables = root_->child(0);
  for (int i = 0; i < tables->childCount(); ++i) {
    if (name.isEmpty() || TableLabelNames(tables->child(i)->text(0).toStdString(), name.toStdString()))
      return tables->child(i);
  }
  return nullptr;
}

// The item is selected first, so it becomes current even when no database or an empty table list
// ends the call without a signal.
void ObjectTree::ClickLabel(QTreeWidgetItem* item) {
  if (!item || !app_.IsIdle()) return;
  setCurrentItem(item);
  const std::optional<OpenedDatabase> database = app_.database();
  if (!database || database->catalog.m_listTables.empty() || !root_ || root_->childCount() == 0) return;
  app_.m_bKeepSession = 1;
  QString cut = CutBeforeLastParen(item->text(0));
  auto kind = static_cast<TreeItemKind>(item->data(0, kRoleItemKind).toInt());
  QTreeWidgetItem* parent = item->parent();
  if (!parent) {
    emit splashClicked();
    return;
  }
  if (kind == TreeItemKind::kTable && parent->text(0) == QLatin1String("Tables")) {
    int index = item->data(0, kRoleTableIndex).toInt();
    // The index was stored when the item was made; this check keeps one outside the current table
    // list, including the default -1, from reaching the receivers.
    if (index < 0 || size_t(index) >= database->catalog.m_listTables.size()) return;
    emit tableClicked(index, item->data(0, kRoleObjectId).toInt());
    return;
  }
  int objectKind = ObjectKindOfGroup(parent->text(0));
  // Both tests are needed: the parent's label gives the kind number, and the item's own role shows
  // that it is an object, not some other node under a group with that name.
  if (objectKind != 0 && kind == TreeItemKind::kObject) {
    emit objectClicked(objectKind, item->data(0, kRoleObjectId).toInt(), cut);
    return;
  }
  emit splashClicked();
}

QRect ObjectTree::CheckBoxRect(QTreeWidgetItem* item) const {
  // The empty rectangle contains no point, so a press can never toggle an item without a box.
  if (!item || CheckStateOf(item) == 0) return {};
  QModelIndex index = indexFromItem(item);
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  option.rect = visualRect(index);
  // Init() fills in the check box feature, icon and text from the item; without them the style
  // could not tell where the box is drawn.
  static_cast<CheckDelegate*>(itemDelegate())->Init(&option, index);
  return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void ObjectTree::mousePressEvent(QMouseEvent* event) {
  QTreeWidgetItem* item = itemAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && item) {
    if (CheckBoxRect(item).contains(event->position().toPoint())) {
      ClickCheckBox(item);
      return;  // the box neither selects nor expands
    }
    QRect row = visualItemRect(item);
    // The row's rectangle starts after the indentation, so a press on the expand arrow lies to its
    // left and goes on to QTreeWidget, which opens or closes the branch.
    if (row.contains(event->position().toPoint()) && event->position().x() >= row.left()) {
      if (!app_.IsIdle()) return;  // no selection change while a task runs
      ClickLabel(item);
      return;
    }
  }
  // Reached by other buttons, empty space and the arrow area; while a task runs these presses are
  // dropped as well.
  if (!app_.IsIdle()) return;
  QTreeWidget::mousePressEvent(event);
}

void ObjectTree::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!app_.IsIdle()) return;
  QTreeWidget::mouseDoubleClickEvent(event);
}

void ObjectTree::keyPressEvent(QKeyEvent* event) {
  if (!app_.IsIdle()) {
    event->ignore();  // the selection stays while a task runs; shortcuts go on to the window
    return;
  }
  QTreeWidgetItem* current = currentItem();
  // Without a current item the state is 0, so Space then falls through to QTreeWidget, as it does
  // for items without a box.
  if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && CheckStateOf(current) != 0) {
    ClickCheckBox(current);
    event->accept();
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

}  // namespace mq::app
