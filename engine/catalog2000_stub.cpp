// Placeholder until the 7.0/2000 catalog reader exists: the catalog is "not read".
#include "engine/engine.h"

namespace mq {
int CDivOvurizedTool::ReadCatalog2000() { return 0; }
}  // namespace mq
