// Placeholders until the remaining 2005-or-later readers exist.
#include "engine/engine.h"

namespace mq {
int CDivOvurizedTool::ReadUserTypes() { return 0; }
void CDivOvurizedTool::ReadExtendedProperties() {}
void CDivOvurizedTool::ReadExtendedProperties2() {}
void CDivOvurizedTool::ReadKeyIndexes2005() {}
void CDivOvurizedTool::ReadIndexStats2005() {}
void CDivOvurizedTool::AssembleModuleTexts() {}
}  // namespace mq
