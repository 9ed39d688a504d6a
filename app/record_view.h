// RecordView: the right pane. It shows one of three things: the
// record grid of a table (1), the splash picture (2) or the script of one object (3).
// The grid and the script box exist only while their mode is shown.
#pragma once

#include <QTableView>
#include <QTextEdit>
#include <QWidget>
#include <memory>

#include "app/record_model.h"

namespace mq::app {

// The read-only script box: a key first moves the caret to the start of the text, a
// click hides the selection.
class CMyRichEditCtl : public QTextEdit {
  Q_OBJECT
 public:
  explicit CMyRichEditCtl(QWidget* parent = nullptr);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
};

class RecordView : public QWidget {
  Q_OBJECT
 public:
  enum Mode { kGrid = 1, kSplash = 2, kScript = 3 };
  explicit RecordView(QWidget* parent = nullptr);
  ~RecordView() override;

  // 1 record grid, 2 splash picture, 3 script text; any other value does nothing.
  void SetDisplayMode(int mode);
  int DisplayMode() const { return mode_; }

  // The grid and its rows while mode 1 is shown, else nullptr.
  QTableView* Grid() const { return grid_; }
  RecordTableModel* GridModel() const { return model_.get(); }
  // The script box while mode 3 is shown, else nullptr.
  CMyRichEditCtl* ScriptBox() const { return script_; }

  // Empties the grid and gives it one column per heading, 100 pixels wide.
  void ResetGrid(const QStringList& headings);
  // Shows a script: the red heading line, an empty line, the script in green and a
  // line holding "/".
  void ShowScript(const QString& script);

  static const char* const kScriptHeading;

 signals:
  // The grid let go of its rows (it was emptied or closed): their memory has gone back.
  void rowsReleased();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void DestroyGrid();
  // Gives the grid a new, empty row header.
  void NewRowHeader();
  void DestroyScript();

  int mode_ = 0;
  QTableView* grid_ = nullptr;
  std::unique_ptr<RecordTableModel> model_;
  CMyRichEditCtl* script_ = nullptr;
  QPixmap splash_;
};

}  // namespace mq::app
