#include "app/help_file.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

#include "app/opened_urls.h"
#include "app/scripted_prompts.h"

namespace mq::app {
namespace {

// Sets the installation folder value for one test (the tests' settings live in a
// folder of their own) and removes it afterwards.
class InstallPath {
 public:
  explicit InstallPath(const QString& folder) { Settings().setValue("Path", folder); }
  ~InstallPath() { Settings().remove("Path"); }

 private:
  static QSettings Settings() { return QSettings("Marquon", "Marquon Tessaly SQL Recovery"); }
};

void Touch(const QString& path) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("<html></html>");
}

TEST(HelpFile, OpensTheInstalledPageAtItsTopicOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool filePresent, handlerOpens;
    const char* topic;
    int opens;
    const char* message;  // "" when none
  };
  const Case cases[] = {
      {"present and opened", true, true, "", 1, ""},
      {"present, opened at a topic", true, true, "server-instance", 1, ""},
      {"present, the desktop cannot open it", true, false, "", 1, "The help file could not be opened."},
      {"missing", false, true, "opening", 0, "The help file could not be found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString file = dir.filePath("DIVOvurized.html");
    if (c.filePresent) Touch(file);
    InstallPath path(dir.path());
    EXPECT_EQ(HelpFilePath(), file);
    ScriptedPrompts prompts;
    QList<QUrl> opened;
    const bool ok = OpenHelpFile(prompts, QString::fromUtf8(c.topic), [&](const QUrl& url) {
      opened << url;
      return c.handlerOpens;
    });
    EXPECT_EQ(ok, c.filePresent && c.handlerOpens);
    ASSERT_EQ(opened.size(), c.opens);
    if (c.opens) {
      QUrl want = QUrl::fromLocalFile(file);
      if (*c.topic) want.setFragment(QString::fromUtf8(c.topic));
      EXPECT_EQ(opened[0], want);
    }
    if (*c.message) {
      ASSERT_EQ(prompts.messages.size(), 1u);
      EXPECT_EQ(prompts.messages[0].line1, c.message);
      // The path first; a page the desktop did not open adds why and what to do.
      EXPECT_TRUE(prompts.messages[0].line2.startsWith(file)) << prompts.messages[0].line2.toStdString();
      if (!c.handlerOpens) {
        EXPECT_TRUE(prompts.messages[0].line2.endsWith("; open the file in a web browser."))
            << prompts.messages[0].line2.toStdString();
      }
    } else {
      EXPECT_TRUE(prompts.messages.empty());
    }
  }
}

// Without an installation folder in the settings the page is looked for where an
// installation puts it, below the program's prefix; the build tree has the same layout.
TEST(HelpFile, FoundBesideTheProgramInstalledAndInTheBuildTree) {
  ASSERT_EQ(ProductInstallPath(), "");
  QTemporaryDir prefix;
  const QString installed = prefix.filePath("share/marquon-recovery/DIVOvurized.html");
  Touch(installed);
  EXPECT_EQ(HelpFileBesideProgram(prefix.filePath("bin")), installed);

  // These tests run from build/bin: the build has put the page in build/share.
  const QString built = HelpFileBesideProgram(QCoreApplication::applicationDirPath());
  EXPECT_EQ(HelpFilePath(), built);
  ASSERT_TRUE(QFileInfo(built).isFile()) << built.toStdString();
  QFile page(built);
  ASSERT_TRUE(page.open(QIODevice::ReadOnly));
  const QByteArray html = page.readAll();
  for (const char* anchor : {"id=\"opening\"", "id=\"server-instance\"", "id=\"tree\"", "id=\"script\"",
                             "id=\"repair\"", "id=\"log\"", "id=\"stop\"", "id=\"updates\""})
    EXPECT_TRUE(html.contains(anchor)) << anchor;

  // Help hands it to the desktop (caught here: nothing starts).
  OpenedUrls urls({QStringLiteral("file")});
  ScriptedPrompts prompts;
  EXPECT_TRUE(OpenHelpFile(prompts, QString::fromUtf8(kHelpTopicServerInstance)));
  EXPECT_TRUE(prompts.messages.empty());
  QUrl want = QUrl::fromLocalFile(built);
  want.setFragment(QStringLiteral("server-instance"));
  EXPECT_EQ(urls.Take(), QList<QUrl>{want});
}

TEST(HelpFile, TheInstallationValueIsReadUpTo260Characters) {
  InstallPath path(QString(300, QLatin1Char('d')));
  EXPECT_EQ(ProductInstallPath(), QString(260, QLatin1Char('d')));
}

}  // namespace
}  // namespace mq::app
