/*
 * Builds the About box in two passes: the constructor creates its texts with built-in wording and
 * registers them in texts_ under their control numbers, then FillFromSettings replaces the wording
 * of those whose setting is present. Text, Link and the click handler find labels through that
 * same table, so a text that isn't registered can't be filled or read back. Link addresses are not
 * kept in the dialog but read from the settings at the moment of the click and handed to open_.
 * The system's versions come from separate helpers that parse the kernel's version string and the
 * os-release files.
 */
#include "app/about_dialog.h"

#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSysInfo>
#include <QVBoxLayout>

#include "app/auto_updater.h"
#include "app/controls/color_button.h"
#include "app/help_file.h"

namespace mq::app {

namespace {

// Settings values are read up to this many characters, as the installer writes them.
constexpr int kValueLimit = 1024;

// Sets *present apart from the returned text, so that a setting stored as an empty string can be
// told from one that is missing: the first replaces a label's text, the second leaves it.
QString SettingText(const QString& name, bool* present) {
  const QVariant v = ProductSetting(name);
  *present = v.isValid();
  return v.toString().left(kValueLimit);
}

// "major. minor.build" of the kernel's version ("6.1.0-18-amd64" gives "6. 1.0").
QString KernelVersionText() {
  // The second and third numbers are optional and a missing one reads as 0: "6.1-rc3" gives "6.
  // 1.0", and a string that doesn't start with a digit gives "0. 0.0".
  const QRegularExpressionMatch m =
      QRegularExpression(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?")).match(QSysInfo::kernelVersion());
  auto number = [&](int i) { return m.captured(i).isEmpty() ? QStringLiteral("0") : m.captured(i); };
  return QStringLiteral("%1. %2.%3").arg(number(1), number(2), number(3));
}

// One value of an os-release line: quoted or bare, backslash escapes inside quotes.
QString OsReleaseValue(QStringView raw) {
  raw = raw.trimmed();
  // Bare values, a lone character and quotes that don't match at both ends come back as they are,
  // only trimmed.
  if (raw.size() < 2 || (raw.front() != u'"' && raw.front() != u'\'') || raw.back() != raw.front())
    return raw.toString();
  QString out;
  for (qsizetype i = 1; i + 1 < raw.size(); ++i) {
    // A backslash drops out and the character after it is taken as is, so "a\"b" in quotes gives
    // a"b. The bound keeps the closing quote out of reach: a backslash right before it stays as an
    // ordinary character.
    if (raw[i] == u'\\' && i + 2 < raw.size()) ++i;
    out += raw[i];
  }
  return out;
}

}  // namespace

QString DistributionVersion(const QStringList& osReleaseFiles) {
  for (const QString& path : osReleaseFiles) {
    QFile file(path);
    // A file that can't be opened hands over to the next in the list; one that opens ends the
    // search, even if it holds neither key.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) continue;
    QString version, versionId;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      // Skips comments, lines without '=' and lines with nothing before it. The split is at the
      // first '=', so a value may contain more of them; if a key occurs twice, the later line
      // wins.
      if (eq <= 0 || line.startsWith(QLatin1Char('#'))) continue;
      const QString key = line.left(eq).trimmed();
      if (key == QLatin1String("VERSION")) version = OsReleaseValue(QStringView(line).mid(eq + 1));
      if (key == QLatin1String("VERSION_ID")) versionId = OsReleaseValue(QStringView(line).mid(eq + 1));
    }
    // The first file that exists is the one that counts.
    return version.isEmpty() ? versionId : version;
  }
  return QString();
}

AboutDialog::AboutDialog(QWidget* parent, UrlOpener open) : CWhiteDialog(parent), open_(std::move(open)) {
  setWindowTitle(QStringLiteral("About Marquon Tessaly SQL Recovery"));
  auto* outer = new QHBoxLayout(this);
  outer->addWidget(MakePicture(), 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  outer->addLayout(column, 1);

  QLabel* title = AddText(kTitle, ApplicationTitle());
  QFont bold = title->font();
  bold.setBold(true);
  bold.setPointSize(10);
  title->setFont(bold);
  column->addWidget(title);

  // Appends a captioned box to the column and returns its grid, so the groups appear in the order
  // of the calls.
  auto group = [&](const QString& caption) {
    auto* box = new QGroupBox(caption, this);
    auto* grid = new QGridLayout(box);
    column->addWidget(box);
    return grid;
  };
  QGridLayout* product = group(QStringLiteral("Product Information"));
  product->addWidget(new QLabel(QStringLiteral("Product Name"), this), 0, 0);
  product->addWidget(AddText(kProductName, QStringLiteral(": Marquon Tessaly SQL Recovery")), 0, 1);
  product->addWidget(new QLabel(QStringLiteral("Product Version"), this), 1, 0);
  product->addWidget(AddText(kProductVersion, QStringLiteral(": ") + QString::fromUtf8(kProgramVersion)), 1, 1);

  QGridLayout* system = group(QStringLiteral("System Information"));
  system->addWidget(new QLabel(QStringLiteral("Operating System :"), this), 0, 0);
  const QString osName = QSysInfo::prettyProductName();
  system->addWidget(AddText(kOsName, osName.isEmpty() ? QStringLiteral("Error") : osName), 0, 1);
  system->addWidget(new QLabel(QStringLiteral("Version \t\t  :"), this), 1, 0);
  system->addWidget(AddText(kOsVersion, KernelVersionText()), 1, 1);
  system->addWidget(new QLabel(QStringLiteral("Service Pack\t  :"), this), 2, 0);
  system->addWidget(AddText(kServicePack, DistributionVersion()), 2, 1);

  QGridLayout* reach = group(QStringLiteral("Reach Us"));
  // Label and value pairs, one grid row each. They start empty, and FillFromSettings gives them
  // text; the row counter then runs on so that the links follow below, each across both columns.
  const int rows[][2] = {{kTel1Label, kTel1Value}, {kTel2Label, kTel2Value}, {kTel3Label, kTel3Value},
                         {kTel4Label, kTel4Value}, {kTel5Label, kTel5Value}, {kTel6Label, kTel6Value},
                         {kMessengerLabel, kMessengerValue}};
  int row = 0;
  for (const auto& r : rows) {
    reach->addWidget(AddText(r[0], QString()), row, 0);
    reach->addWidget(AddText(r[1], QString()), row, 1);
    ++row;
  }
  const std::pair<int, const char*> links[] = {
      {kHomePageLink, "Visit our home page"}, {kSupportLink, "Submit a support ticket"}, {kSalesLink, "Contact sales"}};
  for (const auto& [id, text] : links) {
    auto* link = new LinkLabel(QString::fromUtf8(text), this);
    texts_.insert(id, link);
    reach->addWidget(link, row++, 0, 1, 2);
    // The id is captured by an initializer because a structured binding can't be captured directly
    // in every C++ standard.
    connect(link, &LinkLabel::clicked, this, [this, id = id] { OnLinkClicked(id); });
  }

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  eula_ = new ColorButton(QStringLiteral("&EULA"), this);
  ok_ = new ColorButton(QStringLiteral("OK"), this);
  ok_->setDefault(true);
  buttons->addWidget(eula_);
  buttons->addWidget(ok_);
  column->addLayout(buttons);
  connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
  // The install path is looked up on each click, and exec() keeps the agreement modal over this
  // dialog until it is closed.
  connect(eula_, &QPushButton::clicked, this, [this] {
    CEULADialog eula(ProductInstallPath(), this);
    eula.exec();
  });

  // Must stay after every AddText call and the link loop: it uses the labels from texts_ without a
  // null check.
  FillFromSettings();
}

// The dialog is the label's Qt parent and deletes it; texts_ only points to it. Control numbers
// must be unique, since a second insert under the same number would replace the first.
QLabel* AboutDialog::AddText(int control, const QString& text) {
  auto* label = new QLabel(text, this);
  texts_.insert(control, label);
  return label;
}

void AboutDialog::FillFromSettings() {
  // Writes only when the setting is present, so the constructor's text is the fallback for each
  // control.
  auto put = [this](int control, const char* name, const QString& prefix) {
    bool present = false;
    const QString value = SettingText(QString::fromUtf8(name), &present);
    if (present) texts_.value(control)->setText(prefix + value);
  };
  put(kHomePageLink, "HomePageText", QString());
  put(kSupportLink, "SupTickText", QString());
  put(kSalesLink, "SalesText", QString());
  const std::tuple<int, int, const char*, const char*> pairs[] = {
      {kTel1Label, kTel1Value, "Tel1", "Tel1Val"}, {kTel2Label, kTel2Value, "Tel2", "Tel2Val"},
      {kTel3Label, kTel3Value, "Tel3", "Tel3Val"}, {kTel4Label, kTel4Value, "Tel4", "Tel4Val"},
      {kTel5Label, kTel5Value, "Tel5", "Tel5Val"}, {kTel6Label, kTel6Value, "Tel6", "Tel6Val"},
      {kMessengerLabel, kMessengerValue, "Messenger", "MessengerVal"}};
  for (const auto& [label, value, labelName, valueName] : pairs) {
    put(label, labelName, QString());
    // Values carry their own colon in front, so "tessaly" shows as ":tessaly", while the label
    // keeps the bare text.
    put(value, valueName, QStringLiteral(":"));
  }
  put(kProductVersion, "Version", QStringLiteral(": "));
}

// A control number that isn't registered gives an empty string.
QString AboutDialog::Text(int control) const {
  QLabel* label = texts_.value(control);
  return label ? label->text() : QString();
}

// Null both for an unknown number and for a control that is a plain label.
LinkLabel* AboutDialog::Link(int control) const { return qobject_cast<LinkLabel*>(texts_.value(control)); }

void AboutDialog::OnLinkClicked(int control) {
  bool present = false;
  QUrl url;
  if (control == kHomePageLink) url = QUrl(SettingText(QStringLiteral("HomePage"), &present), QUrl::TolerantMode);
  if (control == kSupportLink) url = QUrl(SettingText(QStringLiteral("SupTick"), &present), QUrl::TolerantMode);
  if (control == kSalesLink) url = QUrl(QStringLiteral("mailto:") + SettingText(QStringLiteral("Sales"), &present));
  // A dialog made with an empty opener counts every click as not opened. A missing address still
  // reaches the opener, as an empty URL or as "mailto:" alone.
  const bool opened = open_ ? open_(url) : false;
  // The home page link turns purple on every click, the others when the address opened.
  if (LinkLabel* link = Link(control); link && (opened || control == kHomePageLink)) link->SetVisited(true);
}

}  // namespace mq::app
