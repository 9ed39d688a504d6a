/*
 * Tests the version comparison, the reading of the version text and the progress texts as plain
 * functions over tables of cases, then drives a whole agent against servers on the loopback
 * interface. The fixture gives a test its own settings, server, download folder and agent with a
 * stopped clock, so the page's lines can be compared as exact texts. A download test scripts the
 * server's answer, lowers the cancel flag, starts the transfer and waits for downloadFinished. It
 * then looks at the recorded lines, the shared state and the files left in the folder.
 */
#include "app/auto_updater.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTemporaryDir>
#include <QTimer>

#include "app/app_object.h"
#include "app/loopback_http_server.h"
#include "app/product_settings_scope.h"

namespace mq::app {
namespace {

TEST(CompareVersions, FollowsTheComponentsInOrder) {
  struct Case {
    const char* offered;
    const char* installed;
    int expected;
  };
  const Case cases[] = {
      {"1.0.0.1", "1.0.0.0", 1},   {"2.0.0.0", "1.0.0.0", 2},   {"1.9.0.0", "2.0.0.0", -1},
      {"1.0.0.0", "1.0.0.0", 0},   {"1.0.0.0", "1.0.0.1", -1},  {"1.2", "1.2.0.0", 0},
      {"1..2", "1.2", 0},          {".1.2.", "1.2", 0},         {"1.1.0.0", "1.0.9.9", 1},
      {"1.0.a.0", "1.0.0.0", -21}, {"", "1.0.0.0", -21},        {"...", "1.0", -21},
      {"1.2.3.4.5", "1.0", -21},   {"1.0", "1.x", -22},         {"1.0", "", -22},
      {"-1.0", "1.0", -21},        {"+1.0", "1.0", -21},        {"1. 0", "1.0", -21},
      // A component too large for an int is malformed, not some wrapped number.
      {"99999999999", "1.0", -21}, {"1.0", "1.4294967296", -22}, {"2147483647", "1.0", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.offered) + " vs " + c.installed);
    EXPECT_EQ(CompareVersions(QString::fromLatin1(c.offered), QString::fromLatin1(c.installed)), c.expected);
  }
}

TEST(EvaluateVersionText, GivesTheResultAndTheOffer) {
  struct Case {
    const char* name;
    // Not a plain C string, because the binary case starts with a zero byte. Its length of 8 is
    // passed explicitly; without it the text would end at once and count as empty, giving 9 where
    // 0 is expected.
    QByteArray text;
    const char* installed;
    int result;
    const char* offered;
  };
  const Case cases[] = {
      {"newer minor", "1.0.0.1 fixes\n", "1.0.0.0", 1, "1.0.0.1"},
      {"newer major", "2.0.0.0 new\n", "1.0.0.0", 2, "2.0.0.0"},
      {"older", "1.9.0.0 x\n", "2.0.0.0", 9, "1.9.0.0"},
      {"equal", "1.0.0.0 x\n", "1.0.0.0", 9, "1.0.0.0"},
      // The second line compares as 2 and does not replace the offer.
      {"second line", "1.0.0.1 x\n2.0.0.0 y\n", "1.0.0.0", 3, "1.0.0.1"},
      {"second line older", "1.0.0.0 x\n0.9.0.0 y\n", "1.0.0.0", 9, "0.9.0.0"},
      {"second line newer", "1.0.0.0 x\n1.0.0.2 y\n", "1.0.0.0", 1, "1.0.0.2"},
      {"letters", "1.0.a.1 x\n", "1.0.0.0", 0, "1.0.a.1"},
      {"empty text", "", "1.0.0.0", 9, ""},
      {"two components", "1.1\n", "1.0.0.0", 1, "1.1"},
      // The eighth character separates: a shorter version runs into the free text.
      {"short version and text", "1.1 notes\n", "1.0.0.0", 0, "1.1 not"},
      {"two components equal", "1.0\n", "1.0.0.0", 9, "1.0"},
      {"double dots", "1..0.1\n", "1.0.0.0", 1, "1..0.1"},
      // Only seven characters are compared: 10.0.0.1 reads as 10.0.0.
      {"more than seven", "10.0.0.1 x\n", "10.0.0.0", 9, "10.0.0."},
      {"windows line ends", "1.0.0.1 x\r\n", "1.0.0.0", 1, "1.0.0.1"},
      {"no line end", "1.0.0.1", "1.0.0.0", 1, "1.0.0.1"},
      {"binary", QByteArray("\x00\x01\xff\x7f\x00\x02\x03\n", 8), "1.0.0.0", 0, nullptr},
      {"malformed installed", "1.0.0.1 x\n", "1.0.x", 0, "1.0.0.1"},
      {"empty second line", "1.0.0.1 x\n\n", "1.0.0.0", 3, "1.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VersionOffer offer = EvaluateVersionText(c.text, QString::fromLatin1(c.installed));
    EXPECT_EQ(offer.result, c.result);
    // A null pointer leaves the offer unchecked, while "" demands an empty one.
    if (c.offered) {
      EXPECT_EQ(offer.offered, QString::fromLatin1(c.offered));
    }
  }
}

TEST(EvaluateVersionText, ReadsNoFurtherThan4096Bytes) {
  // A first line longer than the bound: the second line lies beyond it and is not seen.
  QByteArray text = "1.0.0.1 " + QByteArray(5000, 'x') + "\n2.0.0.0 y\n";
  // The line break sits at offset 5008, past the 4096 bytes read, so one cut line remains and the
  // result is the plain 1 of a newer minor version.
  EXPECT_EQ(EvaluateVersionText(text, "1.0.0.0").result, 1);
  // Within the bound it is.
  text = "1.0.0.1 " + QByteArray(4000, 'x') + "\n2.0.0.0 y\n";
  // Now the break is at offset 4008 and the second line ends at 4018, so two lines are counted and
  // the result becomes 3.
  EXPECT_EQ(EvaluateVersionText(text, "1.0.0.0").result, 3);
}

TEST(DownloadProgressTexts, ElapsedAndRateLines) {
  struct Case {
    qint64 total, size, ms, divisorBefore;
    const char* elapsed;
    const char* rate;
    qint64 divisorAfter;
  };
  const Case cases[] = {
      {4096, 3 * 1048576, 0, 1, "0 sec(4.00 KB of 3.00 MB copied)", "4.00 KB/sec", 1},
      // In the first second the rate divides by 1, not by 0.
      {1048576, 2097152, 499, 1, "0 sec(1.00 MB of 2.00 MB copied)", "1.00 MB/sec", 1},
      {1048576, 2097152, 500, 1, "1 sec(1.00 MB of 2.00 MB copied)", "1.00 MB/sec", 1},
      {3145728, 3145728, 2600, 1, "3 sec(3.00 MB of 3.00 MB copied)", "1.00 MB/sec", 3},
      {1023, 5000, 1000, 1, "1 sec(1023.00 bytes of 4.88 KB copied)", "1023.00 bytes/sec", 1},
      // Unknown length: kilobytes copied.
      {204800, 0, 0, 1, "200 Ko in 0 sec", "200.00 KB/sec", 1},
      {204800, 0, 1999, 1, "200 Ko in 2 sec", "100.00 KB/sec", 2},
      // A zero second count keeps the last divisor.
      {409600, 0, 200, 4, "400 Ko in 0 sec", "100.00 KB/sec", 4},
      {5LL << 30, 6LL << 30, 10000, 1, "10 sec(5.00 GB of 6.00 GB copied)", "512.00 MB/sec", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.elapsed);
    // The function writes the divisor back through its reference, so it works on a copy and the
    // case stays unchanged.
    qint64 divisor = c.divisorBefore;
    const ProgressTexts t = DownloadProgressTexts(c.total, c.size, c.ms, divisor);
    EXPECT_EQ(t.elapsed, QString::fromLatin1(c.elapsed));
    EXPECT_EQ(t.rate, QString::fromLatin1(c.rate));
    EXPECT_EQ(divisor, c.divisorAfter);
  }
}

// The page's lines as the agent writes them.
struct RecordingView : DownloadView {
  // Texts are appended, not replaced, so a test can check the order of the lines as well as the
  // first and the last one.
  QStringList status, source, elapsed, rate;
  // -1 marks a view that never got a progress call; 0 is a real report, which the failed downloads
  // expect.
  qint64 done = -1, total = -1;
  void SetStatusLine(const QString& t) override { status << t; }
  void SetSourceLine(const QString& t) override { source << t; }
  void SetElapsedLine(const QString& t) override { elapsed << t; }
  void SetRateLine(const QString& t) override { rate << t; }
  void SetProgress(qint64 d, qint64 t) override {
    done = d;
    total = t;
  }
};

// Settings of one test: written at the start, removed at the end.
class UpdaterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    agent_.SetDownloadFolder(folder_.path());
    // Shorter than the 20 s that Download waits, so a server that falls silent ends in a result of
    // the agent's own and not in -1.
    agent_.SetTransferTimeout(10000);
    // The clock stands still: every download takes "0 sec".
    agent_.SetClock([] { return qint64{0}; });
  }
  // Tests change settings between two calls on the same agent, so they rely on a value being read
  // when a call is made, not when the agent is built.
  static void Set(const char* name, const QVariant& value) { ProductSettingsScope::Set(name, value); }
  QStringList FolderFiles() const { return QDir(folder_.path()).entryList(QDir::Files); }
  // Runs one download to its end; its result, or -1 when it did not end in time.
  int Download(RecordingView* view, const QString& base) {
    QSignalSpy ended(&agent_, &AutoUpdater::downloadFinished);
    agent_.DownloadUpdate(base, view);
    // wait counts only signals that arrive while it runs. The agent must therefore report even an
    // immediate refusal, such as a missing address, after DownloadUpdate has returned; a signal
    // sent from inside that call would end here as -1.
    if (!ended.wait(20000)) return -1;
    return ended.at(0).at(0).toInt();
  }
  int Download(RecordingView* view) {
    // The state starts with the flag at 1, and a download begun that way is refused with
    // kUpdateCannotOpen.
    agent_.State().m_bUpdateCancelled = 0;
    return Download(view, server_.Base());
  }

