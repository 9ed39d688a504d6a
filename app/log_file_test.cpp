/*
 * Tests the log's encoding, the completion of its name and the whole Save Log command. The
 * encoding and name tests call their functions directly; the others run SaveLog with
 * ScriptedPrompts, which supplies the answers and records the questions and messages, and then
 * look at the files on disk. Each test that expects files works in a temporary folder or on a
 * scratch mount of its own, so a directory listing shows exactly what the save left behind.
 */
#include "app/log_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <string>
#include <utility>

#include "app/scripted_prompts.h"
#include "tests/support/scratch_mount.h"

namespace mq::app {
namespace {

// A file that can't be opened fails the test but doesn't stop it; the caller then compares against
// empty bytes.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return f.readAll();
}

// Builds the expected bytes without EncodeLogText, so the two can disagree. It stops at the first
// zero unit, so the text can't contain one.
QByteArray Utf16Le(const char16_t* s) {
  QByteArray b;
  for (; *s; ++s) {
    b.append(char(*s & 0xFF));
    b.append(char(*s >> 8));
  }
  return b;
}

TEST(LogFile, BytesAreUtf16LeWithCrLfAndNoMark) {
  struct Case {
    QString text;
    QByteArray bytes;
  };
  // The byte literals carry explicit lengths because every second byte is zero and would otherwise
  // end the string. "a\nb" gives four characters (a, CR, LF, b), so 8 bytes.
  const Case cases[] = {
      {"", QByteArray()},
      {"Ab", QByteArray("A\0b\0", 4)},
      {"a\nb", QByteArray("a\0\r\0\n\0b\0", 8)},
      {"a\r\nb", QByteArray("a\0\r\0\n\0b\0", 8)},
      {"a\rb\n", QByteArray("a\0\r\0\n\0b\0\r\0\n\0", 12)},
      {"a\n\nb", QByteArray("a\0\r\0\n\0\r\0\n\0b\0", 12)},
      {QString::fromUtf16(u"\u00e9\u20ac"), Utf16Le(u"\u00e9\u20ac")},
      // A character beyond the basic plane is written as its surrogate pair.
      {QString::fromUtf16(u"\U0001F600"), Utf16Le(u"\U0001F600")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    EXPECT_EQ(EncodeLogText(c.text), c.bytes);
  }
}

TEST(LogFile, NameGetsLogUnlessItEndsSo) {
  EXPECT_EQ(LogFilePath("/tmp/report"), "/tmp/report.log");
  EXPECT_EQ(LogFilePath("/tmp/report.LOG"), "/tmp/report.LOG");
  EXPECT_EQ(LogFilePath("/tmp/report.log"), "/tmp/report.log");
  EXPECT_EQ(LogFilePath("/tmp/report.txt"), "/tmp/report.txt.log");
}

TEST(LogFile, SaveWritesTheWholeLogUncut) {
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  // Given without a suffix, so the returned path also shows that SaveLog completed the name.
  prompts.saveNames = {dir.filePath("report")};
  const QString header = QString::fromUtf8(kLogReportHeader);
  const QString longLine(5000, QLatin1Char('x'));
  const QString log = header + "\n" + longLine + "\nlast";
  EXPECT_EQ(SaveLog(log, prompts), dir.filePath("report.log"));
  EXPECT_EQ(prompts.lastDefaultName, "MarquonTessalyDIVOvurized.log");
  EXPECT_EQ(prompts.lastFilter, "All Files(*.log)");
  const QByteArray bytes = ReadAll(dir.filePath("report.log"));
  // Header, CR LF, 5000 x, CR LF and the 4 letters of "last", at two bytes each. Each LF of the
  // log counts as 2 characters here.
  EXPECT_EQ(bytes.size(), (header.size() + 2 + 5000 + 2 + 4) * 2);
  EXPECT_EQ(bytes, EncodeLogText(log));
  EXPECT_EQ(bytes.left(2), QByteArray("M\0", 2));  // no byte-order mark
  EXPECT_EQ(prompts.overwriteQuestions, 0);
}

TEST(LogFile, ExistingFileAsksAndNoAsksForTheNameAgain) {
  QTemporaryDir dir;
  const QString first = dir.filePath("old.log");
  {
    QFile f(first);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("previous content that is longer than the new log");
  }
  ScriptedPrompts prompts;
  // No to overwriting old.log, then old.log again with Yes.
  prompts.saveNames = {first, first};
  // The same name comes up twice: No leads back to the file box, Yes lets the write go on.
  prompts.overwrite = {false, true};
  EXPECT_EQ(SaveLog("new", prompts), first);
  EXPECT_EQ(prompts.saveBoxes, 2);
  EXPECT_EQ(prompts.overwriteQuestions, 2);
  // The old content was longer than these 6 bytes, so anything left over from it would show.
  EXPECT_EQ(ReadAll(first), QByteArray("n\0e\0w\0", 6));
}

TEST(LogFile, CancelWritesNothing) {
  QTemporaryDir dir;
  ScriptedPrompts prompts;
  // No name is scripted; the box is expected to return an empty one, which SaveLog takes as
  // Cancel.
  EXPECT_EQ(SaveLog("text", prompts), QString());
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A name that leads to a data file of the open database (the primary or a secondary
// file; itself, through ./, a hard link or a symbolic link) is refused naming both, the
// file untouched, and the name asked again.
TEST(LogFile, DataFileOfTheOpenDatabaseIsNeverTheLog) {
  QTemporaryDir dir;
  // The data files end in .log on purpose: LogFilePath would change any other name, and the clash
  // could not come about.
  const std::string primary = dir.filePath("db.log").toStdString(), secondary = dir.filePath("db2.log").toStdString();
  for (const std::string& file : {primary, secondary}) {
    QFile f(QString::fromStdString(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data pages");
  }
  // Two more names for the primary file that a plain comparison of paths would miss.
  ASSERT_TRUE(QFile::link(dir.filePath("db.log"), dir.filePath("sym.log")));
  ASSERT_EQ(::link(primary.c_str(), dir.filePath("hard.log").toStdString().c_str()), 0);
  struct Case {
    QString chosen;
    std::string dataFile;
  };
  // "./db" and "hard" lack the suffix: they lead to the primary file only once ".log" is appended,
  // so the check has to look at the completed path.
  const Case cases[] = {
      {dir.filePath("db.log"), primary},   {dir.filePath("./db"), primary},     {dir.filePath("hard"), primary},
      {dir.filePath("sym.log"), primary}, {dir.filePath("db2.log"), secondary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chosen.toStdString());
    ScriptedPrompts prompts;
    // The second name ends SaveLog's loop, which asks again after every refusal.
    prompts.saveNames = {c.chosen, dir.filePath("report")};
    EXPECT_EQ(SaveLog("the log", prompts, {primary, secondary}), dir.filePath("report.log"));
    EXPECT_EQ(prompts.saveBoxes, 2);
    // The chosen file exists, yet no overwrite question comes, because the clash is found first.
    EXPECT_EQ(prompts.overwriteQuestions, 0);
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].line1, "The log file could not be written.");
    EXPECT_TRUE(prompts.messages[0].line2.contains(LogFilePath(c.chosen))) << prompts.messages[0].line2.toStdString();
    EXPECT_TRUE(prompts.messages[0].line2.contains(QString::fromStdString(" the data file " + c.dataFile)))
        << prompts.messages[0].line2.toStdString();
    EXPECT_EQ(ReadAll(QString::fromStdString(primary)), "data pages");
    EXPECT_EQ(ReadAll(QString::fromStdString(secondary)), "data pages");
    // The next case saves under report.log again; if it were still there, an overwrite question
    // would break the count of 0 above.
    QFile::remove(dir.filePath("report.log"));
  }
}

TEST(LogFile, UnwritableFileIsToldNotReportedAsSaved) {
  ScriptedPrompts prompts;
  // The folder doesn't exist, so the write fails. One name is enough, as SaveLog doesn't ask again
  // after a failed write.
  prompts.saveNames = {"/nonexistent-folder-for-log/report"};
  EXPECT_EQ(SaveLog("text", prompts), QString());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].line1, "The log file could not be written.");
}

// Onto a full disk and a read-only one: a message names the path and the reason, Save
// Log reports nothing saved, and no file is left there, whole-looking or temporary.
TEST(LogFile, LogThatCannotBeWrittenWholeIsToldAndLeavesNoFile) {
  fixture::ScratchMount full(fixture::ScratchMount::Kind::kFull, 8192), readOnly(fixture::ScratchMount::Kind::kReadOnly);
  if (!full.ok()) GTEST_SKIP() << full.why();
  if (!readOnly.ok()) GTEST_SKIP() << readOnly.why();
  // Over 40,000 bytes once encoded, so the full disk can't take it whole.
  const QString log = QString::fromUtf8(kLogReportHeader) + "\n" + QString(20000, QLatin1Char('x'));
  for (const auto& [disk, reason] : {std::pair{&full, "No space left on device"}, {&readOnly, "Read-only file system"}}) {
    SCOPED_TRACE(disk->KindName());
    const QString folder = QString::fromStdString(disk->path());
    ScriptedPrompts prompts;
    prompts.saveNames = {folder + "/report"};
    EXPECT_EQ(SaveLog(log, prompts), QString());
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].line1, "The log file could not be written.");
    EXPECT_TRUE(prompts.messages[0].line2.startsWith(folder + "/report.log\n")) << prompts.messages[0].line2.toStdString();
    EXPECT_TRUE(prompts.messages[0].line2.contains(QString::fromUtf8(reason))) << prompts.messages[0].line2.toStdString();
    // Hidden files are listed too, so a temporary file with a leading dot would be noticed. On the
    // full disk only the file "filler" may remain.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), disk == &full ? QStringList{"filler"} : QStringList{});
  }
}

TEST(LogFile, ClearLogHeader) {
  // Compares the characters, not the pointers, so any change to the header's wording or spacing
  // fails here.
  EXPECT_STREQ(kLogReportHeader,
               "Marquon Tessaly SQL Recovery v4.1  ..... Repairs Corrupted MS SQL Database File..... Log Report");
}

}  // namespace
}  // namespace mq::app
