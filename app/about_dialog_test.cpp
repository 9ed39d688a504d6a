/*
 * Tests the About box through its public accessors: one test with no settings given, one with a
 * set of them, and one that runs the os-release parser on files written for it. Clicks go to a
 * recording opener instead of the desktop, so the tests can check which addresses were asked for
 * and how the links react to success or failure. Settings and opener are set up before each
 * dialog, because the constructor reads the settings and takes the opener.
 */
#include "app/about_dialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/auto_updater.h"
#include "app/product_settings_scope.h"

namespace mq::app {
namespace {

// Stands in for the desktop: keeps each URL it is asked to open and answers with succeed.
struct Opener {
  QList<QUrl> opened;
  bool succeed = true;
  UrlOpener Fn() {
    // Captures this, so the Opener must outlive the dialog that holds the function; the tests
    // declare it first. succeed is read at each call, so a change after Fn() still takes effect.
    return [this](const QUrl& url) {
      opened << url;
      return succeed;
    };
  }
};

TEST(AboutBox, WithoutSettingsShowsTheTemplateAndTheSystem) {
  ProductSettingsScope none;
  Opener opener;
  // Every open is reported as failed, which is what separates the home page link from the other
  // two in the colour checks below.
  opener.succeed = false;
  AboutDialog about(nullptr, opener.Fn());
  EXPECT_EQ(about.Text(AboutDialog::kProductName), QStringLiteral(": Marquon Tessaly SQL Recovery"));
  EXPECT_EQ(about.Text(AboutDialog::kProductVersion), QStringLiteral(": ") + QString::fromUtf8(kProgramVersion));
  EXPECT_EQ(about.Text(AboutDialog::kHomePageLink), QStringLiteral("Visit our home page"));
  EXPECT_EQ(about.Text(AboutDialog::kTel1Value), QString());
  // Holds on every system, since the dialog shows "Error" when Qt has no product name.
  EXPECT_FALSE(about.Text(AboutDialog::kOsName).isEmpty());
  // Only the shape is checked, such as "6. 1.0" with its space after the first dot, because the
  // numbers depend on the machine that runs the test.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+\\. \\d+\\.\\d+$")).match(about.Text(AboutDialog::kOsVersion)).hasMatch())
      << about.Text(AboutDialog::kOsVersion).toStdString();
  // The distribution's version, never the kernel's name.
  EXPECT_EQ(about.Text(AboutDialog::kServicePack), DistributionVersion());
  EXPECT_NE(about.Text(AboutDialog::kServicePack), QSysInfo::kernelType());
  EXPECT_TRUE(about.Text(AboutDialog::kTitle).contains(QStringLiteral("Marquon Tessaly")));
  EXPECT_EQ(about.EulaButton()->text(), QStringLiteral("&EULA"));

  // The links open an empty address, or "mailto:" alone.
  for (int id : {AboutDialog::kHomePageLink, AboutDialog::kSupportLink, AboutDialog::kSalesLink})
    about.OnLinkClicked(id);
  // One entry for each click, in the order of the loop: home page, support, sales.
  ASSERT_EQ(opener.opened.size(), 3);
  EXPECT_TRUE(opener.opened[0].isEmpty());
  EXPECT_TRUE(opener.opened[1].isEmpty());
  EXPECT_EQ(opener.opened[2].toString(), QStringLiteral("mailto:"));
  // The home page link turns purple on any click, the others only when they opened.
  EXPECT_EQ(about.Link(AboutDialog::kHomePageLink)->TextColor(), LinkLabel::kPurple);
  EXPECT_EQ(about.Link(AboutDialog::kSupportLink)->TextColor(), LinkLabel::kBlue);
  EXPECT_EQ(about.Link(AboutDialog::kSalesLink)->TextColor(), LinkLabel::kBlue);
}

TEST(AboutBox, ServicePackIsTheDistributionsVersion) {
  // One pair of files and the version expected from them. lib, like etc, may be nullptr, and then
  // that file is not written.
  struct Case {
    const char* name;
    const char* etc;  // nullptr: no such file
    const char* lib;
    const char* version;
  };
  // Besides the quoting forms, the cases fix the order of the search: a first file without a
  // version gives an empty text although the second holds "9", and the second is read only when
  // the first is missing.
  const Case cases[] = {
      {"quoted VERSION", "NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n", nullptr,
       "12 (bookworm)"},
      {"an escaped quote", "VERSION=\"22.04.4 LTS (\\\"Jammy\\\")\"\n", nullptr, "22.04.4 LTS (\"Jammy\")"},
      {"single quotes", "VERSION='15.6'\n", nullptr, "15.6"},
      {"only VERSION_ID, bare", "ID=arch\nVERSION_ID=20241201\n", nullptr, "20241201"},
      {"neither: nothing", "ID=arch\nBUILD_ID=rolling\n", nullptr, ""},
      {"the first file counts", "ID=x\n", "VERSION=\"9\"\n", ""},
      {"the second file when the first is missing", nullptr, "VERSION=\"9 (stretch)\"\n", "9 (stretch)"},
      {"no file at all", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so a file left by one case can't be found by the next.
    QTemporaryDir dir;
    const QStringList files = {dir.filePath("etc-os-release"), dir.filePath("lib-os-release")};
    const char* texts[] = {c.etc, c.lib};
    for (int i = 0; i < 2; ++i) {
      if (!texts[i]) continue;
      // Goes out of scope at the end of each pass, which closes the file and writes out its buffer
      // before DistributionVersion reads it.
      QFile f(files[i]);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(texts[i]);
    }
    EXPECT_EQ(DistributionVersion(files), QString::fromUtf8(c.version));
  }
}

TEST(AboutBox, SettingsFillTheContactLinesAndLinks) {
  // Tel2 to Tel5 are left out on purpose of the check on kTel2Label: its label must stay empty
  // while its neighbours are filled.
  ProductSettingsScope settings{{"HomePageText", "Our site"},
                                {"HomePage", "https://home.invalid/"},
                                {"SupTickText", "Ticket"},
                                {"SupTick", "https://help.invalid/ticket"},
                                {"SalesText", "Write to sales"},
                                {"Sales", "sales@example.invalid"},
                                {"Tel1", "Phone"},
                                {"Tel1Val", "+1 555 0100"},
                                {"Tel6", "Fax"},
                                {"Tel6Val", "+1 555 0199"},
                                {"Messenger", "Chat"},
                                {"MessengerVal", "tessaly"},
                                {"Version", "4.2.0.7"}};
  Opener opener;
  AboutDialog about(nullptr, opener.Fn());
  struct Case {
    int control;
    const char* text;
  };
  // Values are expected with ":" in front, the version with ": ", and labels and links with no
  // prefix.
  const Case cases[] = {
      {AboutDialog::kHomePageLink, "Our site"}, {AboutDialog::kSupportLink, "Ticket"},
      {AboutDialog::kSalesLink, "Write to sales"}, {AboutDialog::kTel1Label, "Phone"},
      {AboutDialog::kTel1Value, ":+1 555 0100"}, {AboutDialog::kTel6Label, "Fax"},
      {AboutDialog::kTel6Value, ":+1 555 0199"}, {AboutDialog::kMessengerLabel, "Chat"},
      {AboutDialog::kMessengerValue, ":tessaly"}, {AboutDialog::kProductVersion, ": 4.2.0.7"},
      {AboutDialog::kTel2Label, ""},  // a missing value keeps the template's text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_EQ(about.Text(c.control), QString::fromUtf8(c.text));
  }

  for (int id : {AboutDialog::kHomePageLink, AboutDialog::kSupportLink, AboutDialog::kSalesLink}) {
    LinkLabel* link = about.Link(id);
    // Blue before the first click shows that the purple after it comes from the click; the opener
    // reports success here, so all three links change.
    EXPECT_EQ(link->TextColor(), LinkLabel::kBlue);
    EXPECT_TRUE(link->font().underline());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);
    about.OnLinkClicked(id);
    EXPECT_EQ(link->TextColor(), LinkLabel::kPurple);
    // It stays purple.
    about.OnLinkClicked(id);
    EXPECT_EQ(link->TextColor(), LinkLabel::kPurple);
  }
  // Three links clicked twice each. The first click of each link is at index 0, 2 and 4, which are
  // the entries checked below.
  ASSERT_EQ(opener.opened.size(), 6);
  EXPECT_EQ(opener.opened[0], QUrl("https://home.invalid/"));
  EXPECT_EQ(opener.opened[2], QUrl("https://help.invalid/ticket"));
  // The setting holds only the mail address; the dialog puts "mailto:" in front of it.
  EXPECT_EQ(opener.opened[4].toString(), QStringLiteral("mailto:sales@example.invalid"));
}

}  // namespace
}  // namespace mq::app
