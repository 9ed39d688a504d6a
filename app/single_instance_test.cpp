#include "app/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>
#include <QWidget>

namespace mq::app {
namespace {

constexpr const char* kChildEnv = "MQ_SINGLE_INSTANCE_CHILD";

QString UniqueName() { return "Marquon Test " + QUuid::createUuid().toString(QUuid::Id128); }

// Run as a second process by SecondStartActivatesTheFirstAndEnds: the program's start-up
// check, with the answer as the exit code.
TEST(SingleInstanceChild, SecondStart) {
  const QString spec = qEnvironmentVariable(kChildEnv);
  if (spec.isEmpty()) GTEST_SKIP() << "runs only as the second process of a single-instance test";
  const QStringList parts = spec.split('|');
  CInstanceChecker checker(parts.value(0), parts.value(1));
  const StartupGate gate = CheckSingleInstance(checker);
  std::exit(gate == StartupGate::kActivatedOther ? 10 : gate == StartupGate::kEndSilently ? 11 : 12);
}

int RunSecondProcess(const QString& name, const QString& folder) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kChildEnv, name + "|" + folder);
  env.insert("QT_QPA_PLATFORM", "offscreen");
  child.setProcessEnvironment(env);
  child.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstanceChild.SecondStart"});
  EXPECT_TRUE(child.waitForStarted(5000));
  QElapsedTimer clock;
  clock.start();
  // The first instance answers from its event loop while the second waits.
  while (child.state() != QProcess::NotRunning && clock.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    child.waitForFinished(10);
  }
  EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
  return child.exitCode();
}

TEST(SingleInstance, SecondStartActivatesTheFirstAndEnds) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  CInstanceChecker first(name, dir.path());
  ASSERT_EQ(CheckSingleInstance(first), StartupGate::kRun);
  QWidget window;
  window.showMinimized();
  ASSERT_TRUE(first.PublishMainWindow(&window));
  QSignalSpy activated(&first, &CInstanceChecker::activationRequested);

  EXPECT_EQ(RunSecondProcess(name, dir.path()), 10);
  EXPECT_EQ(activated.count(), 1);
  EXPECT_FALSE(window.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(window.isVisible());
}

TEST(SingleInstance, FirstStartRunsAndLaterStartsFindIt) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  CInstanceChecker first(name, dir.path());
  EXPECT_FALSE(first.FindPreviousInstance());
  ASSERT_EQ(CheckSingleInstance(first), StartupGate::kRun);
  QWidget window;
  ASSERT_TRUE(first.PublishMainWindow(&window));
  CInstanceChecker second(name, dir.path());
  EXPECT_TRUE(second.FindPreviousInstance());
  // Another program's name is another instance.
  CInstanceChecker other(UniqueName(), dir.path());
  EXPECT_FALSE(other.FindPreviousInstance());
}

TEST(SingleInstance, LockWithoutWindowEndsALaterStartSilently) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  CInstanceChecker first(name, dir.path());
  ASSERT_TRUE(first.AcquireInstanceLock());
  EXPECT_EQ(RunSecondProcess(name, dir.path()), 11);
}

TEST(SingleInstance, EndedInstanceLeavesNothingBehind) {
  QTemporaryDir dir;
  const QString name = UniqueName();
  {
    CInstanceChecker first(name, dir.path());
    ASSERT_EQ(CheckSingleInstance(first), StartupGate::kRun);
    QWidget window;
    ASSERT_TRUE(first.PublishMainWindow(&window));
  }
  CInstanceChecker next(name, dir.path());
  EXPECT_EQ(CheckSingleInstance(next), StartupGate::kRun);
}

TEST(SingleInstance, MappingNameIsSocketSafe) {
  CInstanceChecker checker("Marquon Tessaly SQL Recovery");
  const QString name = checker.BuildMappingName();
  EXPECT_TRUE(name.startsWith("CInstanceChecker_MMF_Marquon_Tessaly_SQL_Recovery-")) << name.toStdString();
  EXPECT_FALSE(name.contains(' '));
  EXPECT_FALSE(name.contains('/'));
}

}  // namespace
}  // namespace mq::app
