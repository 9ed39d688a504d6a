// VersionDialog: asks which SQL Server version wrote the data file when
// the boot page does not tell, naming the versions the boot page gives. Only a version
// later than every known one has an answer offered selected (the newest known); else
// none is, and OK waits for a choice. Each radio button writes the flags of the database
// version it is given when it is clicked; OK also applies the button shown selected, so
// the flags always match what the user sees. Runs on the user-interface thread (the
// worker's question is forwarded there).
#pragma once

#include <QDialog>
#include <map>
#include <string>

class QPushButton;
class QRadioButton;

namespace mq {
struct DatabaseVersion;
}

namespace mq::app {

class VersionDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;
  // Control ids of the radio buttons, as the dialog resource numbers them.
  static constexpr int kVersion70 = 1074, kVersion2000 = 1005, kVersion2005 = 1006, kVersion2008 = 1021,
                       kVersion2012 = 1093, kVersion2000To2005 = 1063, kVersion2000To2008 = 1064,
                       kVersion2000To2012 = 1095, kVersion2005To2008 = 1065, kVersion2005Or2008To2012 = 1094;

  explicit VersionDialog(mq::DatabaseVersion& version, QWidget* parent = nullptr);

  // Modal run: kIdOk for OK, kIdCancel for Cancel (also Escape and closing).
  int exec() override;
  void accept() override;
  void reject() override;

  // The text above the buttons: the versions the boot page names and that they are unknown.
  static std::string QuestionText(const mq::DatabaseVersion& version);

  // The radio button of a control id (nullptr for an unknown id).
  QRadioButton* Button(int controlId) const;
  // The control id of the checked radio button; 0 while none is.
  int CheckedButton() const;

  // The handlers of the buttons (a click calls the one of its button).
  void OnVersion70();
  void OnVersion2000();
  void OnVersion2005();
  void OnVersion2008();
  void OnVersion2012();
  void OnVersion2000To2005();
  void OnVersion2000To2008();
  void OnVersion2000To2012();

 private:
  void Apply(int controlId);

  mq::DatabaseVersion& version_;
  std::map<int, QRadioButton*> buttons_;
  QPushButton* ok_ = nullptr;
};

// The question as the reporter asks it: shows the dialog modally on the calling
// (user-interface) thread; true for OK.
bool AskVersionDialog(mq::DatabaseVersion& version, QWidget* parent = nullptr);

}  // namespace mq::app
