// The Help menu's About and Updates commands. Updates runs the update wizard; after a
// completed download it tells where the installer was saved, opens its folder when the
// user agrees, and ends the program so the installer can run. The installer itself is
// never started by the program.
#pragma once

#include <QObject>
#include <functional>

#include "app/controls/link_label.h"

namespace mq::app {

class CAutoUpdater;
class CUpdatePropertySheet;
class Prompts;

class UpdateCommands : public QObject {
  Q_OBJECT
 public:
  // prompts: where the question after a download goes (looked up at each use).
  UpdateCommands(QWidget& frame, std::function<CAutoUpdater*()> agent, std::function<Prompts&()> prompts);

  void OnAbout();
  void OnUpdates();

  // Tests run the wizard and end the program their own way.
  void SetWizardRunner(std::function<int(CUpdatePropertySheet&)> run) { runWizard_ = std::move(run); }
  void SetQuit(std::function<void()> quit) { quit_ = std::move(quit); }
  void SetUrlOpener(UrlOpener open) { open_ = std::move(open); }
  // The wizard while it runs.
  CUpdatePropertySheet* UpdateSheet() const { return m_pUpdateSheet; }

 private:
  QWidget& frame_;
  std::function<CAutoUpdater*()> agent_;
  std::function<Prompts&()> prompts_;
  std::function<int(CUpdatePropertySheet&)> runWizard_;
  std::function<void()> quit_;
  UrlOpener open_ = OpenWithDesktop;
  CUpdatePropertySheet* m_pUpdateSheet = nullptr;
};

}  // namespace mq::app
