// The product's installation values (QSettings under the user's configuration folder,
// group "Marquon Tessaly SQL Recovery") and the help page, an HTML guide that the
// desktop's browser opens.
#pragma once

#include <QString>
#include <functional>

#include "app/controls/link_label.h"

namespace mq::app {

class Prompts;

extern const char* const kHelpFileName;  // "DIVOvurized.html"

// Sections of the help page that the dialogs open it at.
extern const char* const kHelpTopicOpening;         // the Select Database dialog
extern const char* const kHelpTopicServerInstance;  // the Server Instance dialog

// The value `Path` of the product's key: the installation folder, empty when missing.
QString ProductInstallPath();
// Where an installation keeps the help page: PREFIX/share/marquon-recovery beside
// PREFIX/bin of the program. The build tree has the same layout (build/bin, build/share).
QString HelpFileBesideProgram(const QString& programFolder);
// The help page's path: in the installation folder when the settings name one, else
// beside the running program.
QString HelpFilePath();

// Opens the help page (at the section `topic` when given) with the desktop's browser. A
// missing page, or one the desktop cannot open, is told through `message` (line 1, line
// 2: the page's path).
bool OpenHelpPage(const QString& topic, const std::function<void(const QString&, const QString&)>& message,
                  const UrlOpener& open = OpenWithDesktop);
bool OpenHelpFile(Prompts& prompts, const QString& topic = {}, const UrlOpener& open = OpenWithDesktop);

}  // namespace mq::app
