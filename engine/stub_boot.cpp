// Placeholders until the boot page, data-file search, scanners and collation table exist.
#include "engine/engine.h"

namespace mq {
void CDivOvurizedTool::FindSecondaryDataFiles() {}
int CDivOvurizedTool::ReadSystemCatalog() { return 0; }
int CDivOvurizedTool::ScanDataFiles2000() { return 0; }
int CDivOvurizedTool::ScanDataFiles2005() { return 0; }
int CDivOvurizedTool::DetectDatabaseVersion(AppState&, const std::string&, const FileOpener&, const std::function<void()>&) { return 0; }
std::string CDivOvurizedTool::GetCollationName(uint32_t) { return "Latin1_General_CI_AS"; }
}  // namespace mq
