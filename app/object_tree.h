// ObjectTree: the object tree of the opened database, with three-state check boxes.
// Items carry their identity as data (what they are, the object id, the table's
// position in the engine's list), never their label: a table named "x(y)" is listed as
// itself and two keys of the same name on two tables are told apart.
//
// Check states (CheckState): 0 no box, 1 unchecked, 2 checked, 3 partly checked.
#pragma once

#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <cstdint>

namespace mq::app {

class AppObject;

enum class TreeItemKind { kRoot = 1, kGroup, kTable, kColumn, kObject };

// Data roles of the tree's items.
constexpr int kRoleItemKind = Qt::UserRole + 1;
constexpr int kRoleObjectId = Qt::UserRole + 2;
constexpr int kRoleTableIndex = Qt::UserRole + 3;
constexpr int kRoleCheckState = Qt::UserRole + 4;

// The group labels under which a click previews an object: 1 "Views" ... 15
// "Synonyms"; 0 for any other label (compared exactly).
int ObjectKindOfGroup(const QString& label);
// A label cut before its last "(" (the whole label when it has none).
QString CutBeforeLastParen(const QString& label);

class ObjectTree : public QTreeWidget {
  Q_OBJECT
 public:
  ObjectTree(AppObject& app, QWidget* parent = nullptr);

  QTreeWidgetItem* RootItem() const { return root_; }
  // Empties the tree and inserts a root with the label, unchecked.
  QTreeWidgetItem* ResetRoot(const QString& label);

  // Inserts an item under parent (nullptr: a new root), with a picture of the tree's
  // list, a check state and its identity.
  QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const QString& label, int image, int checkState,
                           TreeItemKind kind, int32_t objectId = 0, int tableIndex = -1);

  // The child of parent labelled exactly label (nullptr when there is none).
  static QTreeWidgetItem* ChildLabelled(const QTreeWidgetItem* parent, const QString& label);
  // The item reached from the root through labels, one per level ("Tables",
  // "dbo.Orders", "Indexes", "ShippedDate"); nullptr when a level has no such label.
  QTreeWidgetItem* ItemAtPath(const QStringList& labels) const;
  // The table labelled name ("dbo.Orders", or "Orders" of any schema) under the root's
  // first group, the group's first table when name is empty; nullptr when there is none.
  QTreeWidgetItem* TableItem(const QString& name) const;

  static int CheckStateOf(const QTreeWidgetItem* item);
  static void SetCheckState(QTreeWidgetItem* item, int state);
  // Sorts the children of item by label, ignoring case.
  static void SortChildren(QTreeWidgetItem* item);

  void PropagateCheckToParents(QTreeWidgetItem* item);
  void PropagateCheckToChildren(QTreeWidgetItem* item);

  // What a click on the check box and on the label do (the mouse handler calls them;
  // Space on the current item toggles its box as a click does).
  void ClickCheckBox(QTreeWidgetItem* item);
  void ClickLabel(QTreeWidgetItem* item);
  // The rectangle of an item's check box, in viewport coordinates.
  QRect CheckBoxRect(QTreeWidgetItem* item) const;

 signals:
  // A table's label was clicked while idle: list its rows.
  void tableClicked(int tableIndex, int32_t tableId);
  // An object under one of the fifteen groups: preview it.
  void objectClicked(int objectKind, int32_t objectId, const QString& cutLabel);
  // A box was toggled or recomputed: the commands that follow the root's state update.
  void checkStatesChanged();
  // The root, a group or any other node: the splash picture.
  void splashClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  AppObject& app_;
  QTreeWidgetItem* root_ = nullptr;
};

}  // namespace mq::app