  // Declared first, so the settings exist before the agent is built and are removed only after it
  // is gone.
  ProductSettingsScope settings_{{"ExeName", "Tessaly"}, {"Version", "1.0.0.0"}};
  LoopbackHttpServer server_;
  QTemporaryDir folder_;
  // Declared last and so destroyed first: a transfer still running and its partial file are
  // released while the server and the folder exist.
  AutoUpdater agent_;
};

TEST_F(UpdaterTest, CheckAgainstALoopbackServer) {
  struct Case {
    const char* name;
    HttpAnswer answer;
    int result;
    const char* offered;
  };
  // Its line break is at offset 9008, beyond the reading limit, so the result stays 1 and does not
  // become 3.
  const QByteArray longText = "1.0.0.1 " + QByteArray(9000, 'x') + "\n2.0.0.0\n";
  const Case cases[] = {
      {"minor", {200, "1.0.0.1 fixes\n"}, 1, "1.0.0.1"},
      {"major", {200, "2.0.0.0 paid\n"}, 2, "2.0.0.0"},
      {"second line", {200, "1.0.0.1 x\n2.0.0.0 y\n"}, 3, "1.0.0.1"},
      {"up to date", {200, "1.0.0.0 x\n"}, 9, "1.0.0.0"},
      {"malformed", {200, "1.x.0.1 x\n"}, 0, "1.x.0.1"},
      {"empty", {200, ""}, 9, nullptr},
      {"without length", {200, "1.0.0.1 x\n", false}, 1, "1.0.0.1"},
      {"longer than 4096", {200, longText}, 1, "1.0.0.1"},
      {"binary", {200, QByteArray("\x89PNG\r\n\x1a\n\x00\x00", 10)}, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.txt"), c.answer);
    EXPECT_EQ(agent_.CheckForUpdate(server_.Base()), c.result);
    if (c.offered) {
      EXPECT_EQ(agent_.OfferedVersion(), QString::fromLatin1(c.offered));
    }
  }
}

TEST_F(UpdaterTest, CheckWithoutAnAddressOrAnInstalledVersion) {
  server_.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.txt"), {200, "1.0.0.1 x\n"});
  EXPECT_EQ(agent_.CheckForUpdate(QString()), 4);
  EXPECT_EQ(agent_.CheckForUpdate(QStringLiteral("ftp://127.0.0.1/upgrade/")), 4);
  EXPECT_EQ(agent_.CheckForUpdate(QStringLiteral("not an address")), 4);
  // All three addresses are turned down before any request is sent.
  EXPECT_EQ(server_.Requests(), 0);
  // A Version setting that exists but is empty means no installed version (8); only a missing one
  // falls back to the build's version.
  Set("Version", "");
  EXPECT_EQ(agent_.CheckForUpdate(server_.Base()), 8);
  // No Version setting at all: this build's own version is the installed one.
  ProductSettingsScope::Remove("Version");
  // Cut to the seven characters a line can hold. Cutting drops only trailing characters, so the
  // offer is equal to the installed version or older, and both give 9.
  server_.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.txt"), {200, QByteArray(kProgramVersion).left(7) + " x\n"});
  EXPECT_EQ(agent_.CheckForUpdate(server_.Base()), 9);
}

TEST_F(UpdaterTest, LongNamesAreNotCut) {
  // This name appears only in an address, so no limit on file names applies to it.
  const QString check(300, QLatin1Char('n'));
  Set("ExeName", check);
  server_.Answer(QStringLiteral("/upgrade/%1/%1.txt").arg(check), {200, "1.0.0.1 x\n"});
  EXPECT_EQ(agent_.CheckForUpdate(server_.Base()), 1);

  // Shorter than the name above because it becomes a real file: with ".exe" it has 244 characters,
  // within the 255 that common file systems allow.
  const QString download(240, QLatin1Char('d'));
  Set("ExeName", download);
  server_.Answer(QStringLiteral("/upgrade/%1/%1.exe").arg(download), {200, "installer"});
  ASSERT_EQ(Download(nullptr), 0);
  EXPECT_EQ(QFileInfo(agent_.State().m_strInstallerPath).fileName(), download + QStringLiteral(".exe"));
}

TEST_F(UpdaterTest, AnInstallerNameWithFoldersIsSavedInTheDownloadFolder) {
  Set("ExeName", "../Tessaly");
  // The address's dots are resolved on the way: /upgrade/../Tessaly/../Tessaly.exe.
  server_.Answer(QStringLiteral("/Tessaly.exe"), {200, "installer"});
  ASSERT_EQ(Download(nullptr), 0);
  // Joined to the folder as it stands, the name would lead to the folder's parent; the file has to
  // land directly in the download folder.
  EXPECT_EQ(QFileInfo(agent_.State().m_strInstallerPath).absolutePath(), QFileInfo(folder_.path()).absoluteFilePath());
}

// A server that answers every connection at once with bytes that are no TLS handshake.
class PlainTextServer {
 public:
  // Port 0 lets the system choose a free port. The answers are sent from the event loop, so they
  // need a caller that serves the thread's events, as CheckForUpdate does while it waits.
  PlainTextServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n1.0.0.1 x\n");
        // Closes only after the written bytes have gone out.
        socket->disconnectFromHost();
      }
    });
  }
  quint16 Port() const { return server_.serverPort(); }

 private:
  QTcpServer server_;
};

