/*
 * Fills one pane with a table's record grid, a start picture or an object's script, and builds or
 * deletes child widgets as the mode changes. SetDisplayMode is the hub: it destroys the children
 * of the other modes before it creates its own. ResetGrid and ShowScript then fill what it made,
 * and do nothing when their child is absent. The grid and its model are made and destroyed
 * together. The picture has no widget: paintEvent draws it when neither grid nor script box
 * exists.
 */
#include "app/record_view.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QTextCursor>
#include <QVBoxLayout>

namespace mq::app {

const char* const RecordView::kScriptHeading = "-- DDL script for selected item ";

namespace {

// The splash picture, 640 by 300 at the most: white to the buttons' orange from its top
// to its bottom, so that a pane shorter than the picture still shows the whole gradient.
QPixmap MakeSplash(int height, qreal pixelRatio) {
  // The pixmap is sized in device pixels but drawn in logical ones: height 180 at ratio 1.5 gives
  // 960 by 270. The ratio is set before the painter opens, so that the drawing is scaled.
  QPixmap pm((QSizeF(640, height) * pixelRatio).toSize());
  pm.setDevicePixelRatio(pixelRatio);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, height);
  g.setColorAt(0, QColor(255, 255, 255));
  g.setColorAt(1, QColor(249, 149, 64));
  p.fillRect(QRect(0, 0, 640, height), g);
  p.setPen(QColor(120, 60, 10));
  QFont f("Times New Roman");
  f.setPointSize(22);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(20, 60, 600, 50), Qt::AlignLeft, QStringLiteral("Marquon Tessaly SQL Recovery"));
  f.setPointSize(12);
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRect(20, 120, 600, 80), Qt::AlignLeft | Qt::TextWordWrap,
             QStringLiteral("Repairs corrupted MS SQL database files.\nSelect a table in the tree to see its "
                            "records, or an object to see its script."));
  return pm;
}

}  // namespace

CMyRichEditCtl::CMyRichEditCtl(QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QTextEdit::NoWrap);
  // setReadOnly picks interaction flags of its own, so these must be set after it.
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

void CMyRichEditCtl::keyPressEvent(QKeyEvent* event) {
  QTextCursor c = textCursor();
  // This moves the anchor too, so a selection goes as well. The base class then applies the key
  // from position 0.
  c.setPosition(0);
  setTextCursor(c);
  QTextEdit::keyPressEvent(event);
}

void CMyRichEditCtl::mousePressEvent(QMouseEvent* event) {
  QTextCursor c = textCursor();
  c.clearSelection();
  setTextCursor(c);
  QTextEdit::mousePressEvent(event);
}

RecordView::RecordView(QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setAutoFillBackground(true);
  // The layout must exist by now, since the other modes add their child to it.
  SetDisplayMode(kSplash);
}

RecordView::~RecordView() {
  // Left to QWidget, the grid would be deleted only after the member model_ was gone.
  DestroyGrid();
  DestroyScript();
}

void RecordView::DestroyGrid() {
  if (grid_) {
    // The view goes before the model it reads from.
    delete grid_;
    grid_ = nullptr;
  }
  // Without a model no rows were held, so the signal is sent only after a real release.
  if (!model_) return;
  model_.reset();
  emit rowsReleased();
}

void RecordView::DestroyScript() {
  delete script_;
  script_ = nullptr;
}

void RecordView::SetDisplayMode(int mode) {
  switch (mode) {
    case kGrid:
      DestroyScript();
      // Choosing the grid again keeps the present one with its rows; ResetGrid empties it.
      if (!grid_) {
        model_ = std::make_unique<RecordTableModel>();
        grid_ = new QTableView(this);
        grid_->setObjectName(QStringLiteral("recordGrid"));
        // The view does not own its model; model_ does.
        grid_->setModel(model_.get());
        grid_->setShowGrid(true);
        grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid_->setWordWrap(false);
        NewRowHeader();
        grid_->horizontalHeader()->setDefaultSectionSize(100);
        grid_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        QFont headerFont(QStringLiteral("Times New Roman"));
        headerFont.setPointSize(12);
        grid_->horizontalHeader()->setFont(headerFont);
        layout()->addWidget(grid_);
      }
      break;
    case kSplash:
      DestroyGrid();
      DestroyScript();
      update();
      break;
    case kScript:
      DestroyGrid();
      if (!script_) {
        script_ = new CMyRichEditCtl(this);
        script_->setObjectName(QStringLiteral("scriptBox"));
        layout()->addWidget(script_);
      }
      break;
    default:
      // Returning here leaves mode_ and the children as they were.
      return;
  }
  mode_ = mode;
}

void RecordView::NewRowHeader() {
  // The header keeps a few bytes per row, and its storage once grown; a new header
  // holds nothing (the old one goes with the view's replacement).
  auto* rows = new QHeaderView(Qt::Vertical, grid_);
  grid_->setVerticalHeader(rows);
  // These settings belong to the header and not to the grid, so each new one needs them again.
  // Fixed heights spare measuring rows.
  rows->setSectionResizeMode(QHeaderView::Fixed);
  rows->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
  rows->hide();
}

void RecordView::ResetGrid(const QStringList& headings) {
  if (!model_) return;
  model_->Reset(headings);
  emit rowsReleased();
  NewRowHeader();
  // The columns exist only once the model has its headings, so the widths come last.
  for (int i = 0; i < headings.size(); ++i) grid_->setColumnWidth(i, 100);
}

void RecordView::ShowScript(const QString& script) {
  if (!script_) return;
  script_->clear();
  QTextCursor cursor(script_->document());
  QTextCharFormat heading;
  heading.setFontItalic(true);
  heading.setForeground(QColor(255, 0, 0));
  heading.setFontPointSize(10);
  heading.setFontFamilies({QStringLiteral("Courier")});
  cursor.insertText(QString::fromLatin1(kScriptHeading) + QStringLiteral("\n\n"), heading);
  QTextCharFormat body;
  body.setFontWeight(QFont::Bold);
  body.setForeground(QColor(0, 255, 0));
  body.setFontPointSize(10);
  body.setFontFamilies({QStringLiteral("Times New Roman")});
  QString text = script;
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  cursor.insertText(text + QStringLiteral("\n/\n"), body);
  // A new cursor stands at position 0, so the box shows the heading and not the script's end.
  QTextCursor start(script_->document());
  script_->setTextCursor(start);
}

void RecordView::paintEvent(QPaintEvent*) {
  if (grid_ || script_) return;
  // Drawn for the pane's height and the screen's scale, and kept while they stay.
  constexpr int kSplashHeight = 300;
  // At least 1, because a pixmap of height 0 would be null and could not be painted on.
  const int height = std::max(1, std::min(kSplashHeight, this->height()));
  const qreal ratio = devicePixelRatioF();
  if (splash_.isNull() || splash_.devicePixelRatio() != ratio || splash_.deviceIndependentSize().height() != height)
    splash_ = MakeSplash(height, ratio);
  QPainter p(this);
  p.drawPixmap(0, 0, splash_);
}

}  // namespace mq::app
