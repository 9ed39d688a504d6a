/*
 * Asks for the folder of a database's filestream files and puts it into the shared AppState.
 * Opening the dialog clears the folder, and a successful browse stores the new one at once. OK and
 * Cancel only close the dialog with their result and leave the state as it is.
 */
#include "app/filestream_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/controls/color_button.h"
#include "engine/app_state.h"

namespace mq::app {

FilestreamDialog::FilestreamDialog(mq::AppState& state, std::function<QString(QWidget*)> browse, QWidget* parent)
    : QDialog(parent), state_(state), browseFolder_(std::move(browse)) {
  setWindowTitle("Filestream files location");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  auto* text = new QLabel(
      "This database contains filestream datatype tables so if you can reapir those tables please select the "
      "filestream files folder path. ",
      this);
  text->setWordWrap(true);
  text->setFont(QFont("Times New Roman", 12));
  folder_ = new QLineEdit(this);
  // Read-only, so a user can change the path only by browsing, which updates the state with it.
  folder_->setReadOnly(true);
  browse_ = new ColorButton("Browse", this);
  auto* ok = new ColorButton("OK", this);
  auto* cancel = new ColorButton("Cancel", this);
  ok->setDefault(true);
  auto* row = new QHBoxLayout;
  row->addWidget(folder_);
  row->addWidget(browse_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(text);
  layout->addLayout(row);
  layout->addLayout(buttons);
  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowseFileStreamFolder(); });
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  // The dialog keeps a reference, so the state must outlive it.
  state_.m_strFileStreamFolder.clear();
}

void FilestreamDialog::OnBrowseFileStreamFolder() {
  QString chosen = browseFolder_ ? browseFolder_(this) : QString();
  // A cancelled browse, or no browse function, keeps the earlier choice.
  if (chosen.isEmpty()) return;
  // Drops trailing separators of either kind: "/srv/fs//" becomes "/srv/fs", while a lone "/"
  // stays.
  while (chosen.size() > 1 && (chosen.endsWith(QLatin1Char('/')) || chosen.endsWith(QLatin1Char('\\'))))
    chosen.chop(1);
  state_.m_strFileStreamFolder = chosen.toStdString();
  folder_->setText(chosen);
}

}  // namespace mq::app