// Every way of not obtaining the version text is "no connection", never an answer.
TEST_F(UpdaterTest, EveryFailureToObtainTheVersionTextIsNoConnection) {
  quint16 closedPort = 0;
  {
    // The probe obtains a free port and gives it up at the end of the block, which leaves a port
    // number that refuses connections.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    closedPort = probe.serverPort();
  }
  // Offers a newer major version, so a redirect that was followed would give 2 and leave a counted
  // request.
  LoopbackHttpServer other;
  other.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.txt"), {200, "2.0.0.0 x\n"});
  PlainTextServer plain;
  HttpAnswer toOtherHost{302, ""};
  toOtherHost.location = QStringLiteral("http://localhost:%1/upgrade/Tessaly/Tessaly.txt").arg(other.Port()).toLatin1();
  HttpAnswer silent{200, "1.0.0.1 x\n"};
  silent.chunk = 1;
  silent.intervalMs = 600000;  // the headers come, the text never does

  struct Case {
    const char* name;
    QString base;  // empty: the loopback server's
    HttpAnswer answer;
  };
  // The 404 and 500 answers carry a text that would give 1 if only the body were looked at. The
  // cut answer announces 10 bytes and stops after 3.
  const Case cases[] = {
      {"connection refused", QStringLiteral("http://127.0.0.1:%1/upgrade/").arg(closedPort), {}},
      {"host not found", QStringLiteral("http://update-host.invalid/upgrade/"), {}},
      {"TLS failure", QStringLiteral("https://127.0.0.1:%1/upgrade/").arg(plain.Port()), {}},
      {"redirect to another host", {}, toOtherHost},
      {"redirect without a target", {}, {302, ""}},
      {"not found", {}, {404, "1.0.0.1 x\n"}},
      {"server error", {}, {500, "1.0.0.1 x\n"}},
      {"cut short", {}, {200, "1.0.0.1 x\n", true, 3}},
      {"timed out", {}, silent},
  };
  // Replaces the fixture's 10 s, so the silent server costs the test about one second.
  agent_.SetTransferTimeout(1000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.txt"), c.answer);
    EXPECT_EQ(agent_.CheckForUpdate(c.base.isEmpty() ? server_.Base() : c.base), kUpdateNoConnection);
  }
  // The result alone would not tell whether the other host had been asked and its answer dropped.
  EXPECT_EQ(other.Requests(), 0);
}

