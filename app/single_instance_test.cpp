#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <thread>

#include "tests/fixture/fixture_builder.h"

namespace mq::app {
namespace {

QString UniqueName() { return "Marquon Test " + QUuid::createUuid().toString(QUuid::Id128); }

// The program's own name: the real program started as the second instance forms its
// socket and lock names from it.
const QString kProgramName = QStringLiteral("Marquon Tessaly SQL Recovery");

// Points this process's temporary folder at `folder` while it lives, so that nothing of
// the test lands in the user's own.
class TempFolderScope {
 public:
  explicit TempFolderScope(const QString& folder) : saved_(qgetenv("TMPDIR")), had_(qEnvironmentVariableIsSet("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(folder));
  }
  ~TempFolderScope() {
    if (had_)
      qputenv("TMPDIR", saved_);
    else
      qunsetenv("TMPDIR");
  }

 private:
  QByteArray saved_;
  bool had_;
};

struct ProgramRun {
  bool ended = false;
  int exitCode = -1;
  qint64 ms = 0;
};

// Starts the program (built next to the tests) with `folder` as its runtime folder and
// `tempFolder` (else `folder`) as its temporary one, answering the first instance's
// socket from this event loop while it runs. A program that does not end by itself is
// killed after 20 s.
ProgramRun RunProgram(const QString& folder, const QStringList& args = {}, const QString& workingFolder = {},
                      const QString& tempFolder = {}) {
  ProgramRun run;
  const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/marquon-recovery");
  EXPECT_TRUE(QFileInfo(program).isExecutable()) << program.toStdString();
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("TMPDIR", tempFolder.isEmpty() ? folder : tempFolder);
  env.insert("XDG_RUNTIME_DIR", folder);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  if (!workingFolder.isEmpty()) child.setWorkingDirectory(workingFolder);
  QElapsedTimer clock;
  clock.start();
  child.start(program, args);
  EXPECT_TRUE(child.waitForStarted(5000));
  while (child.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    child.waitForFinished(10);
  }
  run.ms = clock.elapsed();
  if (child.state() != QProcess::NotRunning) {
    child.kill();
    child.waitForFinished(5000);
    return run;
  }
  run.ended = child.exitStatus() == QProcess::NormalExit;
  run.exitCode = child.exitCode();
  return run;
}

TEST(SingleInstance, SecondStartOfTheProgramBringsTheFirstToTheFrontAndEnds) {
  QTemporaryDir dir;
  TempFolderScope tmp(dir.path());
  SingleInstance first(kProgramName, dir.path());
  ASSERT_EQ(CheckSingleInstance(first), StartupGate::kRun);
  QWidget window;
  window.showMinimized();
  ASSERT_TRUE(first.PublishMainWindow(&window));
  QSignalSpy activated(&first, &SingleInstance::activationRequested);
  QSignalSpy handed(&first, &SingleInstance::fileHanded);

  const ProgramRun second = RunProgram(dir.path());
  // It ends by itself at once (a program that went on would sit in its start-up caution
  // until killed), normally, with 0.
  EXPECT_TRUE(second.ended);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_LT(second.ms, 10000);
  EXPECT_EQ(activated.count(), 1);
  EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(window.isVisible());

  // A start with a file (as the menu entry's %f) hands it over, its path made whole
  // from the folder the later start runs in.
  ASSERT_TRUE(QDir(dir.path()).mkpath("data"));
  const ProgramRun withFile = RunProgram(dir.path(), {"sales copy.mdf"}, dir.filePath("data"));
  EXPECT_TRUE(withFile.ended);
  EXPECT_EQ(withFile.exitCode, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return handed.count() == 1; }, 5000));
  EXPECT_EQ(activated.count(), 2);
  ASSERT_EQ(handed.count(), 1);
  EXPECT_EQ(handed[0][0].toString(), QDir(dir.path()).filePath("data/sales copy.mdf"));
}

// A later start whose temporary folder is not the first instance's still finds it
// through the runtime folder they share, and hands it its file.
TEST(SingleInstance, ALaterStartUnderAnotherTemporaryFolderHandsItsFileOver) {
  QTemporaryDir runtime, firstTemp, laterTemp;
  TempFolderScope tmp(firstTemp.path());
  SingleInstance first(kProgramName, runtime.path());
  ASSERT_EQ(CheckSingleInstance(first), StartupGate::kRun);
  QWidget window;
  ASSERT_TRUE(first.PublishMainWindow(&window));
  QSignalSpy handed(&first, &SingleInstance::fileHanded);

  const QString file = QDir(laterTemp.path()).filePath("sales.mdf");
  const ProgramRun later = RunProgram(runtime.path(), {file}, {}, laterTemp.path());
  EXPECT_TRUE(later.ended);
  EXPECT_EQ(later.exitCode, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return handed.count() == 1; }, 5000));
  ASSERT_EQ(handed.count(), 1);
  EXPECT_EQ(handed[0][0].toString(), file);
}

