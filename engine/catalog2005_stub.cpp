// Placeholder until the 2005-or-later catalog reader exists: the catalog is "not read".
#include "engine/engine.h"

namespace mq {
int CDivOvurizedTool::ReadCatalog2005() { return 0; }
}  // namespace mq
