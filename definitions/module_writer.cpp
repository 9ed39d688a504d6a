#include "definitions/module_writer.h"

#include <set>
#include <unordered_map>
#include <utility>

#include "definitions/definition_texts.h"
#include "definitions/writer_frame.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "writer/stored_text_check.h"

namespace mq {

namespace {

using ChunkRefs = std::vector<const StructModuleText*>;

std::string JoinChunks(ChunkRefs refs) {
  // Exchange sort, exactly: for each i, every later j whose number is smaller is
  // swapped in. Not stable; the resulting order of equal numbers is part of the text.
  const size_t n = refs.size();
  for (size_t i = 0; i + 1 < n; ++i)
    for (size_t j = i + 1; j < n; ++j)
      if (refs[i]->m_nSequence > refs[j]->m_nSequence) std::swap(refs[i], refs[j]);
  size_t total = 0;
  for (const auto* c : refs) total += c->m_strText.size();
  std::string text;
  text.reserve(total);
  for (const auto* c : refs) text += c->m_strText;
  return text;
}

// The chunks of every module, in list order, looked up once per writer call.
class ModuleTextIndex {
 public:
  explicit ModuleTextIndex(const std::vector<StructModuleText>& chunks) {
    for (const auto& c : chunks) byId_[c.m_nObjectId].push_back(&c);
  }
  std::string Text(int32_t objectId) const {
    auto it = byId_.find(objectId);
    return it == byId_.end() ? std::string() : JoinChunks(it->second);
  }
  // Whether any row of the module's text was read: the server keeps one for every module
  // it lists (an encrypted one's too).
  bool Holds(int32_t objectId) const { return byId_.count(objectId) != 0; }
  // Why a row of the module's text could not be read (the first such row), or empty.
  std::string Damage(int32_t objectId) const {
    auto it = byId_.find(objectId);
    if (it != byId_.end())
      for (const auto* c : it->second)
        if (!c->m_strDamage.empty()) return c->m_strDamage;
    return std::string();
  }

 private:
  std::unordered_map<int32_t, ChunkRefs> byId_;
};

// created: the modules already on the server (not sent again) and those this call
// creates; null when every module is sent.
template <typename Node>
void WriteModules(const OpenedDatabase& db, WriterRequest& request, const std::vector<Node>& list,
                  const char* failureFile, int64_t steps, const char* kindLabel, ModuleKind kind,
                  std::set<int32_t>* created = nullptr) {
  WriterFrame frame(db, request, failureFile, steps);
  frame.SetKindLabel(kindLabel);
  // A text that is not the CREATE of its kind would run as statements of their own.
  frame.SetTextCheck([kind](std::string_view text) { return CheckModuleStart(text, kind); });
  ModuleTextIndex index(db.catalog.m_listModuleTexts);
  for (const Node& node : list) {
    const bool onServer = created != nullptr && created->count(node.m_nObjectId) != 0;
    // A module none of whose text rows was read, or one a row of whose text is damaged,
    // cannot be created: named and counted once in a save (the functions' second pass
    // meets it again).
    const std::string damage = index.Damage(node.m_nObjectId);
    const bool unread = db.catalog.m_bModuleTextsRead && !index.Holds(node.m_nObjectId);
    if (request.saving() && !onServer && (unread || !damage.empty()) &&
        request.target->modulesUnread.insert(node.m_nObjectId).second) {
      ReportUnreadDefinition(db, std::string(kindLabel) + " " + node.m_strName,
                             unread ? "no row of its text could be read; it is not created"
                                    : damage + "; it is not created");
      ++request.target->tally.lost.definitionsLost;
    }
    // An empty text is not sent: a module the server holds already costs nothing, and a
    // damaged one is not created from what was left of it.
    const bool notSent = onServer || (request.saving() && !damage.empty());
    bool goOn = frame.Object(node.m_nObjectId, node.m_strName,
                             [&] { return notSent ? std::string() : index.Text(node.m_nObjectId); });
    if (created != nullptr && frame.lastOutcome() == StatementOutcome::kAccepted)
      created->insert(node.m_nObjectId);
    if (!goOn) return;
  }
  frame.End();
}

}  // namespace

std::string BuildModuleText(const std::vector<StructModuleText>& chunks, int32_t objectId) {
  ChunkRefs refs;
  for (const auto& c : chunks)
    if (c.m_nObjectId == objectId) refs.push_back(&c);
  return JoinChunks(std::move(refs));
}

void WriteViews(const OpenedDatabase& db, WriterRequest& request) {
  WriteModules(db, request, db.catalog.m_listViews, kViewsFailureFile, db.catalog.ViewCount(), "View",
               ModuleKind::kView);
}

void WriteUserDefinedFunctions(const OpenedDatabase& db, WriterRequest& request) {
  // A save calls this twice: before the tables (functions they use) and after the
  // other modules; the second call sends only what the first did not create.
  WriteModules(db, request, db.catalog.m_listFunctions, kFunctionsFailureFile, db.catalog.FunctionCount(),
               "Function", ModuleKind::kFunction,
               request.saving() ? &request.target->functionsCreated : nullptr);
}

void WriteStoredProcedures(const OpenedDatabase& db, WriterRequest& request) {
  WriteModules(db, request, db.catalog.m_listProcedures, kProceduresFailureFile, db.catalog.ProcedureCount(),
               "Stored procedure", ModuleKind::kProcedure);
}

// The scan-time call of the function writer: no preview, nothing sent.
void WriteFunctions(const OpenedDatabase& db) {
  WriterRequest request;
  WriteUserDefinedFunctions(db, request);
}

}  // namespace mq
