// Placeholders until the 7.0/2000 catalog readers exist: the catalog is "not read".
#include "engine/engine.h"

namespace mq {
int CDivOvurizedTool::ReadCatalog2000() { return 0; }
int CDivOvurizedTool::ReadUserTypes2000() { return 0; }
void CDivOvurizedTool::ReadIndexDefinitions2000() {}
void CDivOvurizedTool::AssembleModuleTexts2000() {}
}  // namespace mq
