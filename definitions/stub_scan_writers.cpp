// The definition writers that run at scan time (foreign keys) keep statements for a
// save; until they exist the scan skips them.
#include "engine/engine.h"

namespace mq {
void CDivOvurizedTool::WriteForeignKeys2005() {}
void CDivOvurizedTool::WriteForeignKeys2000() {}
}  // namespace mq
