#include "definitions/definition_writer.h"

#include <array>

#include "engine/engine.h"

namespace mq {

namespace {
constexpr std::array<std::string_view, 16> kGroupLabels = {
    "",      "Views",   "Functions",    "Stored Procedures", "Rules",       "DataTypes",
    "Defaults", "Triggers", "Primary Keys", "Unique Keys",   "Foreign Keys", "Constraints",
    "Indexes", "Table Defaults", "Sequences", "Synonyms"};
}  // namespace

ObjectKind ObjectKindFromGroupLabel(std::string_view label) {
  for (size_t i = 1; i < kGroupLabels.size(); ++i)
    if (kGroupLabels[i] == label) return static_cast<ObjectKind>(i);
  return ObjectKind::kNone;
}

std::string_view GroupLabelOf(ObjectKind kind) {
  auto i = static_cast<size_t>(kind);
  return i < kGroupLabels.size() ? kGroupLabels[i] : std::string_view();
}

PreviewResult PreviewDefinition(CDivOvurizedTool& engine, ObjectKind kind, const DefinitionSelection& selection) {
  (void)engine;
  (void)kind;
  PreviewResult result;
  result.text = selection.name;
  return result;
}

}  // namespace mq
