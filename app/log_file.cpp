/*
 * Turns the log window's text into UTF-16LE bytes and saves them under a name the user picks.
 * SaveLog drives the rest: it completes the name with LogFilePath, turns down the open database's
 * data files, asks before overwriting and hands over to WriteLogFile. That one encodes the text in
 * memory before any file is opened.
 */
#include "app/log_file.h"

#include <QFile>
#include <QFileInfo>

#include <string_view>

#include "app/prompts.h"
#include "platform/output_file.h"
#include "platform/output_paths.h"

namespace mq::app {

const char* const kDefaultLogFileName = "MarquonTessalyDIVOvurized.log";
// The file box reads the pattern from the final parentheses.
const char* const kLogFileFilter = "All Files(*.log)";
const char* const kLogReportHeader =
    "Marquon Tessaly SQL Recovery v4.1  ..... Repairs Corrupted MS SQL Database File..... Log Report";

QByteArray EncodeLogText(const QString& text) {
  QByteArray out;
  // Two bytes per character; the spare 64 cover 32 lone line breaks, each growing from 2 bytes to
  // 4.
  out.reserve(text.size() * 2 + 64);
  // Low byte first: U+20AC goes out as AC 20.
  auto put = [&out](char16_t c) {
    out.append(char(c & 0xFF));
    out.append(char(c >> 8));
  };
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = text.at(i).unicode();
    if (c == u'\r' || c == u'\n' || c == u'\u2029' || c == u'\u2028') {
      // CR LF, LF, CR and the editor's paragraph separator all end one line.
      if (c == u'\r' && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
      put(u'\r');
      put(u'\n');
    } else {
      put(c);
    }
  }
  return out;
}

QString LogFilePath(const QString& chosen) {
  if (chosen.right(4).compare(QStringLiteral(".log"), Qt::CaseInsensitive) == 0) return chosen;
  return chosen + QStringLiteral(".log");
}

bool WriteLogFile(const QString& path, const QString& text, QString* error) {
  const QByteArray bytes = EncodeLogText(text);
  OutputFile file;
  // Close belongs to the write: if it fails, the save has failed too.
  if (file.Open(QFile::encodeName(path).toStdString(), OutputFile::Mode::kWhole) &&
      file.Write(std::string_view(bytes.constData(), size_t(bytes.size()))) && file.Close())
    return true;
  if (error) *error = QString::fromLocal8Bit(file.reason().c_str());
  return false;
}

QString SaveLog(const QString& logText, Prompts& prompts, const std::vector<std::string>& dataFiles) {
  for (;;) {
    const QString chosen =
        prompts.AskSaveFileName(QString::fromUtf8(kDefaultLogFileName), QString::fromUtf8(kLogFileFilter));
    if (chosen.isEmpty()) return {};
    const QString path = LogFilePath(chosen);
    // Checked on the completed path, since "db" may lead to the data file db.log, and before the
    // overwrite question, so a Yes can't reach a data file.
    const std::string clash = OutputClash(dataFiles, {{QFile::encodeName(path).toStdString(), true}});
    if (!clash.empty()) {
      prompts.ShowMessage(QStringLiteral("The log file could not be written."), QString::fromLocal8Bit(clash.c_str()));
      continue;
    }
    if (QFileInfo::exists(path) && !prompts.AskOverwrite()) continue;
    QString error;
    if (!WriteLogFile(path, logText, &error)) {
      // Unlike a clash or a No, a failed write ends the command.
      prompts.ShowMessage(QStringLiteral("The log file could not be written."), path + QStringLiteral("\n") + error);
      return {};
    }
    return path;
  }
}

}  // namespace mq::app
