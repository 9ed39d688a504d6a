// FilestreamDialog: the folder that holds a database's FILESTREAM files, asked by the Save task
// when the scanned file has FILESTREAM data. Its result is not looked at: the folder
// chosen (or none) is left in AppState::m_strFileStreamFolder.
#pragma once

#include <QDialog>
#include <functional>

class QLineEdit;
class QPushButton;

namespace mq {
struct AppState;
}

namespace mq::app {

class FilestreamDialog : public QDialog {
  Q_OBJECT
 public:
  // The title of the folder browser that Browse opens.
  static constexpr const char* kBrowseTitle = "Select the top level folder which are stored all filestream files.";
  FilestreamDialog(mq::AppState& state, std::function<QString(QWidget*)> browse, QWidget* parent = nullptr);
  void OnBrowseFileStreamFolder();
  QLineEdit* folderEdit() const { return folder_; }
  QPushButton* browseButton() const { return browse_; }

 private:
  mq::AppState& state_;
  std::function<QString(QWidget*)> browseFolder_;
  QLineEdit* folder_;
  QPushButton* browse_;
};

}  // namespace mq::app
