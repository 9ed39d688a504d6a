// FrameCommands: the main window's menus and toolbar. It owns the actions (File,
// View, Tools, Help, with the toolbar's pictures); FrameCommandHandlers runs them.
#pragma once

#include <QAction>
#include <QObject>
#include <QToolBar>

namespace mq::app {

class MainFrame;
class FrameCommandHandlers;

class FrameCommands : public QObject {
  Q_OBJECT
 public:
  explicit FrameCommands(MainFrame& frame);

  // Builds the menu bar and the main toolbar of the frame.
  void Install();
  // Enables the entries by the program's state (idle or busy).
  void UpdateCommandStates();
  // The commands (Open, Start Repair, Stop, Save Log, Clear Log, Help, Find, Exit's
  // question, keys); installed once the frame's bars exist.
  void InstallHandlers();

  QAction* open = nullptr;
  QAction* startRepair = nullptr;
  QAction* stop = nullptr;
  QAction* exit = nullptr;
  QAction* saveLog = nullptr;
  QAction* clearLog = nullptr;
  QAction* help = nullptr;
  QAction* updates = nullptr;
  QAction* about = nullptr;
  QAction* viewToolbar = nullptr;
  QAction* viewStatusBar = nullptr;
  QAction* viewMessageLog = nullptr;
  QAction* viewSearchBar = nullptr;
  QToolBar* toolbar = nullptr;
  FrameCommandHandlers* handlers = nullptr;

 private:
  MainFrame& frame_;
};

}  // namespace mq::app
