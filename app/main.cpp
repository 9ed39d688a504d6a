// The program: one instance at a time; the main window maximized, the start-up caution,
// then the data file named on the command line is opened and scanned at once, or,
// without one, the Select Database dialog opens. A later start hands its data file to
// the running program, which opens it after the caution, and ends.
//
//   marquon-recovery [DATAFILE.mdf] [--screenshot OUT.png [--table NAME | --select PATH]]
//
// --screenshot closes the caution by itself, waits for the scan (and for the listing
// of table NAME, or for whatever a click on the tree item at PATH shows: its labels
// below the root joined by "/", as "Tables/dbo.Orders/Indexes/ShippedDate"), saves a
// picture of the whole screen and ends. A PATH that leads nowhere ends the program
// with code 1 and no picture.
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QStringList>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/app_object.h"
#include "app/auto_updater.h"
#include "app/frame_command_handlers.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/object_tree.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "app/user_dialogs.h"
#include "platform/output_file.h"

using namespace mq::app;

namespace {

constexpr const char* kUsage =
    "usage: marquon-recovery [DATAFILE.mdf] [--screenshot OUT.png [--table NAME | --select PATH]] [--version]\n"
    "    opens the window and scans DATAFILE (without it, the Select Database dialog opens); a program\n"
    "    already running is handed DATAFILE instead. --screenshot: waits for the scan (and the listing of\n"
    "    table NAME, or the item at the tree path PATH), saves a picture of the screen to OUT.png and ends.\n"
    "    --version: the program's version. The window needs a graphical desktop; without one,\n"
    "    `mdfbench save DATAFILE --server HOST` saves a data file\n";

// An option this program does not take, or one without its value: the name, else null.
// Qt's own options (one dash: -platform, -style…) are Qt's to read.
const char* UnknownOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    if (std::strncmp(a, "--", 2) != 0) continue;
    const bool valued = std::strcmp(a, "--screenshot") == 0 || std::strcmp(a, "--table") == 0 ||
                        std::strcmp(a, "--select") == 0;
    if (!valued) return a;
    if (i + 1 >= argc) return a;
    ++i;
  }
  return nullptr;
}

// Whether a window can open: a platform other than the desktop's own (offscreen, vnc…)
// needs no display, X11 needs DISPLAY and Wayland WAYLAND_DISPLAY. Qt would abort
// without one, with words about reinstalling the program.
bool DisplayFound(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "-platform") == 0) return true;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  const auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
  };
  if (platform && *platform && std::strncmp(platform, "xcb", 3) != 0 && std::strncmp(platform, "wayland", 7) != 0)
    return true;
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

struct Options {
  QString dataFile, screenshot, table, select;
};

Options ParseOptions(const QStringList& args) {
  Options o;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--screenshot") && i + 1 < args.size()) {
      o.screenshot = args[++i];
    } else if (args[i] == QLatin1String("--table") && i + 1 < args.size()) {
      o.table = args[++i];
    } else if (args[i] == QLatin1String("--select") && i + 1 < args.size()) {
      o.select = args[++i];
    } else if (!args[i].startsWith(QLatin1String("--"))) {
      o.dataFile = args[i];
    }
  }
  return o;
}

void SaveScreen(const QString& path) {
  QScreen* screen = QGuiApplication::primaryScreen();
  QPixmap shot = screen ? screen->grabWindow(0) : QPixmap();
  if (shot.isNull() || !shot.save(path)) std::fprintf(stderr, "cannot save the screenshot %s\n", qPrintable(path));
}

}  // namespace

int main(int argc, char** argv) {
  // Asked for help, it answers before any window opens.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return mq::FinishStandardOutput() ? 0 : 1;
    }
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("marquon-recovery %s\n", kProgramVersion);
      return mq::FinishStandardOutput() ? 0 : 1;
    }
  }
  if (const char* unknown = UnknownOption(argc, argv)) {
    std::fprintf(stderr, "%s: an option this program does not take, or without its value\n", unknown);
    std::fputs(kUsage, stderr);
    return 2;
  }
  if (!DisplayFound(argc, argv)) {
    std::fputs("marquon-recovery needs a graphical desktop: no display was found (DISPLAY and WAYLAND_DISPLAY are "
               "not set).\nWithout one, `mdfbench save DATAFILE --server HOST` (or --record DIR) saves a data file.\n",
               stderr);
    return 1;
  }
  QApplication qapp(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Marquon Tessaly SQL Recovery"));
  Options options = ParseOptions(QApplication::arguments());

  // One instance at a time: a second start brings the first one's window to the front,
  // hands it its data file, and ends without a window of its own.
  SingleInstance instance(QApplication::applicationName());
  if (CheckSingleInstance(instance, options.dataFile) != StartupGate::kRun) return 0;

  AppObject app;
  app.InitInstance();
  auto dialogs = std::make_unique<WidgetDialogs>();
  if (!options.screenshot.isEmpty()) dialogs->SetCautionTimeout(800);
  MainFrame frame(app, dialogs.get());
  instance.PublishMainWindow(&frame);
  AcceptHandedFiles(instance, frame);
  // The caution, then the named file's scan or the Select Database dialog.
  RunStartup(frame, *dialogs, options.dataFile, options.screenshot.isEmpty());

  if (!options.screenshot.isEmpty()) {
    // After the scan: click the table (its listing ends the run), or take the picture.
    auto stage = std::make_shared<int>(0);
    auto finish = [&] {
      QTimer::singleShot(700, &frame, [&] {
        SaveScreen(options.screenshot);
        // exit, not quit: quit would close the window, which asks the exit question.
        QApplication::exit(0);
      });
    };
    QObject::connect(&frame, &MainFrame::taskEnded, &frame, [&, stage, finish] {
      ++*stage;
      QTreeWidgetItem* item = nullptr;
      if (*stage == 1 && !options.table.isEmpty()) item = frame.GetLeftPane()->TableItem(options.table);
      if (*stage == 1 && !options.select.isEmpty()) {
        item = frame.GetLeftPane()->ItemAtPath(options.select.split(QLatin1Char('/')));
        if (!item) {
          std::fprintf(stderr, "no tree item at %s\n", qPrintable(options.select));
          QApplication::exit(1);
          return;
        }
      }
      if (item) {
        frame.GetLeftPane()->scrollToItem(item);
        frame.GetLeftPane()->ClickLabel(item);
        if (!app.IsIdle()) return;
      }
      finish();
    });
    if (app.IsIdle()) finish();
  }
  const int code = qapp.exec();
  app.ExitInstance();
  return code;
}
