// ServerDialog: the target server of a save, its login and where the new
// database's files go. Asked by the Save task (through the reporter) on the
// user-interface thread. "Default SQL Location" is the server's own default folder
// (read by the server, not here); "Select New Location" takes a folder on the
// server's machine, typed or (for a local server) browsed. The password stays in
// memory only.
#pragma once

#include <QDialog>
#include <functional>

#include "tasks/worker_session.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace mq {
struct AppState;
}

namespace mq::app {

class ServerDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;
  // The title of the folder browser that Browse opens.
  static constexpr const char* kBrowseTitle = "Select a location which you want to stored repair files";

  // browse: the folder chooser (empty result: cancelled); message: the message dialog.
  ServerDialog(std::function<QString(QWidget*)> browse,
                  std::function<void(const QString&, const QString&)> message, QWidget* parent = nullptr);

  // The login the dialog opens with (the last save's); OK leaves the answer in request().
  void SetRequest(const tasks::SaveRequest& request);
  const tasks::SaveRequest& request() const { return request_; }

  void accept() override;
  void reject() override;

  // The handlers (each control calls its own).
  void OnServerNameChange();
  void OnDefaultLocation();
  void OnNewLocation();
  void OnBrowseFolder();
  void OnCancelServer();
  // Help: the help page at this dialog's section (a missing page is told as a message).
  void OnHelp();

  // 1: the server's default folder; 0: the folder of the destination field.
  int DefaultFileLocation() const { return defaultLocation_; }

  QLineEdit* serverEdit() const { return server_; }
  QLineEdit* folderEdit() const { return folder_; }
  QLineEdit* loginEdit() const { return login_; }
  QLineEdit* passwordEdit() const { return password_; }
  QRadioButton* defaultRadio() const { return defaultRadio_; }
  QRadioButton* newRadio() const { return newRadio_; }
  QRadioButton* integratedRadio() const { return integrated_; }
  QRadioButton* loginRadio() const { return sqlLogin_; }
  QPushButton* browseButton() const { return browse_; }
  QPushButton* okButton() const { return ok_; }
  QPushButton* helpButton() const { return help_; }
  QLabel* banner() const { return banner_; }

 private:
  void UpdateLoginFields();
  void CheckDefault(bool on);

  tasks::SaveRequest request_;
  std::function<QString(QWidget*)> browseFolder_;
  std::function<void(const QString&, const QString&)> message_;
  int defaultLocation_ = 1;
  QLineEdit *server_, *folder_, *login_, *password_;
  QRadioButton *defaultRadio_, *newRadio_, *integrated_, *sqlLogin_;
  QPushButton *browse_, *ok_, *help_;
  QLabel* banner_;
};

// path with its final separator: "\" or "/" as the path already uses ("/" when it
// holds no "\"); an empty path stays empty.
QString WithFinalSeparator(const QString& path);

}  // namespace mq::app
