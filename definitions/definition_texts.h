// What the writers of defaults, rules, triggers and CHECK constraints share: the walk
// over the definition-text pages, which collects the rows of the writer's objects and
// joins each object's rows by sequence number (a text longer than one row is stored in
// several), and the failure record of "Default.txt", "Rules.txt" and "Triggers.txt".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "definitions/definition_writer.h"
#include "definitions/writer_frame.h"
#include "engine/catalog.h"
#include "engine/catalog_read/definition_text.h"
#include "engine/catalog_read/opened_database.h"
#include "platform/status.h"
#include "writer/save_target.h"

namespace mq {

struct SaveTarget;
struct CatalogRecord;

// One object's definition joined from all its rows.
struct DefinitionText {
  int32_t objectId = 0;
  std::string text;
  DefinitionTextForm form = DefinitionTextForm::kInRowUtf16;  // of its first row
  bool whole = true;       // every row was read
  bool encrypted = false;  // a 7.0/2000 row marked encrypted
  std::string damage;      // why it is not whole
};

struct CollectedDefinitions {
  std::vector<DefinitionText> objects;  // in the order of each object's first row
  bool stopped = false;                 // a stop request ended the walk
};

// Walks the pages of the stored texts with the catalog walk: a progress step and the memory
// use after each page, every live row counted, the stop test after each page, the
// progress finished at the end. The caller has sent the progress start.
bool WalkDefinitionTextPages(const OpenedDatabase& db, const std::function<void(const CatalogRecord&)>& step);

// Collects the rows whose fixed fields `wanted` accepts, read whole, and joins them per
// object with the module-text joiner.
CollectedDefinitions CollectDefinitionTexts(const OpenedDatabase& db,
                                            const std::function<bool(const DefinitionTextRow&)>& wanted);

// Start of a definition-text writer: the progress starts with the number of
// definition-text pages.
void StartDefinitionTextWriter(const OpenedDatabase& db);

// The failure record of one rejected text: LF CR LF CR LF CR LF CR, the text (UTF-8),
// the same eight bytes, a line of 135 "=".
std::string FailureRecord(const std::string& text);
void AppendFailureRecord(FailedStatementFile& file, const std::string& text);

// A stored text that failed its check (stored_text_check.h): reported as refused by
// the recovery (ReportRefusedText) and kept in the writer's failure file with the
// reason. Returns true when refused: the writer sends nothing of it.
bool RefusedStoredText(SaveTarget& target, FailedStatementFile& file, const std::string& what,
                       const Status& check, const std::string& text);

// The table of a bound column (the catalog's table name) as the statements name it.
std::string BoundTableText(const OpenedDatabase& db, const std::string& tableName);

// The stop test after an object: reports the end of the task and marks the request.
bool StopAfterObject(const OpenedDatabase& db, WriterRequest& request);

// One damage line for an object whose definition is not sent.
void ReportUnreadDefinition(const OpenedDatabase& db, const std::string& object, const std::string& why);

// The start of a definition-text writer and its walk: the objects of `list` that
// `accept` takes, with their joined texts, in the order of each object's first row; in a
// preview only the selected object. An object whose text could not be read whole is
// reported (kind and name) and left out: nothing truncated is shown or sent.
template <typename Node>
struct StoredTextObjects {
  struct Item {
    const Node* node;
    const DefinitionText* text;
  };
  template <typename Accept, typename RowFilter>
  StoredTextObjects(const OpenedDatabase& db, WriterRequest& request, const std::vector<Node>& list,
                    const std::string& kind, Accept accept, RowFilter rowFilter) {
    StartDefinitionTextWriter(db);
    std::unordered_map<int32_t, const Node*> byId;
    for (const Node& n : list)
      if (accept(n)) byId.emplace(n.m_nObjectId, &n);
    found = CollectDefinitionTexts(db, [&](const DefinitionTextRow& row) {
      return byId.count(row.objectId) != 0 && rowFilter(row);
    });
    request.stopped = found.stopped;
    if (found.stopped) return;
    for (const DefinitionText& d : found.objects) {
      const Node* node = byId.at(d.objectId);
      if (request.preview() && !IsSelectedObject(request.selection, node->m_nObjectId, node->m_strName)) continue;
      if (!d.whole) {
        ReportUnreadDefinition(db, kind + " " + node->m_strName, d.damage);
        ++unread;
        if (request.saving()) ++request.target->tally.lost.definitionsLost;
        continue;
      }
      items.push_back({node, &d});
    }
    // The server keeps a text row for every such object: one none of whose rows was read
    // (where the catalog's texts were read) cannot be created.
    if (!db.catalog.m_bModuleTextsRead) return;
    std::unordered_set<int32_t> met;
    for (const DefinitionText& d : found.objects) met.insert(d.objectId);
    for (const Node& n : list) {
      if (!accept(n) || !met.insert(n.m_nObjectId).second) continue;
      if (request.preview() && !IsSelectedObject(request.selection, n.m_nObjectId, n.m_strName)) continue;
      ReportUnreadDefinition(db, kind + " " + n.m_strName, "no row of its text could be read; it is not created");
      ++unread;
      if (request.saving()) ++request.target->tally.lost.definitionsLost;
    }
  }
  CollectedDefinitions found;
  std::vector<Item> items;
  // Objects whose text could not be read whole: named, left out, and counted by a save.
  int64_t unread = 0;
};

// Failure files of these writers.
inline constexpr const char* kDefaultsFailureFile = "Default.txt";
inline constexpr const char* kRulesFailureFile = "Rules.txt";
inline constexpr const char* kTriggersFailureFile = "Triggers.txt";

// The failure file of a writer in a save: created empty (fresh) or opened for appending
// (a later writer of the same save). Outside a save, or in a preview, there is none.
void OpenDefinitionFailureFile(const WriterRequest& request, FailedStatementFile& file, const char* name, bool fresh);

}  // namespace mq
