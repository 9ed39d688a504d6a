/*
 * Shows a modal Qt dialog of radio buttons and turns the button picked into version flags, written
 * through a reference to the caller's DatabaseVersion. A table of choices yields the buttons,
 * which are kept in a map by control id. A click and OK both pass the id through Apply to a
 * handler, which hands one answer to ApplyVersionAnswer. The checked state of the buttons is the
 * only record of the choice: OK's enabled state and the flags applied on OK are both read from it.
 */
#include "app/version_dialog.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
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
// The order here is the order of the buttons from top to bottom. A new entry also needs a case in
// Apply, or its click writes nothing.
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

// The button that offers an answer (the first of the buttons that share it).
int ButtonOf(VersionAnswer answer) {
  // Eight answers serve ten buttons. kVersion2005To2008 and kVersion2005Or2008To2012 are not
  // returned here, because they give the same answers as kVersion2008 and kVersion2012.
  switch (answer) {
    case VersionAnswer::k70: return VersionDialog::kVersion70;
    case VersionAnswer::k2000: return VersionDialog::kVersion2000;
    case VersionAnswer::k2005: return VersionDialog::kVersion2005;
    case VersionAnswer::k2008: return VersionDialog::kVersion2008;
    case VersionAnswer::k2012: return VersionDialog::kVersion2012;
    case VersionAnswer::k2000To2005: return VersionDialog::kVersion2000To2005;
    case VersionAnswer::k2000To2008: return VersionDialog::kVersion2000To2008;
    case VersionAnswer::k2000To2012: return VersionDialog::kVersion2000To2012;
  }
  // 0 is no button's id. The constructor uses the result as a key of buttons_ and dereferences
  // what it finds, so an answer that NearestKnownAnswer can give needs a case above.
  return 0;
}
}  // namespace

std::string VersionDialog::QuestionText(const mq::DatabaseVersion& version) {
  return "The boot page names version " + std::to_string(version.current) + " (created by " +
         std::to_string(version.creation) +
         "), which this program does not know. Select the SQL Server version that wrote the file.";
}

// The dialog keeps a reference to version, not a copy, so the object must outlive the dialog.
VersionDialog::VersionDialog(mq::DatabaseVersion& version, QWidget* parent)
    : QDialog(parent), version_(version) {
  setWindowTitle(ApplicationTitle() + " MS SQL Server");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);

  auto* question = new QLabel(QString::fromStdString(QuestionText(version)), this);
  question->setWordWrap(true);

  auto* group = new QGroupBox("Select version", this);
  auto* groupLayout = new QVBoxLayout(group);
  for (const Choice& c : kChoices) {
    auto* b = new QRadioButton(QString::fromUtf8(c.text), group);
    groupLayout->addWidget(b);
    // The group box owns the button as its Qt parent; the map holds a plain pointer that is valid
    // while the dialog lives.
    buttons_[c.id] = b;
    int id = c.id;
    // clicked comes from a user's click and not from setChecked, so selecting the nearest answer
    // below does not run Apply.
    connect(b, &QRadioButton::clicked, this, [this, id] { Apply(id); });
  }
  auto* ok = new ColorButton("OK", this);
  ok_ = ok;
  // Only the nearest known version is offered selected (no flag is written until a
  // click or OK); for any other pair OK waits for the user's choice.
  if (auto nearest = NearestKnownAnswer(version)) buttons_[ButtonOf(*nearest)]->setChecked(true);
  // Set once by hand, since the toggled connections are made after the preselection and miss it.
  ok->setEnabled(CheckedButton() != 0);
  for (const auto& entry : buttons_)
    connect(entry.second, &QRadioButton::toggled, ok, [this] { ok_->setEnabled(CheckedButton() != 0); });

  auto* cancel = new ColorButton("Cancel", this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &VersionDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &VersionDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(question);
  layout->addWidget(group);
  layout->addLayout(buttons);
}

int VersionDialog::exec() { return QDialog::exec(); }

// The flags are applied before done ends the modal loop, so they are in place when exec returns
// kIdOk.
void VersionDialog::accept() {
  // No answer without a choice, whatever asks to accept.
  if (CheckedButton() == 0) return;
  // The flags follow the button the user sees selected, clicked or not.
  Apply(CheckedButton());
  done(kIdOk);
}

// Nothing is rolled back: flags written by an earlier click stay in version_, so the caller has to
// go by the result.
void VersionDialog::reject() { done(kIdCancel); }

QRadioButton* VersionDialog::Button(int controlId) const {
  auto it = buttons_.find(controlId);
  return it == buttons_.end() ? nullptr : it->second;
}

// The buttons share one parent and are therefore exclusive, so at most one is checked and the
// order of the map does not matter.
int VersionDialog::CheckedButton() const {
  for (const auto& [id, b] : buttons_)
    if (b->isChecked()) return id;
  return 0;
}

// Runs at a click and again at OK for the same button. Handlers may leave some flags alone: after
// kVersion2000To2012 and then kVersion2012, upgradedFrom2000 is still set. Ids 1021 and 1065 both
// end in OnVersion2008.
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
