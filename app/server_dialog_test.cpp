// The server and FILESTREAM dialogs offscreen: control states after each action, what
// OK writes into the dialog's request, and the folder rules.
#include "app/server_dialog.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "app/filestream_dialog.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tasks/recover_tasks.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/tds_responder.h"

namespace mq::app {
namespace {

// One snapshot of what the user can see and press, in the order in which the cases below list
// their expected values.
struct States {
  bool okEnabled, defaultEnabled, newEnabled, defaultChecked, browseEnabled, folderEnabled;
  int defaultLocation;
  const char* folder;
};

States Read(const ServerDialog& d) {
  // States holds a bare pointer into this string, so a snapshot's folder is good only until the
  // next Read(). Each case reads once and compares at once.
  static std::string folder;
  folder = d.folderEdit()->text().toStdString();
  return {d.okButton()->isEnabled(),     d.defaultRadio()->isEnabled(), d.newRadio()->isEnabled(),
          d.defaultRadio()->isChecked(), d.browseButton()->isEnabled(), d.folderEdit()->isEnabled(),
          d.DefaultFileLocation(),       folder.c_str()};
}

// Uses EXPECT throughout, so one wrong state reports all its differing fields, each with the name
// of the case.
void Expect(const States& have, const States& want, const std::string& what) {
  EXPECT_EQ(have.okEnabled, want.okEnabled) << what;
  EXPECT_EQ(have.defaultEnabled, want.defaultEnabled) << what;
  EXPECT_EQ(have.newEnabled, want.newEnabled) << what;
  EXPECT_EQ(have.defaultChecked, want.defaultChecked) << what;
  EXPECT_EQ(have.browseEnabled, want.browseEnabled) << what;
  EXPECT_EQ(have.folderEnabled, want.folderEnabled) << what;
  EXPECT_EQ(have.defaultLocation, want.defaultLocation) << what;
  // Compared as strings; comparing the pointers would test addresses, not text.
  EXPECT_EQ(std::string(have.folder), std::string(want.folder)) << what;
}

// Each case plays a user's steps on a new dialog and compares the state they end in. In the cases
// shown, OK is disabled only when the server name is empty or a new location has no folder yet.
TEST(ServerDialogTest, ControlStatesFollowTheUsersSteps) {
  struct Case {
    const char* what;
    std::function<void(ServerDialog&, QString*)> act;  // may set the browser's answer
    States want;
  };
  const std::vector<Case> cases = {
      {"opened", [](ServerDialog&, QString*) {}, {false, false, false, true, false, false, 1, ""}},
      {"server typed", [](ServerDialog& d, QString*) { d.serverEdit()->setText("srv"); },
       {true, true, true, true, false, false, 1, ""}},
      {"server emptied",
       [](ServerDialog& d, QString*) {
         // setText() emits textChanged, so the dialog reacts as it does to typing. Emptying the
         // name has to bring back the state of a newly opened dialog.
         d.serverEdit()->setText("srv");
         d.serverEdit()->setText("");
       },
       {false, false, false, true, false, false, 1, ""}},
      {"new location",
       [](ServerDialog& d, QString*) {
         d.serverEdit()->setText("srv");
         d.newRadio()->click();
       },
       {false, true, true, false, true, true, 0, ""}},
      {"browsed", [](ServerDialog& d, QString* answer) {
         d.serverEdit()->setText("srv");
         d.newRadio()->click();
         *answer = "/data/sql";
         // The chooser reads the answer at the moment of the click, so it has to be set before.
         // "/data/sql" comes back as "/data/sql/".
         d.browseButton()->click();
       },
       {true, true, true, false, true, true, 0, "/data/sql/"}},
      {"browser cancelled with nothing chosen", [](ServerDialog& d, QString*) {
         d.serverEdit()->setText("srv");
         d.newRadio()->click();
         // The answer is still empty, which the dialog takes as cancelled. With no earlier folder
         // it returns to the default location and OK is enabled again.
         d.browseButton()->click();
       },
       {true, true, true, true, false, false, 1, ""}},
      {"back to the default", [](ServerDialog& d, QString* answer) {
         d.serverEdit()->setText("srv");
         d.newRadio()->click();
         *answer = "D:\\Data";
         d.browseButton()->click();
         // Going back clears the browsed folder, so "D:\Data\" does not linger in the disabled
         // field.
         d.defaultRadio()->click();
       },
       {true, true, true, true, false, false, 1, ""}},
      {"server edited after a browse", [](ServerDialog& d, QString* answer) {
         d.serverEdit()->setText("srv");
         d.newRadio()->click();
         *answer = "/x";
         d.browseButton()->click();
         d.serverEdit()->setText("srv2");
       },
       {true, true, true, true, false, false, 1, ""}},
  };
  for (const Case& c : cases) {
    QString answer;
    // The chooser holds a reference to answer, which is declared first and so outlives the dialog.
    ServerDialog d([&answer](QWidget*) { return answer; }, nullptr);
    c.act(d, &answer);
    Expect(Read(d), c.want, c.what);
  }
}

// Checks what accept() leaves in the request for both kinds of login and both kinds of
// destination, including the separator added to a typed folder in each path style.
TEST(ServerDialogTest, OkWritesServerLoginAndFolder) {
  struct Case {
    const char* what;
    bool integrated;
    const char* folderTyped;  // nullptr: default location
    const char* wantFolder;
    bool wantIntegrated;
    const char* wantLogin;
    const char* wantPassword;
  };
  const std::vector<Case> cases = {
      {"integrated, default folder", true, nullptr, "", true, "", ""},
      {"login, typed folder", false, "/var/opt/mssql/data", "/var/opt/mssql/data/", false, "sa", "p;w}d"},
      {"windows folder", false, "D:\\Data", "D:\\Data\\", false, "sa", "p;w}d"},
  };
  for (const Case& c : cases) {
    std::vector<QString> messages;
    ServerDialog d(nullptr, [&](const QString&, const QString& l2) { messages.push_back(l2); });
    // The port after the comma is part of the server name and has to arrive unchanged.
    d.serverEdit()->setText("host,1433");
    (c.integrated ? d.integratedRadio() : d.loginRadio())->click();
    // The login is filled in for the integrated case too, where its fields are disabled. The
    // request must still come out with an empty user and password.
    d.loginEdit()->setText("sa");
    d.passwordEdit()->setText("p;w}d");
    if (c.folderTyped) {
      d.newRadio()->click();
      // setText() does not count as typing, so OK stays disabled here; that is why accept() is
      // called directly instead of clicking the button.
      d.folderEdit()->setText(c.folderTyped);
    }
    d.accept();
    EXPECT_EQ(d.result(), ServerDialog::kIdOk) << c.what;
    EXPECT_EQ(d.request().login.server, "host,1433") << c.what;
    EXPECT_EQ(d.request().targetFolder, c.wantFolder) << c.what;
    EXPECT_EQ(d.DefaultFileLocation(), c.folderTyped ? 0 : 1) << c.what;
    EXPECT_EQ(d.request().defaultFileLocation, c.folderTyped == nullptr) << c.what;
    EXPECT_EQ(d.request().login.integrated, c.wantIntegrated) << c.what;
    EXPECT_EQ(d.request().login.user, c.wantLogin) << c.what;
    EXPECT_EQ(d.request().login.password, c.wantPassword) << c.what;
    EXPECT_TRUE(messages.empty()) << c.what;
  }
}

// The dialog opens with the last save's login; the password is typed again.
TEST(ServerDialogTest, OpensWithTheLastSavesLogin) {
  // A dialog that was given no request starts with integrated login.
  ServerDialog fresh(nullptr, nullptr);
  EXPECT_TRUE(fresh.integratedRadio()->isChecked());
  EXPECT_FALSE(fresh.loginEdit()->isEnabled());
  tasks::SaveRequest last;
  last.login.server = "host";
  last.login.integrated = false;
  last.login.user = "sa";
  last.login.password = "secret";
  ServerDialog d(nullptr, nullptr);
  d.SetRequest(last);
  EXPECT_TRUE(d.loginRadio()->isChecked());
  EXPECT_TRUE(d.loginEdit()->isEnabled());
  EXPECT_EQ(d.loginEdit()->text(), "sa");
  // The earlier request held both a password and a server; neither is carried into the fields.
  EXPECT_TRUE(d.passwordEdit()->text().isEmpty());
  EXPECT_TRUE(d.serverEdit()->text().isEmpty());
}

TEST(ServerDialogTest, AnEmptyServerIsAnsweredAndCancelCancels) {
  std::vector<QString> messages;
  ServerDialog d(nullptr, [&](const QString&, const QString& l2) { messages.push_back(l2); });
  // Spaces are enough to enable OK, but accept() trims them and finds no name, so the message is
  // shown.
  d.serverEdit()->setText("   ");
  d.accept();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Please enter correct server ( \\instance name).");
  // The refusal comes before the request is written, so nothing of the attempt remains in it.
  EXPECT_TRUE(d.request().login.server.empty());
  d.OnCancelServer();
  EXPECT_EQ(d.result(), ServerDialog::kIdCancel);
}

// The dialog and the save together, through the real driver: the folder the user
// chose is where the creation statement puts the files, and the folder the save
// reports afterwards; with the default location the server's own folder is reported.
TEST(ServerDialogTest, TheDestinationChosenIsWhereTheSavePutsTheDatabase) {
  // wantCreate is the whole statement expected at the server, and wantFolder the folder the save
  // reports. The default location has to name no files in its statement, which leaves their place
  // to the server.
  struct Case {
    const char* what;
    const char* browsed;  // nullptr: "Default SQL Location"
    const char* wantCreate;
    const char* wantFolder;
  };
  const std::vector<Case> cases = {
      {"new location", "/data/sql",
       "create database [Recovered_x] on primary (NAME =[Recovered_x_data], filename = "
       "N'/data/sql/Recovered_x.mdf',size = 30mb)log on (name=[Recovered_x_log],filename = "
       "N'/data/sql/Recovered_x.ldf',size = 20mb) Collate Latin1_General_CI_AS",
       "/data/sql/"},
      {"default location", nullptr, "create database [Recovered_x] Collate Latin1_General_CI_AS",
       "C:\\MSSQL\\DATA\\"},
  };
  for (const Case& c : cases) {
    fixture::TdsResponder server;
    ASSERT_TRUE(server.Start());
    server.AddRule({"InstanceDefaultDataPath", 0, {}, {}, true, std::nullopt});  // before 2012
    // For the default location, the reported folder is this path without its file name:
    // "C:\MSSQL\DATA\". For a new location it is the chosen folder instead, although this rule is
    // present there too.
    server.AddRule({"physical_name", 0, {}, {}, true, std::string("C:\\MSSQL\\DATA\\Recovered_x.mdf")});
    AppState state;
    // This collation has to reappear at the end of the creation statement.
    state.m_strCollationName = "Latin1_General_CI_AS";
    fixture::RecordingReporter rep;
    // Runs when the save asks for its server. It plays the user on a real dialog and hands back
    // the request, so the dialog's output is the save's input.
    rep.serverAnswer = [&](tasks::SaveRequest& request) {
      ServerDialog d([&](QWidget*) { return QString(c.browsed); }, nullptr);
      // The responder's port is known only once it has started, so the address is put together
      // here.
      d.serverEdit()->setText(QString::fromStdString("127.0.0.1," + std::to_string(server.port())));
      d.loginRadio()->click();
      d.loginEdit()->setText("sa");
      d.passwordEdit()->setText("secret");
      if (c.browsed) {
        d.newRadio()->click();
        d.browseButton()->click();
      }
      // A click on a disabled button does nothing, so this also checks that the steps above left
      // OK enabled.
      d.okButton()->click();
      request = d.request();
      // The return value tells the save whether the user confirmed or cancelled.
      return d.result() == ServerDialog::kIdOk;
    };
    DatabaseFiles files(state, rep);
    files.catalog().AddTable().m_strTableName = "dbo.T";  // a scanned file; no table is checked
    tasks::WorkerSession session;
    tasks::EngineHooks hooks = tasks::DefaultEngineHooks(::testing::TempDir() + "server_dialog_test");
    // Each save step reports success without doing its work, since only the creation of the
    // database and the reported folder matter here.
    hooks.runSaveStep = [](tasks::SaveStep, const tasks::SaveStepInputs&) { return true; };
    tasks::RunRecoverTask(files, rep, session, hooks, tasks::SaveTask{{}, "Recovered_x"},
                          [] { return std::time_t(0); });
    EXPECT_EQ(session.m_bSaveSucceeded.load(), 1) << c.what;
    std::vector<std::string> creates;
    // The save may send other statements as well; only the creations are kept, and exactly one is
    // expected.
    for (const fixture::TdsRequest& q : server.requests())
      if (q.text.starts_with("create database")) creates.push_back(q.text);
    EXPECT_EQ(creates, std::vector<std::string>{c.wantCreate}) << c.what;
    EXPECT_EQ(session.m_strSavedFolder, c.wantFolder) << c.what;
  }
}

// Covers an empty path, paths that already end in their separator and must not get a second, and a
// path with no separator at all, which gets "/".
TEST(ServerDialogTest, FinalSeparators) {
  const std::vector<std::pair<QString, QString>> cases = {
      {"", ""}, {"/a/b", "/a/b/"}, {"/a/b/", "/a/b/"}, {"C:\\x", "C:\\x\\"}, {"C:\\x\\", "C:\\x\\"}, {"rel", "rel/"}};
  for (const auto& [in, want] : cases) EXPECT_EQ(WithFinalSeparator(in), want) << in.toStdString();
}

// The FILESTREAM folder follows the opposite rule to the server dialog: "/srv/fs/" is stored and
// shown as "/srv/fs".
TEST(FileStreamDialogTest, TheChosenFolderWithoutItsFinalSeparator) {
  AppState state;
  state.m_strFileStreamFolder = "/old";
  QString answer;
  // The dialog works on the state itself, not on a request, so each check below reads the folder
  // from there without pressing OK.
  FilestreamDialog d(state, [&answer](QWidget*) { return answer; });
  EXPECT_TRUE(state.m_strFileStreamFolder.empty()) << "opening the dialog forgets the last folder";
  d.browseButton()->click();
  EXPECT_TRUE(state.m_strFileStreamFolder.empty()) << "a cancelled browser changes nothing";
  answer = "/srv/fs/";
  d.browseButton()->click();
  EXPECT_EQ(state.m_strFileStreamFolder, "/srv/fs");
  EXPECT_EQ(d.folderEdit()->text(), "/srv/fs");
  // The folder can be changed only through Browse, unlike the server dialog's, which may also be
  // typed.
  EXPECT_TRUE(d.folderEdit()->isReadOnly());
}

}  // namespace
}  // namespace mq::app
