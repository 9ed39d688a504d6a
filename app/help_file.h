// The product's installation values (QSettings under the user's configuration folder,
// group "Marquon Tessaly SQL Recovery") and the help file, which the desktop's handler
// opens.
#pragma once

#include <QString>
#include <functional>

class QUrl;

namespace mq::app {

class Prompts;

extern const char* const kHelpFileName;  // "DIVOvurized.chm"

// The value `Path` of the product's key: the installation folder, empty when missing.
QString ProductInstallPath();
// The help file's path: the installation folder followed by the help file's name.
QString HelpFilePath();

// Opens the help file with the desktop's handler. A missing file, or one the desktop
// cannot open, is told with a message. `open` stands for the desktop's handler.
bool OpenHelpFile(Prompts& prompts, const std::function<bool(const QUrl&)>& open = {});

}  // namespace mq::app
