// Placeholders until the 2005-or-later catalog readers exist: the catalog is "not read".
#include "engine/engine.h"

namespace mq {
int CDivOvurizedTool::ReadCatalog2005() { return 0; }
int CDivOvurizedTool::ReadUserTypes() { return 0; }
void CDivOvurizedTool::ReadExtendedProperties() {}
void CDivOvurizedTool::ReadExtendedProperties2() {}
void CDivOvurizedTool::ReadKeyIndexes2005() {}
void CDivOvurizedTool::ReadIndexStats2005() {}
void CDivOvurizedTool::AssembleModuleTexts() {}
}  // namespace mq
