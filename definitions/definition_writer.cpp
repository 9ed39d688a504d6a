/*
 * Translates between group labels and object kinds, and previews one selected object by running
 * the writer of its kind. The preview hands the writer a request that carries a selection but no
 * target; the writer leaves its script in the request, and the result takes it from there. Kinds
 * whose script depends on the server version are split between a 2000 and a 2005 writer.
 */
#include "definitions/definition_writer.h"

#include <array>

#include "definitions/foreign_key_writer.h"
#include "definitions/module_writer.h"
#include "definitions/stored_text_writers.h"
#include "definitions/table_script_writer.h"
#include "definitions/user_type_writer.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "writer/sequences_synonyms.h"

namespace mq {

namespace {
// A label's position is the numeric value of its ObjectKind, so both must keep the same order:
// "Rules" at index 4 becomes the kind with value 4. Adding a kind means extending the array and
// its size together.
constexpr std::array<std::string_view, 16> kGroupLabels = {
    "",      "Views",   "Functions",    "Stored Procedures", "Rules",       "DataTypes",
    "Defaults", "Triggers", "Primary Keys", "Unique Keys",   "Foreign Keys", "Constraints",
    "Indexes", "Table Defaults", "Sequences", "Synonyms"};

// Sequences and synonyms keep their own small frame (writer/).
void TakeScript(ObjectScript script, WriterRequest& request) {
  request.found = script.found;
  request.script = std::move(script.text);
}
}  // namespace

ObjectKind ObjectKindFromGroupLabel(std::string_view label) {
  // Starts at 1 so that an empty label falls through to kNone instead of matching the blank entry
  // at 0.
  for (size_t i = 1; i < kGroupLabels.size(); ++i)
    if (kGroupLabels[i] == label) return static_cast<ObjectKind>(i);
  return ObjectKind::kNone;
}

std::string_view GroupLabelOf(ObjectKind kind) {
  auto i = static_cast<size_t>(kind);
  // A kind beyond the table gives an empty label instead of reading past the array.
  return i < kGroupLabels.size() ? kGroupLabels[i] : std::string_view();
}

PreviewResult PreviewDefinition(const OpenedDatabase& db, ObjectKind kind, const DefinitionSelection& selection) {
  PreviewResult result;
  // The name stands in as the text until a script is found, so callers tell the two apart by
  // result.found.
  result.text = selection.name;
  if (selection.empty()) return result;
  WriterRequest request;
  request.selection = selection;
  const bool later = db.app.m_version.Later();
  switch (kind) {
    case ObjectKind::kViews: WriteViews(db, request); break;
    case ObjectKind::kFunctions: WriteUserDefinedFunctions(db, request); break;
    case ObjectKind::kStoredProcedures: WriteStoredProcedures(db, request); break;
    case ObjectKind::kRules: WriteRules(db, request); break;
    case ObjectKind::kDefaults: WriteDefaults(db, request); break;
    case ObjectKind::kTriggers: WriteTriggers(db, request); break;
    case ObjectKind::kConstraints: WriteCheckConstraints(db, request); break;
    case ObjectKind::kTableDefaults: WriteTableDefaults(db, request); break;
    case ObjectKind::kSequences: TakeScript(WriteSequences(db, nullptr, selection.objectId, selection.name), request); break;
    case ObjectKind::kSynonyms: TakeScript(WriteSynonyms(db, nullptr, selection.objectId, selection.name), request); break;
    case ObjectKind::kDataTypes:
      later ? WriteUserDataTypes2005(db, request) : WriteUserDataTypes2000(db, request);
      break;
    case ObjectKind::kPrimaryKeys:
    case ObjectKind::kUniqueKeys:
    case ObjectKind::kIndexes:
      later ? PreviewTableScript2005(db, request, kind) : PreviewTableScript2000(db, request, kind);
      break;
    case ObjectKind::kForeignKeys:
      later ? WriteForeignKeys2005(db, request) : WriteForeignKeys2000(db, request);
      break;
    default: break;  // the writers of the other groups come with their kinds
  }
  // An object that no writer found, or a kind without a case above, leaves the name as text and
  // found unset.
  if (request.found) {
    result.text = std::move(request.script);
    result.found = true;
  }
  return result;
}

}  // namespace mq
