// Definition texts (system table 60 on 2005-or-later files): the texts of views,
// procedures and functions, the properties of sequences, the base objects of
// synonyms and the expressions of computed columns.
//
// Definition-text row: value class at 4, object id at 5, sub-object id at 9 (its low
// 16 bits the number or column id, its high 16 bits the chunk's sequence number).
// The text itself is read by ReadDefinitionText (engine/catalog_read/definition_text.h).
#include <unordered_map>

#include "engine/catalog_read/catalog_2000.h"
#include "engine/catalog_read/catalog_2005.h"
#include "engine/catalog_read/definition_text.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/schema_object_rows_2005.h"
#include "values/code_page.h"

namespace mq {
namespace {

// The text of a module row; a damaged one is reported and keeps what could be read.
std::string ReadRowText(const OpenedDatabase& db, const CatalogRecord& rec) {
  DefinitionTextRow row;
  Status st = db.ReadStoredText(rec, &row);
  if (!st.ok()) db.ReportDamage(st.message());
  return row.text.text;
}
// A piece of a module's text, marked with why when its row is damaged.
StructModuleText ReadModuleChunk(DatabaseFiles& files, const CatalogRecord& rec, const DefinitionTextRow& header) {
  DefinitionTextRow row;
  StructModuleText chunk{header.objectId, header.sequence, {}, {}};
  Status st = ReadDefinitionText(files, rec, &row);
  if (!st.ok()) {
    chunk.m_strDamage = st.message();
    files.ReportDamage(chunk.m_strDamage);
  }
  chunk.m_strText = std::move(row.text.text);
  return chunk;
}

}  // namespace

ModuleTextRows ReadModuleTexts2005(DatabaseFiles& files, const PageList& moduleTextPages, const Catalog& catalog) {
  std::unordered_map<int32_t, int> procedures, functions, views, sequences, synonyms;
  for (auto& p : catalog.m_listProcedures) procedures.emplace(p.m_nObjectId, 0);
  for (auto& p : catalog.m_listFunctions) functions.emplace(p.m_nObjectId, 0);
  for (auto& v : catalog.m_listViews) views.emplace(v.m_nObjectId, 0);
  for (auto& s : catalog.m_listSequences) sequences.emplace(s.m_nObjectId, 0);
  for (auto& s : catalog.m_listSynonyms) synonyms.emplace(s.m_nObjectId, 0);

  ModuleTextRows found;
  WalkCatalogPages(files, moduleTextPages, [&](const CatalogRecord& rec) {
    ByteView r = rec.bytes;
    DefinitionTextRow row;
    if (!DecodeDefinitionRowHeader(r, true, &row).ok()) return RowVerdict::kCounted;
    int32_t id = row.objectId;
    // Every row of a procedure is its text (numbered groups included); of a function
    // or view only the rows of number 0.
    if (procedures.count(id) || ((functions.count(id) || views.count(id)) && row.number == 0)) {
      found.texts.push_back(ReadModuleChunk(files, rec, row));
    } else if (sequences.count(id)) {
      SequenceRow2005 seq;
      // A row cut short still lists its sequence, with what could be read.
      (void)DecodeSequenceRow2005(r, &seq);
      StructSequenceDef d;
      d.m_nSystemTypeId = seq.systemTypeId;
      d.m_nPrecision = seq.precision;
      d.m_nScale = seq.scale;
      d.m_nObjectId = id;
      auto take = [](const SequenceValue2005& v, int64_t* value, uint64_t* high, std::string* sign) {
        *value = v.value;
        *high = v.high;
        if (v.negative) *sign = '-';  // a char: GCC 12 warns falsely (-Wrestrict) on the string literal here
      };
      take(seq.values[0], &d.m_nStart, &d.m_nStartHigh, &d.m_strStartSign);
      take(seq.values[1], &d.m_nIncrement, &d.m_nIncrementHigh, &d.m_strIncrementSign);
      take(seq.values[2], &d.m_nMinimum, &d.m_nMinimumHigh, &d.m_strMinimumSign);
      take(seq.values[3], &d.m_nMaximum, &d.m_nMaximumHigh, &d.m_strMaximumSign);
      found.sequences.push_back(std::move(d));
    } else if (synonyms.count(id)) {
      StructSynonymDef d;
      d.m_nObjectId = id;
      d.m_strBaseObject = SynonymBaseObject2005(r);
      found.synonyms.push_back(std::move(d));
    }
    return RowVerdict::kCounted;
  });
  return found;
}

std::string ReadModuleDefinitionText(const OpenedDatabase& db, int32_t objectId, uint16_t columnId) {
  if (!db.app.m_version.sql2005Plus) return ReadModuleDefinitionText2000(db, objectId, columnId);
  std::string found;
  bool have = false;
  CatalogWalkOptions opts;
  opts.progress = false;
  opts.countRows = false;
  db.WalkPages(db.PagesOf(WriterRowSource::kModuleTexts), [&](const CatalogRecord& rec) {
    if (have) return RowVerdict::kSkipped;
    DefinitionTextRow row;
    if (!DecodeDefinitionRowHeader(rec.bytes, true, &row).ok()) return RowVerdict::kSkipped;
    if (row.objectId != objectId || row.valueClass == 60 || row.number != columnId) return RowVerdict::kSkipped;
    found = ReadRowText(db, rec);
    have = true;
    return RowVerdict::kSkipped;
  }, opts);
  return found;
}

}  // namespace mq
