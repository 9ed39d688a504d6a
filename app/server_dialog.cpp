/*
 * Asks which SQL Server a save goes to, how to log in there and where the new database's files go.
 * The constructor builds the controls and connects them to the handlers; the handlers move the
 * controls between allowed states, with CheckDefault() keeping the radios and defaultLocation_ in
 * step. The answer reaches request_ only in accept(), so a caller reads request() after the dialog
 * ends with kIdOk. SetRequest() fills in an earlier login and belongs before the dialog is shown.
 */
#include "app/server_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/controls/color_button.h"
#include "app/help_file.h"
#include "app/message_dialog.h"
#include "engine/app_state.h"

namespace mq::app {

QString WithFinalSeparator(const QString& path) {
  // Adding a separator to an empty path would turn "no folder" into the root folder "/".
  if (path.isEmpty()) return path;
  // The path belongs to the server's machine, so its own text decides, not the platform this runs
  // on: "D:\Data" becomes "D:\Data\" and "rel" becomes "rel/".
  const QChar sep = path.contains(QLatin1Char('\\')) ? QLatin1Char('\\') : QLatin1Char('/');
  return path.endsWith(sep) ? path : path + sep;
}

ServerDialog::ServerDialog(std::function<QString(QWidget*)> browse,
                           std::function<void(const QString&, const QString&)> message, QWidget* parent)
    : QDialog(parent), browseFolder_(std::move(browse)), message_(std::move(message)) {
  setWindowTitle("Server Instance");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto* prompt = new QLabel("Please Enter Your Server Name  (Server Name\\Instance Name)", this);
  prompt->setFont(QFont("Times New Roman", 12));
  server_ = new QLineEdit(this);

  // Radio buttons exclude each other within one parent, so the two group boxes keep the login
  // choice and the destination choice independent.
  auto* auth = new QGroupBox("Authentication", this);
  integrated_ = new QRadioButton("Integrated (Kerberos)", auth);
  sqlLogin_ = new QRadioButton("SQL Server login", auth);
  login_ = new QLineEdit(auth);
  password_ = new QLineEdit(auth);
  password_->setEchoMode(QLineEdit::Password);
  login_->setPlaceholderText("Login");
  password_->setPlaceholderText("Password");
  auto* authLayout = new QVBoxLayout(auth);
  authLayout->addWidget(integrated_);
  authLayout->addWidget(sqlLogin_);
  auto* loginRow = new QHBoxLayout;
  loginRow->addWidget(login_);
  loginRow->addWidget(password_);
  authLayout->addLayout(loginRow);
  (request_.login.integrated ? integrated_ : sqlLogin_)->setChecked(true);

  auto* dest = new QGroupBox("Select Destination", this);
  defaultRadio_ = new QRadioButton("Default SQL Location ", dest);
  newRadio_ = new QRadioButton("Select New Location", dest);
  folder_ = new QLineEdit(dest);
  browse_ = new ColorButton("Browse", dest);
  auto* destLayout = new QVBoxLayout(dest);
  destLayout->addWidget(defaultRadio_);
  destLayout->addWidget(newRadio_);
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder_);
  folderRow->addWidget(browse_);
  destLayout->addLayout(folderRow);

  ok_ = new ColorButton("OK", this);
  auto* cancel = new ColorButton("Cancel", this);
  help_ = new ColorButton("Help", this);
  ok_->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  buttons->addWidget(help_);
  banner_ = MakeBanner(this);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(banner_);
  layout->addWidget(prompt);
  layout->addWidget(server_);
  layout->addWidget(auth);
  layout->addWidget(dest);
  layout->addLayout(buttons);

  connect(server_, &QLineEdit::textChanged, this, [this] { OnServerNameChange(); });
  // The destination radios are connected by clicked, which setChecked() does not emit, so
  // CheckDefault() can set them without running these handlers again.
  connect(defaultRadio_, &QRadioButton::clicked, this, [this] { OnDefaultLocation(); });
  connect(newRadio_, &QRadioButton::clicked, this, [this] { OnNewLocation(); });
  connect(browse_, &QPushButton::clicked, this, [this] { OnBrowseFolder(); });
  connect(ok_, &QPushButton::clicked, this, &ServerDialog::accept);
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancelServer(); });
  connect(help_, &QPushButton::clicked, this, [this] { OnHelp(); });
  // One connection serves both login radios: choosing either one toggles integrated_.
  connect(integrated_, &QRadioButton::toggled, this, [this] { UpdateLoginFields(); });
  // A typed folder can be confirmed once it holds something.
  connect(folder_, &QLineEdit::textEdited, this,
          [this] { ok_->setEnabled(newRadio_->isChecked() && !folder_->text().isEmpty()); });

  CheckDefault(true);
  // The destination and OK stay disabled until OnServerNameChange() sees a name.
  for (QWidget* w : {static_cast<QWidget*>(defaultRadio_), static_cast<QWidget*>(newRadio_),
                     static_cast<QWidget*>(folder_), static_cast<QWidget*>(browse_), static_cast<QWidget*>(ok_)})
    w->setEnabled(false);
  // The login radio was checked before its signal was connected, so the fields are brought in line
  // here.
  UpdateLoginFields();
}

