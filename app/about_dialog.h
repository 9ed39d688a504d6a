// AboutDialog: the About box: product name and version, the system's name and version,
// the contact lines and the three links of the product's settings, and the agreement.
// A setting that is missing leaves the control's own text.
#pragma once

#include <QHash>
#include <QStringList>

#include "app/controls/link_label.h"
#include "app/message_dialog.h"

class QLabel;
class QPushButton;

namespace mq::app {

// What "Service Pack" means here: the distribution's version, VERSION of the first
// os-release file that exists ("12 (bookworm)"), else its VERSION_ID; empty when there
// is none.
QString DistributionVersion(const QStringList& osReleaseFiles = {QStringLiteral("/etc/os-release"),
                                                                 QStringLiteral("/usr/lib/os-release")});

class AboutDialog : public CWhiteDialog {
  Q_OBJECT
 public:
  // Control numbers of the texts filled at start.
  enum Control {
    kTel1Label = -1,
    kTel1Value = 1037, kTel2Label = 1038, kTel3Label = 1039, kTel4Label = 1040, kMessengerLabel = 1042,
    kTel2Value = 1044, kTel3Value = 1045, kTel4Value = 1046, kTel5Value = 1047, kMessengerValue = 1048,
    kTel5Label = 1052, kProductVersion = 1053, kTel6Label = 1075, kTel6Value = 1076,
    kHomePageLink = 1098, kSupportLink = 1099, kSalesLink = 1100, kProductName = 1101, kTitle = 1110,
    kOsName = 1118, kOsVersion = 1119, kServicePack = 1120,
  };

  explicit AboutDialog(QWidget* parent = nullptr, UrlOpener open = OpenWithDesktop);

  QString Text(int control) const;
  LinkLabel* Link(int control) const;
  QPushButton* OkButton() const { return ok_; }
  QPushButton* EulaButton() const { return eula_; }

  // A click on one of the three links.
  void OnLinkClicked(int control);

 private:
  QLabel* AddText(int control, const QString& text);
  void FillFromSettings();

  UrlOpener open_;
  QHash<int, QLabel*> texts_;
  QPushButton* ok_;
  QPushButton* eula_;
};

}  // namespace mq::app
