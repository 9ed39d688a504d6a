// The definition writers' shared vocabulary: which tree group a preview comes from,
// which object it selects, and the one call the Preview task makes.
//
// A writer serves three tasks. At scan time it only builds (and keeps what a save
// needs); in a preview it finds the selected object and returns its script without
// running anything; in a save (its request carries the save's target) it runs each
// statement on the target's connection and keeps what the server rejects in its
// failure file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/catalog_read/opened_database.h"

namespace mq {

struct SaveTarget;

// The tree group of a previewed object.
enum class ObjectKind : int {
  kNone = 0,
  kViews = 1,
  kFunctions = 2,
  kStoredProcedures = 3,
  kRules = 4,
  kDataTypes = 5,
  kDefaults = 6,
  kTriggers = 7,
  kPrimaryKeys = 8,
  kUniqueKeys = 9,
  kForeignKeys = 10,
  kConstraints = 11,
  kIndexes = 12,
  kTableDefaults = 13,
  kSequences = 14,
  kSynonyms = 15,
};

// "Views" -> kViews ... "Synonyms" -> kSynonyms; any other label -> kNone.
ObjectKind ObjectKindFromGroupLabel(std::string_view label);
// The group label of a kind ("" for kNone).
std::string_view GroupLabelOf(ObjectKind kind);

// The object a preview asks for. The tree knows its objects by object id; an id of 0
// falls back to the name, compared with the letters A-Z folded and every other
// character exact. Primary keys, unique keys and indexes (kinds 8, 9, 12) are given by
// the id of the table that owns them together with their name: an index has no object
// id of its own, and two tables may hold keys or indexes of the same name.
struct DefinitionSelection {
  int32_t objectId = 0;
  std::string name;
  bool empty() const { return objectId == 0 && name.empty(); }
};

// What a writer is asked to do in one call: a preview of the selected object, a save
// to the target, or (neither) the scan's build of what a save will need.
struct WriterRequest {
  WriterRequest() = default;
  explicit WriterRequest(SaveTarget* saveTarget) : target(saveTarget) {}
  DefinitionSelection selection;  // non-empty: preview of this object
  SaveTarget* target = nullptr;   // the save's target; null in a scan or a preview
  std::string script;             // preview out: the selected object's script
  bool found = false;             // preview out: the object was found
  bool stopped = false;           // out: a stop request ended the writer
  bool preview() const { return !selection.empty(); }
  bool saving() const { return target != nullptr && !preview(); }
  // Preview: the selected object was found; text is its script.
  void FoundScript(std::string text) {
    script = std::move(text);
    found = true;
  }
};

struct PreviewResult {
  std::string text;    // the script; the selection's name when nothing was found
  bool found = false;  // a writer found the object
};

// The Preview task: runs the writer of `kind` (the 2005-or-later one for a later
// version, else the 7.0/2000 one) for the selected object. Nothing is run on the server and no file is created. Kinds whose
// writers do not exist yet find nothing. The caller shows the text (ShowScript) and
// reports the end of the task.
PreviewResult PreviewDefinition(const OpenedDatabase& db, ObjectKind kind, const DefinitionSelection& selection);

}  // namespace mq
