// Extended properties on the target server: one call of sp_addextendedproperty per
// property, attached to the object that owns it. The owner is found by the property's
// class and major id: 1 an object (table, view, function, procedure, trigger,
// constraint, default) or one of its columns, 2 a parameter, 3 a schema, 6 a type,
// 7 an index. Views take the positional call, every other owner the named one.
//
// Entry point for the Save task: WriteExtendedProperties(engine), the last object step.
#pragma once

#include <cstdint>
#include <string>

#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"

namespace mq {

struct SaveTarget;

struct PropertyOwner {
  bool found = false;
  bool view = false;  // the positional form
  std::string schema;
  std::string level1Type, level1Name;  // no level 1 when the type is empty
  std::string level2Type, level2Name;  // no level 2 when the type is empty
  int32_t tableId = 0;                 // the table it belongs to (0: none): must exist
};

PropertyOwner FindPropertyOwner(const OpenedDatabase& db, const StructExtProperty& property);

// EXEC sys.sp_addextendedproperty @name=N'...',@value=N'...',@level0type=N'SCHEMA',...
// Every literal is N'...' with its quotes doubled; no value clause for a property
// without value (the positional form writes NULL in its place).
std::string ExtendedPropertyStatement(const StructExtProperty& property, const PropertyOwner& owner);

// Sends the calls of every property whose owner is found (and, for a table's
// property, whose table was created in this save); names the ones whose owner is not
// in the catalog in one log line at the end. Progress as every writer.
void WriteExtendedProperties(const OpenedDatabase& db, SaveTarget& target);

}  // namespace mq
