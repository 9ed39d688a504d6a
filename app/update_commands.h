// The Help menu's About and Updates commands. Updates runs the update wizard; after a
// completed download it tells where the installer was saved and opens its folder when
// the user agrees. The installer is never started and the program keeps running.
#pragma once

#include <QObject>
#include <functional>

#include "app/controls/link_label.h"

namespace mq::app {

class AutoUpdater;
class UpdateWizard;
class Prompts;

class UpdateCommands : public QObject {
  Q_OBJECT
 public:
  // prompts: where the question after a download goes (looked up at each use).
  UpdateCommands(QWidget& frame, std::function<AutoUpdater*()> agent, std::function<Prompts&()> prompts);

  void OnAbout();
  void OnUpdates();

  // Tests run the wizard their own way.
  void SetWizardRunner(std::function<int(UpdateWizard&)> run) { runWizard_ = std::move(run); }
  void SetUrlOpener(UrlOpener open) { open_ = std::move(open); }
  // The wizard while it runs.
  UpdateWizard* UpdateSheet() const { return m_pUpdateSheet; }

 private:
  QWidget& frame_;
  std::function<AutoUpdater*()> agent_;
  std::function<Prompts&()> prompts_;
  std::function<int(UpdateWizard&)> runWizard_;
  UrlOpener open_ = OpenWithDesktop;
  UpdateWizard* m_pUpdateSheet = nullptr;
};

}  // namespace mq::app