// The order of the two calls does not matter: Qt ignores unchecking the checked radio of an
// exclusive pair, and checking one unchecks the other.
void ServerDialog::CheckDefault(bool on) {
  defaultRadio_->setChecked(on);
  newRadio_->setChecked(!on);
  // The radio shown and the location used always agree.
  defaultLocation_ = on ? 1 : 0;
}

void ServerDialog::UpdateLoginFields() {
  const bool withLogin = sqlLogin_->isChecked();
  login_->setEnabled(withLogin);
  password_->setEnabled(withLogin);
}

// Each edit of the name drops the destination, since a folder chosen for one server may not exist
// on another: after browsing to "/x" for "srv", typing "srv2" returns to the default location.
// Spaces count as a name here; accept() trims them.
void ServerDialog::OnServerNameChange() {
  const bool named = !server_->text().isEmpty();
  ok_->setEnabled(named);
  defaultRadio_->setEnabled(named);
  newRadio_->setEnabled(named);
  folder_->setEnabled(false);
  browse_->setEnabled(false);
  CheckDefault(true);
  folder_->clear();  // the server's default folder is the server's to know
}

void ServerDialog::OnDefaultLocation() {
  CheckDefault(true);
  folder_->setEnabled(false);
  browse_->setEnabled(false);
  folder_->clear();
  ok_->setEnabled(true);
}

// Starts with an empty folder and OK disabled until one is typed or browsed. Clicking the radio
// again while it is already chosen also clears the folder.
void ServerDialog::OnNewLocation() {
  CheckDefault(false);
  browse_->setEnabled(true);
  folder_->setEnabled(true);
  folder_->setReadOnly(false);
  folder_->clear();
  ok_->setEnabled(false);
}

void ServerDialog::OnBrowseFolder() {
  // An unset chooser counts as cancelled, because calling an empty std::function throws.
  const QString chosen = browseFolder_ ? browseFolder_(this) : QString();
  if (!chosen.isEmpty()) {
    folder_->setText(WithFinalSeparator(chosen));
    CheckDefault(false);
  } else if (!folder_->text().isEmpty()) {
    // Cancelled with a folder already in the field: that folder is kept.
    CheckDefault(false);
    browse_->setEnabled(true);
  } else {
    // Cancelled with nothing to keep: the choice falls back to the default location, which needs
    // no folder.
    CheckDefault(true);
    browse_->setEnabled(false);
  }
  folder_->setEnabled(newRadio_->isChecked());
  // setText() does not emit textEdited, so the typed-folder connection does not enable OK for a
  // browsed folder.
  ok_->setEnabled(true);
}

// Returning without done() keeps the dialog open with request_ unchanged and the focus in the
// server field.
void ServerDialog::accept() {
  server_->setFocus();
  const QString server = server_->text().trimmed();
  if (server.isEmpty()) {
    if (message_) message_(QString(), "Please enter correct server ( \\instance name).");
    return;
  }
  request_.login.server = server.toStdString();
  // The save reads the choice from the request: without it a chosen folder would be ignored.
  request_.defaultFileLocation = defaultLocation_ != 0;
  // A typed folder gets its final separator here; a browsed one already has it and passes through
  // unchanged.
  request_.targetFolder = defaultLocation_ ? std::string() : WithFinalSeparator(folder_->text()).toStdString();
  request_.login.integrated = integrated_->isChecked();
  // The disabled fields may still hold text from before the switch to integrated login; it must
  // not reach the request.
  request_.login.user = request_.login.integrated ? std::string() : login_->text().toStdString();
  request_.login.password = request_.login.integrated ? std::string() : password_->text().toStdString();
  done(kIdOk);
}

// Shows the earlier user name but leaves the server and password fields empty, so both have to be
// typed again.
void ServerDialog::SetRequest(const tasks::SaveRequest& request) {
  request_ = request;
  (request_.login.integrated ? integrated_ : sqlLogin_)->setChecked(true);
  login_->setText(QString::fromStdString(request_.login.user));
  UpdateLoginFields();
}

// Escape and the window's close button also arrive here, so they end with kIdCancel (2), not Qt's
// usual 0.
void ServerDialog::reject() { done(kIdCancel); }

void ServerDialog::OnCancelServer() { reject(); }

void ServerDialog::OnHelp() { OpenHelpPage(QString::fromUtf8(kHelpTopicServerInstance), message_); }

}  // namespace mq::app
