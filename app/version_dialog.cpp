#include "app/version_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/controls/color_button.h"
#include "app/message_dialog.h"
#include "engine/database_version.h"
#include "engine/files/version_answer.h"

namespace mq::app {

namespace {
struct Choice {
  int id;
  const char* text;
};
constexpr Choice kChoices[] = {
    {VersionDialog::kVersion70, "File created on MS SQL Server 7.0"},
    {VersionDialog::kVersion2000, "File created on MS SQL Server 2000"},
    {VersionDialog::kVersion2005, "File created on MS SQL Server 2005"},
    {VersionDialog::kVersion2008, "File created on MS SQL Server 2008"},
    {VersionDialog::kVersion2012, "File created on MS SQL Server 2012"},
    {VersionDialog::kVersion2000To2005, "File created on MS SQL Server 2000 and converted to 2005"},
    {VersionDialog::kVersion2000To2008, "File created on MS SQL Server 2000 and converted to 2008"},
    {VersionDialog::kVersion2000To2012, "File created on MS SQL Server 2000 and converted to 2012"},
    {VersionDialog::kVersion2005To2008, "File created on MS SQL Server 2005 and converted to 2008"},
    {VersionDialog::kVersion2005Or2008To2012,
     "File created on MS SQL Server 2005 or Server 2008 and converted to 2012"},
};
}  // namespace

VersionDialog::VersionDialog(mq::DatabaseVersion& version, QWidget* parent)
    : QDialog(parent), version_(version) {
  setWindowTitle(ApplicationTitle() + " MS SQL Server");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto* group = new QGroupBox("Select version", this);
  auto* groupLayout = new QVBoxLayout(group);
  for (const Choice& c : kChoices) {
    auto* b = new QRadioButton(QString::fromUtf8(c.text), group);
    groupLayout->addWidget(b);
    buttons_[c.id] = b;
    int id = c.id;
    connect(b, &QRadioButton::clicked, this, [this, id] { Apply(id); });
  }
  // Shown checked from the start; no flag is written until a click or OK.
  buttons_[kVersion70]->setChecked(true);

  auto* ok = new ColorButton("OK", this);
  auto* cancel = new ColorButton("Cancel", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &VersionDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &VersionDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);
}

int VersionDialog::exec() { return QDialog::exec(); }

void VersionDialog::accept() {
  // The flags follow the button the user sees selected, clicked or not.
  Apply(CheckedButton());
  done(kIdOk);
}

void VersionDialog::reject() { done(kIdCancel); }

QRadioButton* VersionDialog::Button(int controlId) const {
  auto it = buttons_.find(controlId);
  return it == buttons_.end() ? nullptr : it->second;
}

int VersionDialog::CheckedButton() const {
  for (const auto& [id, b] : buttons_)
    if (b->isChecked()) return id;
  return 0;
}

void VersionDialog::Apply(int controlId) {
  switch (controlId) {
    case kVersion70: OnVersion70(); break;
    case kVersion2000: OnVersion2000(); break;
    case kVersion2005: OnVersion2005(); break;
    case kVersion2008:
    case kVersion2005To2008: OnVersion2008(); break;
    case kVersion2012:
    case kVersion2005Or2008To2012: OnVersion2012(); break;
    case kVersion2000To2005: OnVersion2000To2005(); break;
    case kVersion2000To2008: OnVersion2000To2008(); break;
    case kVersion2000To2012: OnVersion2000To2012(); break;
    default: break;
  }
}

void VersionDialog::OnVersion70() { ApplyVersionAnswer(version_, VersionAnswer::k70); }
void VersionDialog::OnVersion2000() { ApplyVersionAnswer(version_, VersionAnswer::k2000); }
void VersionDialog::OnVersion2005() { ApplyVersionAnswer(version_, VersionAnswer::k2005); }
void VersionDialog::OnVersion2008() { ApplyVersionAnswer(version_, VersionAnswer::k2008); }
void VersionDialog::OnVersion2000To2005() { ApplyVersionAnswer(version_, VersionAnswer::k2000To2005); }
void VersionDialog::OnVersion2000To2008() { ApplyVersionAnswer(version_, VersionAnswer::k2000To2008); }
void VersionDialog::OnVersion2012() { ApplyVersionAnswer(version_, VersionAnswer::k2012); }
void VersionDialog::OnVersion2000To2012() { ApplyVersionAnswer(version_, VersionAnswer::k2000To2012); }

bool AskVersionDialog(mq::DatabaseVersion& version, QWidget* parent) {
  VersionDialog dialog(version, parent);
  return dialog.exec() == VersionDialog::kIdOk;
}

}  // namespace mq::app
