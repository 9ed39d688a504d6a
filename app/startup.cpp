#include "app/startup.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/app_object.h"
#include "app/frame_command_handlers.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/select_database_dialog.h"
#include "app/user_dialogs.h"
#include "engine/engine.h"

namespace mq::app {

void RunStartup(CMainFrame& frame, UserDialogs& dialogs, const QString& dataFile, bool openDialog) {
  CMarquonTessalyDIVOvurizedApp& app = frame.app();
  // Without a window manager (a bare X server) maximizing does nothing: fill the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) frame.setGeometry(screen->availableGeometry());
  frame.showMaximized();
  dialogs.ShowCaution(&frame);
  frame.showMaximized();

  if (!dataFile.isEmpty()) {
    const std::string path = dataFile.toStdString();
    if (!dataFile.endsWith(QLatin1String(".mdf"), Qt::CaseInsensitive)) {
      dialogs.ShowMessage(&frame, QString::fromUtf8(kNotMdfFile), QString());
    } else {
      CDivOvurizedTool::DetectDatabaseVersion(app.state(), path);
      app.OpenDataFile(path);
      frame.Commands()->handlers->SetFileChosen(true);
      frame.StartScan();
    }
  } else if (openDialog) {
    frame.Commands()->handlers->OpenDatabaseFile();
  }
}

}  // namespace mq::app
