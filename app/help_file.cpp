/*
 * Finds the HTML help page and hands it to a caller-supplied opener, optionally at a topic. The
 * path comes from the stored install folder or, when none is stored, from a place relative to the
 * program. Failures are reported through a callback, which OpenHelpFile ties to the prompts.
 */
#include "app/help_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>

#include "app/prompts.h"

namespace mq::app {

const char* const kHelpFileName = "DIVOvurized.html";
// Topics end up as the URL's fragment, so this one opens the page at "#opening".
const char* const kHelpTopicOpening = "opening";
const char* const kHelpTopicServerInstance = "server-instance";

QString ProductInstallPath() {
  QSettings settings(QStringLiteral("Marquon"), QStringLiteral("Marquon Tessaly SQL Recovery"));
  // Longer values are cut as the installation's own reader cuts them.
  return settings.value(QStringLiteral("Path")).toString().left(260);
}

// cleanPath resolves the ".." as text: "/opt/app/bin" gives a path under
// "/opt/app/share/marquon-recovery/".
QString HelpFileBesideProgram(const QString& programFolder) {
  return QDir::cleanPath(programFolder + QStringLiteral("/../share/marquon-recovery/") +
                         QString::fromUtf8(kHelpFileName));
}

QString HelpFilePath() {
  const QString folder = ProductInstallPath();
  // A stored folder wins even if the page is not in it; there is no second try beside the program.
  if (!folder.isEmpty()) return QDir(folder).filePath(QString::fromUtf8(kHelpFileName));
  return HelpFileBesideProgram(QCoreApplication::applicationDirPath());
}

bool OpenHelpPage(const QString& topic, const std::function<void(const QString&, const QString&)>& message,
                  const UrlOpener& open) {
  const QFileInfo info(HelpFilePath());
  const QString shown = QDir::toNativeSeparators(info.absoluteFilePath());
  // A folder of that name counts as not found too.
  if (!info.isFile()) {
    if (message) message(QStringLiteral("The help file could not be found."), shown);
    return false;
  }
  // fromLocalFile escapes a "#" in the path, so the fragment is set separately and cannot be
  // confused with it.
  QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
  if (!topic.isEmpty()) url.setFragment(topic);
  // Calling an empty std::function would throw, so a missing opener counts as a failed opening.
  const bool opened = open ? open(url) : false;
  if (!opened && message) {
    // Qt says nothing of why: without the desktop's opener no program is known to show a page.
    const QString why = QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()
                            ? QStringLiteral("No program to show web pages was found (xdg-open is not installed)")
                            : QStringLiteral("The desktop's opener (xdg-open) did not open it");
    message(QStringLiteral("The help file could not be opened."),
            shown + QStringLiteral("\n") + why + QStringLiteral("; open the file in a web browser."));
  }
  return opened;
}

bool OpenHelpFile(Prompts& prompts, const QString& topic, const UrlOpener& open) {
  return OpenHelpPage(
      topic, [&prompts](const QString& line1, const QString& line2) { prompts.ShowMessage(line1, line2); }, open);
}

}  // namespace mq::app
