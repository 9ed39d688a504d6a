#include "app/help_file.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include "app/prompts.h"

namespace mq::app {

const char* const kHelpFileName = "DIVOvurized.chm";

QString ProductInstallPath() {
  QSettings settings(QStringLiteral("Marquon"), QStringLiteral("Marquon Tessaly SQL Recovery"));
  // Longer values are cut as the installation's own reader cuts them.
  return settings.value(QStringLiteral("Path")).toString().left(260);
}

QString HelpFilePath() {
  const QString folder = ProductInstallPath();
  if (folder.isEmpty()) return QString::fromUtf8(kHelpFileName);
  return QDir(folder).filePath(QString::fromUtf8(kHelpFileName));
}

bool OpenHelpFile(Prompts& prompts, const std::function<bool(const QUrl&)>& open) {
  const QString path = HelpFilePath();
  const QFileInfo info(path);
  if (!info.isFile()) {
    prompts.ShowMessage(QStringLiteral("The help file could not be found."), QDir::toNativeSeparators(info.absoluteFilePath()));
    return false;
  }
  const QUrl url = QUrl::fromLocalFile(info.absoluteFilePath());
  const bool opened = open ? open(url) : QDesktopServices::openUrl(url);
  if (!opened)
    prompts.ShowMessage(QStringLiteral("The help file could not be opened."), QDir::toNativeSeparators(info.absoluteFilePath()));
  return opened;
}

}  // namespace mq::app