// A first instance under a name of its own, publishing a window.
struct FirstInstance {
  FirstInstance() : checker(name, dir.path()) {
    EXPECT_FALSE(checker.FindPreviousInstance());
    EXPECT_EQ(CheckSingleInstance(checker), StartupGate::kRun);
    EXPECT_TRUE(checker.PublishMainWindow(&window));
  }
  QTemporaryDir dir;
  const QString name = UniqueName();
  SingleInstance checker;
  QWidget window;
};

// The handed path arrives whole whatever characters it holds; a start without a file
// only asks for the window.
TEST(SingleInstance, HandedPathsArriveWhole) {
  FirstInstance first;
  const QString& name = first.name;
  QTemporaryDir& dir = first.dir;
  QSignalSpy activated(&first.checker, &SingleInstance::activationRequested);
  QSignalSpy handed(&first.checker, &SingleInstance::fileHanded);
  const QString files[] = {QString(), "/data/sales.mdf", "/data/two  words/100% \u00e4\u6587.mdf",
                           "/data/line\nbreak.mdf", "/data/open /x.mdf", "/" + QString(4000, 'n') + ".mdf"};
  QStringList expected;
  for (const QString& file : files) {
    SCOPED_TRACE(file.left(40).toStdString());
    // The later start waits for the answer, so it runs beside this thread's event loop.
    std::atomic<bool> done{false}, confirmed{false};
    std::thread later([&] {
      SingleInstance second(name, dir.path());
      confirmed = second.ActivateOtherInstance(file);
      done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    later.join();
    EXPECT_TRUE(confirmed);
    if (!file.isEmpty()) expected << file;
    EXPECT_TRUE(QTest::qWaitFor([&] { return handed.count() == expected.size(); }, 5000));
  }
  EXPECT_EQ(activated.count(), 6);
  QStringList got;
  for (const QList<QVariant>& signal : handed) got << signal[0].toString();
  EXPECT_EQ(got, expected);
}

// The picture runs of bench/screenshot: scan, list a table or preview the item at a tree
// path, save the screen and end by itself (the exit question must not stop it). A path
// that leads nowhere ends with 1 and no picture rather than a picture of the wrong pane.
TEST(ProgramRun, ScreenshotOfASampleItemIsSavedAndTheProgramEnds) {
  const std::string sample = fixture::SamplePath("northwnd.mdf");
  if (sample.empty()) MQ_SAMPLE_MISSING("sample");
  struct Case {
    QStringList selection;
    int exitCode;
    bool picture;
  };
  const Case cases[] = {
      {{"--table", "Orders"}, 0, true},
      {{"--select", "Tables/dbo.Orders/Indexes/ShippedDate"}, 0, true},
      {{"--select", "Tables/dbo.Orders/Indexes/NoSuchIndex"}, 1, false},
  };
  for (const Case& c : cases) {
    QTemporaryDir dir;
    const QString out = dir.filePath("shot.png");
    const ProgramRun run =
        RunProgram(dir.path(), QStringList{QString::fromStdString(sample), "--screenshot", out} + c.selection);
    const std::string what = c.selection.join(' ').toStdString();
    EXPECT_TRUE(run.ended) << what;
    EXPECT_EQ(run.exitCode, c.exitCode) << what;
    EXPECT_EQ(QFileInfo(out).size() > 0, c.picture) << what;
  }
}

TEST(SingleInstance, ProgramMeetingALockWithoutWindowEndsSilently) {
  QTemporaryDir dir;
  TempFolderScope tmp(dir.path());
  SingleInstance first(kProgramName, dir.path());
  ASSERT_TRUE(first.AcquireInstanceLock());
  QSignalSpy activated(&first, &SingleInstance::activationRequested);
  const ProgramRun second = RunProgram(dir.path());
  EXPECT_TRUE(second.ended);
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(activated.count(), 0);
}

TEST(SingleInstance, FirstStartRunsAndLaterStartsFindIt) {
  FirstInstance first;
  SingleInstance second(first.name, first.dir.path());
  EXPECT_TRUE(second.FindPreviousInstance());
  // Another program's name is another instance.
  SingleInstance other(UniqueName(), first.dir.path());
  EXPECT_FALSE(other.FindPreviousInstance());
}

TEST(SingleInstance, EndedInstanceLeavesNothingBehind) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  {
    SingleInstance first(name, dir.path());
    ASSERT_EQ(CheckSingleInstance(first), StartupGate::kRun);
    QWidget window;
    ASSERT_TRUE(first.PublishMainWindow(&window));
  }
  SingleInstance next(name, dir.path());
  EXPECT_EQ(CheckSingleInstance(next), StartupGate::kRun);
}

TEST(SingleInstance, MappingNameIsSocketSafe) {
  SingleInstance checker("Marquon Tessaly SQL Recovery");
  const QString name = checker.BuildMappingName();
  EXPECT_TRUE(name.startsWith("CInstanceChecker_MMF_Marquon_Tessaly_SQL_Recovery-")) << name.toStdString();
  EXPECT_FALSE(name.contains(' '));
  EXPECT_FALSE(name.contains('/'));
}

}  // namespace
}  // namespace mq::app
