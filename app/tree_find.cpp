/*
 * Walks an item model in display order and tests each label for the search text. FindTreeItem
 * takes one step at a time with NextInTree or PreviousInTree and hands the label to LabelMatches.
 * The caller's TreeSearchState carries the last match from one search to the next.
 */
#include "app/tree_find.h"

#include <QAbstractItemModel>

namespace mq::app {
namespace {

// Digits are not word characters, so "order" is a whole word in "order1".
bool IsWordChar(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }

QModelIndex LastDescendant(const QAbstractItemModel& model, QModelIndex item) {
  for (int n = model.rowCount(item); n > 0; n = model.rowCount(item)) item = model.index(n - 1, 0, item);
  return item;
}

}  // namespace

bool LabelMatches(const QString& label, const QString& text, bool wholeWord) {
  if (text.isEmpty()) return false;
  for (qsizetype from = 0;;) {
    const qsizetype at = label.indexOf(text, from);
    if (at < 0) return false;
    if (!wholeWord) return true;
    const qsizetype end = at + text.size();
    const bool startOk = at == 0 || !IsWordChar(label.at(at - 1));
    const bool endOk = end >= label.size() || !IsWordChar(label.at(end));
    if (startOk && endOk) return true;
    // Resumes one character on, not after the occurrence, so overlapping ones are tried too. In
    // "orders, order" the hit at 0 fails on the "s", and the next one, at 8, ends the label and
    // matches.
    from = at + 1;
  }
}

QModelIndex NextInTree(const QAbstractItemModel& model, const QModelIndex& item) {
  if (model.rowCount(item) > 0) return model.index(0, 0, item);
  // A leaf climbs until it or an ancestor has a next sibling; running out of parents ends the
  // walk.
  for (QModelIndex at = item; at.isValid(); at = at.parent()) {
    const QModelIndex parent = at.parent();
    if (at.row() + 1 < model.rowCount(parent)) return model.index(at.row() + 1, 0, parent);
  }
  return {};
}

QModelIndex PreviousInTree(const QAbstractItemModel& model, const QModelIndex& item) {
  if (!item.isValid()) return {};
  // The item shown just above is the deepest last descendant of the previous sibling, not the
  // sibling itself.
  if (item.row() > 0) return LastDescendant(model, model.index(item.row() - 1, 0, item.parent()));
  return item.parent();
}

QModelIndex FindTreeItem(const QAbstractItemModel& model, const QModelIndex& selected, QString text, bool matchCase,
                         bool forward, bool wholeWord, TreeSearchState& state) {
  if (text.isEmpty()) return {};
  if (!matchCase) text = text.toLower();
  while (!text.isEmpty() && text.back() == QLatin1Char(' ')) text.chop(1);
  if (text.isEmpty()) return {};
  const QModelIndex root = model.index(0, 0);
  if (!root.isValid()) return {};
  // The walk yields only column 0 indexes, so the start must be one too for the comparison with it
  // to work.
  const QModelIndex start = selected.isValid() ? selected.siblingAtColumn(0) : root;
  QModelIndex at = start;
  for (;;) {
    at = forward ? NextInTree(model, at) : PreviousInTree(model, at);
    if (!at.isValid() || at == start) return {};
    // Tested before the label, so the root is never reported as a match itself.
    if (at == root) return state.restartItem;
    QString label = model.data(at, Qt::DisplayRole).toString();
    if (!matchCase) label = label.toLower();
    if (LabelMatches(label, text, wholeWord)) {
      state.restartItem = at;
      return at;
    }
  }
}

}  // namespace mq::app
