#include "app/update_commands.h"

#include <QDir>
#include <QFileInfo>

#include "app/about_dialog.h"
#include "app/auto_updater.h"
#include "app/controls/update_wizard.h"
#include "app/prompts.h"

namespace mq::app {

UpdateCommands::UpdateCommands(QWidget& frame, std::function<AutoUpdater*()> agent, std::function<Prompts&()> prompts)
    : QObject(&frame), frame_(frame), agent_(std::move(agent)), prompts_(std::move(prompts)) {}

void UpdateCommands::OnAbout() {
  AboutDialog about(&frame_, open_);
  about.exec();
}

void UpdateCommands::OnUpdates() {
  AutoUpdater* agent = agent_ ? agent_() : nullptr;
  if (!agent) return;
  UpdateState& state = agent->State();
  // Only this wizard's download counts, not one of an earlier run.
  state.m_strInstallerPath.clear();
  {
    UpdateWizard sheet(*agent, QString::fromUtf8(kUpdateCaption), &frame_);
    sheet.SetUrlOpener(open_);
    m_pUpdateSheet = &sheet;
    if (runWizard_)
      runWizard_(sheet);
    else
      sheet.exec();
    m_pUpdateSheet = nullptr;
  }
  if (state.m_bUpdateCancelled) return;
  agent->CloseSession();
  // A failed download leaves nothing to open.
  const QString installer = state.m_strInstallerPath;
  if (installer.isEmpty()) return;
  // Nothing is installed or started from here: the program goes on with its scan, tree
  // and log, and the user runs the saved file when ready.
  const QString folder = QFileInfo(installer).absolutePath();
  const bool open = prompts_().AskYesNo(
      QStringLiteral("The update was saved as\n") + QDir::toNativeSeparators(installer),
      QStringLiteral("Open the folder of the downloaded update?"));
  // Without a launcher (or when it fails) the user is told where the folder is.
  if (open && !open_(QUrl::fromLocalFile(folder)))
    prompts_().ShowMessage(QStringLiteral("The folder could not be opened."), QDir::toNativeSeparators(folder));
}

}  // namespace mq::app
