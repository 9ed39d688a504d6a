/*
 * Walks the pages of stored definition text, groups the wanted rows by object and turns each group
 * into one joined text with its form and its whole and encrypted marks. The rest are steps the
 * writers put around that walk: starting the progress, naming a bound table, recording refused or
 * rejected texts, and testing for a stop between objects. StartDefinitionTextWriter has to run
 * before the walk, which is told not to start the progress itself.
 */
#include "definitions/definition_texts.h"

#include <unordered_map>

#include "definitions/module_writer.h"
#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "engine/system_rows/catalog_walk.h"
#include "values/sql_names.h"
#include "writer/refused_texts.h"

namespace mq {

namespace {

// The rows of one object as they were met.
struct ObjectRows {
  int32_t objectId = 0;
  std::vector<StructModuleText> chunks;
  DefinitionTextForm firstForm = DefinitionTextForm::kInRowUtf16;
  uint16_t firstSequence = 0;
  bool whole = true;
  bool encrypted = false;
  // Place and reason of the first row that failed to read; later failures of the same object do
  // not replace it.
  std::string damage;
};

}  // namespace

bool WalkDefinitionTextPages(const OpenedDatabase& db, const std::function<void(const CatalogRecord&)>& step) {
  CatalogWalkOptions options;
  options.startProgress = false;
  return db.WalkPages(db.PagesOf(WriterRowSource::kModuleTexts), [&](const CatalogRecord& rec) {
    step(rec);
    return RowVerdict::kCounted;
  }, options);
}

CollectedDefinitions CollectDefinitionTexts(const OpenedDatabase& db,
                                            const std::function<bool(const DefinitionTextRow&)>& wanted) {
  const bool sql2005 = db.app.m_version.sql2005Plus;
  std::vector<ObjectRows> objects;
  // Maps an object id to its position in objects, not to a pointer, because the vector may move
  // its elements as it grows.
  std::unordered_map<int32_t, size_t> index;
  CollectedDefinitions out;
  out.stopped = !WalkDefinitionTextPages(db, [&](const CatalogRecord& rec) {
    DefinitionTextRow row;
    if (!DecodeDefinitionRowHeader(rec.bytes, sql2005, &row).ok() || !wanted(row)) return;
    Status st = db.ReadStoredText(rec, &row);
    auto [it, added] = index.emplace(row.objectId, objects.size());
    if (added) objects.push_back(ObjectRows{row.objectId, {}, row.text.form, row.sequence});
    ObjectRows& obj = objects[it->second];
    // A row that fails to read still leaves its object in the result, marked as not whole, so that
    // the caller can name it instead of losing it silently.
    if (!st.ok() && obj.whole) {
      obj.whole = false;
      obj.damage = CatalogRowPlace("definition-text", rec) + ": " + st.message();
    }
    if (row.encrypted()) obj.encrypted = true;
    // The form of the text's first piece stands for the whole text.
    if (row.sequence < obj.firstSequence) {
      // Rows may be met out of sequence: if row 2 comes before row 1, the form first taken from
      // row 2 is replaced by that of row 1.
      obj.firstSequence = row.sequence;
      obj.firstForm = row.text.form;
    }
    obj.chunks.push_back({row.objectId, row.sequence, std::move(row.text.text)});
  });
  for (ObjectRows& obj : objects) {
    DefinitionText d;
    d.objectId = obj.objectId;
    d.text = BuildModuleText(obj.chunks, obj.objectId);
    d.form = obj.firstForm;
    d.whole = obj.whole;
    d.encrypted = obj.encrypted;
    d.damage = std::move(obj.damage);
    out.objects.push_back(std::move(d));
  }
  return out;
}

void StartDefinitionTextWriter(const OpenedDatabase& db) {
  db.reporter.StatusProgress(ProgressAction::kStart, int64_t(db.PagesOf(WriterRowSource::kModuleTexts).size()));
}

std::string FailureRecord(const std::string& text) {
  static const std::string kSeparator("\n\r\n\r\n\r\n\r");
  std::string out;
  // 151 is two separators of 8 bytes plus the closing line of 135.
  out.reserve(text.size() + 151);
  out += kSeparator;
  out += FailureFileText(text);
  out += kSeparator;
  out.append(135, '=');
  return out;
}

void AppendFailureRecord(FailedStatementFile& file, const std::string& text) { file.Append(FailureRecord(text)); }

bool RefusedStoredText(SaveTarget& target, FailedStatementFile& file, const std::string& what,
                       const Status& check, const std::string& text) {
  if (check.ok()) return false;
  ReportRefusedText(target, what, check, text);
  AppendFailureRecord(file, RefusedTextEntry(what, check, text));
  return true;
}

std::string BoundTableText(const OpenedDatabase& db, const std::string& tableName) {
  const bool sql2005 = db.app.m_version.sql2005Plus;
  for (const auto& t : db.catalog.m_listTables)
    if (t->m_strTableName == tableName) return TableText(*t, sql2005);
  // No table in the catalog has this name, so a node holding just the name goes through TableText,
  // with its other fields at their defaults.
  StructTable t;
  t.m_strTableName = tableName;
  return TableText(t, sql2005);
}

void ReportUnreadDefinition(const OpenedDatabase& db, const std::string& object, const std::string& why) {
  db.ReportDamage(object + ": " + why);
}

bool StopAfterObject(const OpenedDatabase& db, WriterRequest& request) {
  if (!db.app.StopRequested()) return false;
  request.stopped = true;
  return true;
}

void OpenDefinitionFailureFile(const WriterRequest& request, FailedStatementFile& file, const char* name, bool fresh) {
  // This test must come before request.target is dereferenced; outside a save the file stays
  // unopened.
  if (!request.saving()) return;
  file.Open(*request.target, name, !fresh);
}

}  // namespace mq
