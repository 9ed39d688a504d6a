// The Help menu's About and Updates commands. Updates runs the update wizard; after a
// completed download it tells where the installer was saved and opens its folder when
// the user agrees. The installer is never started and the program keeps running.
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

  // Tests run the wizard their own way.
  void SetWizardRunner(std::function<int(CUpdatePropertySheet&)> run) { runWizard_ = std::move(run); }
  void SetUrlOpener(UrlOpener open) { open_ = std::move(open); }
  // The wizard while it runs.
  CUpdatePropertySheet* UpdateSheet() const { return m_pUpdateSheet; }

 private:
  QWidget& frame_;
  std::function<CAutoUpdater*()> agent_;
  std::function<Prompts&()> prompts_;
  std::function<int(CUpdatePropertySheet&)> runWizard_;
  UrlOpener open_ = OpenWithDesktop;
  CUpdatePropertySheet* m_pUpdateSheet = nullptr;
};

}  // namespace mq::app
