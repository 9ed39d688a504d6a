// Find / Find Next in the object tree: a walk over the tree's items in display order
// from the selected item, matching labels with or without case and as whole words.
#pragma once

#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QString>

class QAbstractItemModel;

namespace mq::app {

// Whether label holds text (both already in the case to compare). With wholeWord an
// occurrence counts only when the characters around it are neither letters nor "_".
bool LabelMatches(const QString& label, const QString& text, bool wholeWord);

// The search state that lives between Find steps.
struct TreeSearchState {
  QPersistentModelIndex restartItem;  // the last match, or the root after the text changed
  QPersistentModelIndex lastFound;
  bool findForward = true;
};

// FindTreeItem: walks from `selected` (from the root when it is invalid or the root)
// in display order, forward or backward, and returns the first item whose label holds
// the text (it also becomes the restart item). Returns the restart item when a
// backward walk reaches the root, and an invalid index when the text is empty or the
// walk runs out of items. The root is the model's first top-level item.
QModelIndex FindTreeItem(const QAbstractItemModel& model, const QModelIndex& selected, QString text, bool matchCase,
                         bool forward, bool wholeWord, TreeSearchState& state);

// The item after / before `item` in display order (invalid at the end).
QModelIndex NextInTree(const QAbstractItemModel& model, const QModelIndex& item);
QModelIndex PreviousInTree(const QAbstractItemModel& model, const QModelIndex& item);

}  // namespace mq::app
