// The log file of Save Log: the log's whole text as UTF-16LE, two bytes per character,
// without byte-order mark or terminator, lines ended by CR LF, nothing cut.
#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <vector>

namespace mq::app {

class Prompts;

extern const char* const kDefaultLogFileName;  // "MarquonTessalyDIVOvurized.log"
extern const char* const kLogFileFilter;
// The first line of the log after Clear Log.
extern const char* const kLogReportHeader;

// The bytes of the log file for the log window's text (line breaks of any kind become
// CR LF).
QByteArray EncodeLogText(const QString& text);
// The chosen path with ".log" appended unless it already ends with it (ignoring case).
QString LogFilePath(const QString& chosen);
// Writes the file whole (under a temporary name, renamed when whole); false with the
// reason ("No space left on device"), and no file left, when it cannot be written.
bool WriteLogFile(const QString& path, const QString& text, QString* error);

// The Save Log command: asks for the name, asks before overwriting (No asks for the
// name again), writes. Returns the path written, empty when cancelled or failed
// (a failure is shown as a message). A name that is one of the open database's data
// files is refused with a message naming both, and the name asked again.
QString SaveLog(const QString& logText, Prompts& prompts, const std::vector<std::string>& dataFiles = {});

}  // namespace mq::app