// The term i / 4096 makes the chunks differ. i * 7 alone repeats every 256 bytes, so all chunks of
// 4096 would be equal and a doubled or swapped one would go unnoticed; with it the first chunk
// starts with 0 and the second with 1.
QByteArray Payload(int size) {
  QByteArray data(size, '\0');
  for (int i = 0; i < size; ++i) data[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
  return data;
}

TEST_F(UpdaterTest, DownloadWithAKnownLength) {
  // The extra 123 bytes keep the size from being a multiple of the chunk size, so the end of the
  // file is a partial chunk, yet the texts still round to 3.00 MB.
  const QByteArray payload = Payload(3 * 1024 * 1024 + 123);
  server_.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.exe"), {200, payload});
  RecordingView view;
  ASSERT_EQ(Download(&view), 0);

  const QString path = QDir(folder_.path()).filePath(QStringLiteral("Tessaly.exe"));
  EXPECT_EQ(agent_.State().m_strInstallerPath, path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of data.
  EXPECT_TRUE(file.readAll() == payload);
  EXPECT_EQ(FolderFiles(), QStringList{QStringLiteral("Tessaly.exe")});  // no partial file left

  EXPECT_EQ(view.status, (QStringList{"Getting Internet Session", "Downloading files ...", "Download completed"}));
  EXPECT_EQ(view.source, QStringList{QStringLiteral("Tessaly.exe from 127.0.0.1")});
  ASSERT_FALSE(view.elapsed.isEmpty());
  EXPECT_EQ(view.elapsed.last(), QStringLiteral("0 sec(3.00 MB of 3.00 MB copied)"));
  EXPECT_TRUE(view.elapsed.first().endsWith(QStringLiteral(" of 3.00 MB copied)"))) << view.elapsed.first().toStdString();
  // In the first second the rate divides by 1: the whole amount per second.
  EXPECT_EQ(view.rate.last(), QStringLiteral("3.00 MB/sec"));
  // The exact byte count, which the rounded texts cannot prove.
  EXPECT_EQ(view.done, payload.size());
  EXPECT_EQ(view.total, payload.size());
}

TEST_F(UpdaterTest, DownloadWithoutALengthCountsKilobytes) {
  const QByteArray payload = Payload(200 * 1024);
  server_.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.exe"), {200, payload, false});
  RecordingView view;
  ASSERT_EQ(Download(&view), 0);
  // 204800 bytes / 1024 are 200; without a length there is no "of" part to show.
  EXPECT_EQ(view.elapsed.last(), QStringLiteral("200 Ko in 0 sec"));
  EXPECT_EQ(view.rate.last(), QStringLiteral("200.00 KB/sec"));
  EXPECT_EQ(view.status.last(), QStringLiteral("Download completed"));
  EXPECT_EQ(QFileInfo(agent_.State().m_strInstallerPath).size(), payload.size());
}

TEST_F(UpdaterTest, DownloadKeepsAnExistingFileOfTheSameName) {
  QFile old(QDir(folder_.path()).filePath(QStringLiteral("Tessaly.exe")));
  ASSERT_TRUE(old.open(QIODevice::WriteOnly));
  old.write("older installer");
  old.close();
  server_.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.exe"), {200, "new installer"});
  ASSERT_EQ(Download(nullptr), 0);
  // The number goes before the suffix, so the new file remains an .exe, and m_strInstallerPath
  // names the file really written.
  EXPECT_EQ(QFileInfo(agent_.State().m_strInstallerPath).fileName(), QStringLiteral("Tessaly (1).exe"));
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), QByteArray("older installer"));
}

