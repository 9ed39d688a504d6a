// Entry point of the user-interface tests: one QApplication for every test (widgets
// need it), offscreen unless the environment chooses a platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

#include "app/opened_urls.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Settings the tests write (the installation folder of Help) stay in a folder of
  // their own: the user's are never read or changed, and parallel runs do not meet.
  QTemporaryDir settings;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settings.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
  // Files and folders the program opens with the desktop (Help, a downloaded update's
  // folder) reach no browser or file manager: the tests take them instead.
  mq::app::OpenedUrls opened({QStringLiteral("file")});
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
