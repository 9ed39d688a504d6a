/*
 * Builds the frame's actions once and shares each QAction between a menu entry and, for six of
 * them, a toolbar button, so that enabling or triggering one acts on both places. Install has to
 * run first, because the action pointers stay null until then and the other two methods use them.
 * InstallHandlers then attaches the object that carries out the commands. From that point
 * UpdateCommandStates passes the enable rules on to it; before that, just Stop can be enabled, and
 * only while the program is busy.
 */
#include "app/frame_commands.h"

#include <QApplication>
#include <QDockWidget>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>

#include "app/app_object.h"
#include "app/frame_command_handlers.h"
#include "app/controls/xp_menu.h"
#include "app/main_frame.h"
#include "app/message_log.h"

namespace mq::app {

// The frame is the QObject parent, so it deletes this object, and frame_ stays valid for as long
// as Qt owns it that way.
FrameCommands::FrameCommands(MainFrame& frame) : QObject(&frame), frame_(frame) {}

void FrameCommands::Install() {
  QStyle* style = frame_.style();
  auto make = [&](const QString& text, QStyle::StandardPixmap icon, const QKeySequence& key = {}) {
    // The frame is also the parent of each action; the member pointers do not own them.
    auto* a = new QAction(style->standardIcon(icon), text, &frame_);
    // The object name ties a menu item to its toolbar button and its menu image.
    QString name = text;
    // remove() edits the copy in place: "Save &Log" becomes "SaveLog". Rewording a label therefore
    // also changes the name that images are looked up by.
    a->setObjectName(name.remove(QLatin1Char('&')).remove(QLatin1Char(' ')));
    if (!key.isEmpty()) a->setShortcut(key);
    return a;
  };
  open = make(QStringLiteral("&Open MS SQL File"), QStyle::SP_DialogOpenButton, QKeySequence(QStringLiteral("Ctrl+O")));
  startRepair = make(QStringLiteral("&Start Repair"), QStyle::SP_DialogApplyButton, QKeySequence(QStringLiteral("Ctrl+S")));
  stop = make(QStringLiteral("Sto&p"), QStyle::SP_BrowserStop, QKeySequence(QStringLiteral("Ctrl+P")));
  exit = make(QStringLiteral("E&xit"), QStyle::SP_DialogCloseButton);
  saveLog = make(QStringLiteral("Save &Log"), QStyle::SP_DialogSaveButton);
  clearLog = make(QStringLiteral("&Clear Log"), QStyle::SP_DialogResetButton);
  help = make(QStringLiteral("&Help"), QStyle::SP_DialogHelpButton);
  updates = make(QStringLiteral("&Updates"), QStyle::SP_BrowserReload);
  about = make(QStringLiteral("&About"), QStyle::SP_MessageBoxInformation);

  QMenuBar* bar = frame_.menuBar();
  QMenu* file = bar->addMenu(QStringLiteral("&File"));
  file->addAction(open);
  file->addAction(startRepair);
  file->addAction(stop);
  file->addSeparator();
  file->addAction(exit);
  QMenu* view = bar->addMenu(QStringLiteral("&View"));
  QMenu* tools = bar->addMenu(QStringLiteral("&Tools"));
  tools->addAction(saveLog);
  tools->addSeparator();
  tools->addAction(clearLog);
  QMenu* helpMenu = bar->addMenu(QStringLiteral("&Help"));
  helpMenu->addAction(help);
  helpMenu->addAction(updates);
  helpMenu->addAction(about);

  toolbar = new QToolBar(QStringLiteral("Toolbar"), &frame_);
  // A fixed name lets findChild reach the toolbar without depending on its visible title.
  toolbar->setObjectName(QStringLiteral("mainToolbar"));
  toolbar->setIconSize(QSize(48, 48));
  toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  for (QAction* a : {open, startRepair, stop, help, updates, about}) toolbar->addAction(a);
  frame_.addToolBar(Qt::TopToolBarArea, toolbar);

  // Qt keeps this action's check in step with the toolbar, so the menu's refresh below leaves it
  // out.
  viewToolbar = toolbar->toggleViewAction();
  viewToolbar->setText(QStringLiteral("&Toolbar"));
  viewStatusBar = new QAction(QStringLiteral("&Status Bar"), &frame_);
  viewStatusBar->setCheckable(true);
  viewStatusBar->setChecked(true);
  // toggled also fires on setChecked, but the refresh below passes the bar's present visibility,
  // so nothing moves.
  connect(viewStatusBar, &QAction::toggled, &frame_, [this](bool on) { frame_.statusBar()->setVisible(on); });
  viewMessageLog = new QAction(QStringLiteral("&Message Log"), &frame_);
  viewMessageLog->setCheckable(true);
  viewSearchBar = new QAction(QStringLiteral("S&earch Bar"), &frame_);
  viewSearchBar->setCheckable(true);
  for (QAction* a : {viewToolbar, viewStatusBar, viewMessageLog, viewSearchBar}) view->addAction(a);
  // The two bar toggles show a hidden bar and hide a shown one; their check follows
  // the bar.
  connect(viewMessageLog, &QAction::triggered, &frame_, [this] {
    QDockWidget* logBar = frame_.LogBar();
    logBar->setVisible(logBar->isHidden());
  });
  connect(viewSearchBar, &QAction::triggered, &frame_, [this] {
    QToolBar* searchBar = frame_.SearchBar();
    searchBar->setVisible(searchBar->isHidden());
  });
  // setChecked emits toggled and not triggered, so refreshing the checks here does not flip the
  // log or search bar. With toggled connections, merely opening the menu could hide or show them.
  connect(view, &QMenu::aboutToShow, &frame_, [this] {
    viewMessageLog->setChecked(frame_.LogBar() && frame_.LogBar()->isVisible());
    viewSearchBar->setChecked(frame_.SearchBar() && frame_.SearchBar()->isVisible());
    viewStatusBar->setChecked(frame_.statusBar()->isVisible());
  });

  // The menus' look, with the toolbar's pictures beside their commands.
  ApplyXPMenuLook(bar);
  LoadToolbarImages(bar, toolbar);
  // These three have no toolbar button to take a picture from, so their own icon is set, found by
  // object name.
  for (QAction* a : {exit, saveLog, clearLog}) SetItemImage(bar, a->objectName(), a->icon());

  // Going through close() lets the window refuse, as it does when the user answers No.
  connect(exit, &QAction::triggered, &frame_, &QWidget::close);
}

// A second call returns early, so the signals are not connected twice.
void FrameCommands::InstallHandlers() {
  if (handlers) return;
  handlers = new FrameCommandHandlers(frame_);
  handlers->Install(*this);
}

void FrameCommands::UpdateCommandStates() {
  if (handlers) {
    handlers->UpdateCommandStates(*this);
    return;
  }
  // Without handlers, Stop is the exact opposite of idle.
  bool idle = frame_.app().IsIdle();
  stop->setEnabled(!idle);
  // Open, Start Repair, Save Log, Clear Log, Help, Updates and About arrive with
  // their commands.
  for (QAction* a : {open, startRepair, saveLog, clearLog, help, updates, about}) a->setEnabled(false);
}

}  // namespace mq::app
