#include "app/help_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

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

TEST(HelpFile, OpensTheInstalledFileOrSaysWhyNot) {
  struct Case {
    const char* name;
    bool filePresent, handlerOpens;
    int opens;
    const char* message;  // "" when none
  };
  const Case cases[] = {
      {"present and opened", true, true, 1, ""},
      {"present, the desktop cannot open it", true, false, 1, "The help file could not be opened."},
      {"missing", false, true, 0, "The help file could not be found."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString file = dir.filePath("DIVOvurized.chm");
    if (c.filePresent) {
      QFile f(file);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    InstallPath path(dir.path());
    EXPECT_EQ(HelpFilePath(), file);
    ScriptedPrompts prompts;
    QList<QUrl> opened;
    const bool ok = OpenHelpFile(prompts, [&](const QUrl& url) {
      opened << url;
      return c.handlerOpens;
    });
    EXPECT_EQ(ok, c.filePresent && c.handlerOpens);
    ASSERT_EQ(opened.size(), c.opens);
    if (c.opens) {
      EXPECT_EQ(opened[0], QUrl::fromLocalFile(file));
    }
    if (*c.message) {
      ASSERT_EQ(prompts.messages.size(), 1u);
      EXPECT_EQ(prompts.messages[0].line1, c.message);
      EXPECT_EQ(prompts.messages[0].line2, file);
    } else {
      EXPECT_TRUE(prompts.messages.empty());
    }
  }
}

TEST(HelpFile, WithoutTheInstallationValueOnlyTheFileName) {
  EXPECT_EQ(ProductInstallPath(), "");
  EXPECT_EQ(HelpFilePath(), "DIVOvurized.chm");
  // The value is read up to 260 characters.
  InstallPath path(QString(300, QLatin1Char('d')));
  EXPECT_EQ(ProductInstallPath(), QString(260, QLatin1Char('d')));
}

}  // namespace
}  // namespace mq::app