TEST_F(UpdaterTest, FailedDownloadsLeaveNothingAndSaySo) {
  // The page shows what was really copied of what was expected: an error page's body
  // is no part of the installer, and its length is not the installer's.
  struct Case {
    const char* name;
    HttpAnswer answer;
    qint64 total;  // expected; 0: unknown
  };
  const Case cases[] = {
      {"cut short", {200, Payload(300 * 1024), true, 100 * 1024}, 300 * 1024},
      {"not found", {404, "gone"}, 0},
      {"not found, without a length", {404, "gone", false}, 0},
      {"server error", {500, QByteArray(20000, 'e')}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.exe"), c.answer);
    RecordingView view;
    EXPECT_EQ(Download(&view), 7);
    ASSERT_FALSE(view.status.isEmpty());
    // Only the start is compared; the reason that follows is left open.
    EXPECT_TRUE(view.status.last().startsWith(QStringLiteral("Download failed: "))) << view.status.last().toStdString();
    // The bar and the elapsed line tell the bytes written, of the installer's length.
    EXPECT_EQ(view.total, c.total);
    ASSERT_FALSE(view.elapsed.isEmpty());
    if (c.total > 0) {
      // Only bounds are checked, since the number of bytes written before the break is not fixed.
      // The elapsed line must then agree with the very count the bar was given.
      EXPECT_GT(view.done, 0);
      EXPECT_LT(view.done, c.total);
      EXPECT_EQ(view.elapsed.last(), QStringLiteral("0 sec(%1 of 300.00 KB copied)")
                                         .arg(QString::fromStdString(AppObject::FormatByteSize(view.done))));
    } else {
      EXPECT_EQ(view.done, 0);
      EXPECT_EQ(view.elapsed.last(), QStringLiteral("0 Ko in 0 sec"));
    }
    EXPECT_TRUE(agent_.State().m_strInstallerPath.isEmpty());
    EXPECT_TRUE(FolderFiles().isEmpty()) << FolderFiles().join(',').toStdString();
  }
}

TEST_F(UpdaterTest, DownloadWithoutAnAddressOrAfterACancel) {
  RecordingView view;
  agent_.State().m_bUpdateCancelled = 0;
  EXPECT_EQ(Download(&view, QString()), 4);
  // Without an address the download ends before the first status text is written.
  EXPECT_TRUE(view.status.isEmpty());
  agent_.State().m_bUpdateCancelled = 1;
  // Names the base itself, because the shorter overload would lower the flag again.
  EXPECT_EQ(Download(&view, server_.Base()), 5);
  EXPECT_EQ(server_.Requests(), 0);
}

TEST_F(UpdaterTest, CancelStopsTheTransferAndRemovesThePartialFile) {
  HttpAnswer slow{200, Payload(4 * 1024 * 1024)};
  // 4 MB in pieces of 16 KB are 256 pieces, 10 ms apart: about 2.5 s, enough to cancel in the
  // middle of the transfer.
  slow.chunk = 16 * 1024;
  slow.intervalMs = 10;
  server_.Answer(QStringLiteral("/upgrade/Tessaly/Tessaly.exe"), slow);
  RecordingView view;
  QSignalSpy ended(&agent_, &AutoUpdater::downloadFinished);
  agent_.State().m_bUpdateCancelled = 0;
  agent_.DownloadUpdate(server_.Base(), &view);
  // Cancel once some data has arrived.
  QTimer poll;
  // Runs inside the event loop of ended.wait below, since the cancel has to come while the
  // download is under way.
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    if (view.done > 64 * 1024) {
      poll.stop();
      // Raised before the transfer is stopped, so the flag already reads 1 when the download's end
      // is handled.
      agent_.State().m_bUpdateCancelled = 1;
      agent_.CancelDownload();
    }
  });
  poll.start(5);
  ASSERT_TRUE(ended.wait(20000));
  // 0 stands for both a complete and a cancelled download; the empty installer path and the last
  // status line tell them apart.
  EXPECT_EQ(ended.at(0).at(0).toInt(), 0);
  EXPECT_FALSE(agent_.DownloadRunning());
  EXPECT_LT(view.done, slow.body.size());
  EXPECT_TRUE(agent_.State().m_strInstallerPath.isEmpty());
  EXPECT_NE(view.status.last(), QStringLiteral("Download completed"));
  EXPECT_TRUE(FolderFiles().isEmpty()) << FolderFiles().join(',').toStdString();
  // The server sees the connection closed before its body was sent.
  EXPECT_TRUE(QTest::qWaitFor([&] { return server_.AbortedTransfers() == 1; }, 5000));
}

}  // namespace
}  // namespace mq::app
