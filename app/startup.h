// The start-up sequence after the single-instance check: the main window maximized, the
// caution, the window maximized again, then the data file named on the command line is
// opened and scanned, or, without one, the Open command runs its Select Database dialog.
#pragma once

#include <QString>

namespace mq::app {

class SingleInstance;
class MainFrame;
class UserDialogs;

// dataFile: the command line's file (empty: none). openDialog: run the Open command
// when no file is named.
void RunStartup(MainFrame& frame, UserDialogs& dialogs, const QString& dataFile, bool openDialog);

// The data files that later starts hand over to this one are opened by the frame as
// the command line's file is (FrameCommandHandlers::OpenHandedFile).
void AcceptHandedFiles(SingleInstance& instance, MainFrame& frame);

}  // namespace mq::app
