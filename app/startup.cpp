/*
 * Takes the main frame from first showing to its first file, and routes files from later starts to
 * the same command handlers.
 */
#include "app/startup.h"

#include <QGuiApplication>
#include <QScreen>

#include "app/frame_command_handlers.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/single_instance.h"
#include "app/user_dialogs.h"

namespace mq::app {

void RunStartup(MainFrame& frame, UserDialogs& dialogs, const QString& dataFile, bool openDialog) {
  // Without a window manager (a bare X server) maximizing does nothing: fill the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen()) frame.setGeometry(screen->availableGeometry());
  // Shown before the caution so that its parent window is already visible behind it.
  frame.showMaximized();
  dialogs.ShowCaution(&frame);
  frame.showMaximized();

  // A named file wins over openDialog: even if it is refused, the Select Database dialog does not
  // follow.
  if (!dataFile.isEmpty()) {
    frame.Commands()->handlers->OpenNamedFile(dataFile);
  } else if (openDialog) {
    frame.Commands()->handlers->OpenDatabaseFile();
  }
}

void AcceptHandedFiles(SingleInstance& instance, MainFrame& frame) {
  // A signal emitted before this connection is lost, so connect before files can arrive.
  QObject::connect(&instance, &SingleInstance::fileHanded, frame.Commands()->handlers,
                   &FrameCommandHandlers::OpenHandedFile);
}

}  // namespace mq::app
