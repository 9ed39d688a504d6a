// Definition texts (system table 60 on 2005-or-later files): the texts of views,
// procedures and functions, the properties of sequences, the base objects of
// synonyms and the expressions of computed columns.
//
// Definition-text row: value class at 4, object id at 5, sub-object id at 9 (its low
// 16 bits the number or column id, its high 16 bits the chunk's sequence number).
// The text itself is read by ReadDefinitionText (engine/definition_text.h).
#include <unordered_map>

#include "engine/catalog_2000.h"
#include "engine/catalog_2005.h"
#include "engine/catalog_walk.h"
#include "values/code_page.h"
#include "engine/definition_text.h"
#include "engine/database_files.h"

namespace mq {
namespace {

// The text of a module row; a damaged one is reported and keeps what could be read.
std::string ReadRowText(DatabaseFiles& e, const CatalogRecord& rec) {
  DefinitionTextRow row;
  Status st = ReadDefinitionText(e, rec, &row);
  if (!st.ok()) e.ReportDamage(st.message());
  return row.text.text;
}

// One of the four values (start, increment, minimum, maximum). A decimal value is a
// sign byte and a 16-byte magnitude; *high gets its upper 64 bits.
int64_t ReadSequenceValue(ByteView area, uint8_t type, int k, std::string* sign, uint64_t* high) {
  switch (type) {
    case 127: return area.I64(4 + 8 * k).value_or(0);
    case 56: return area.I32(4 + 4 * k).value_or(0);
    case 52: return area.I16(4 + 2 * k).value_or(0);
    case 48: return area.U8(4 + k).value_or(0);
    case 106: case 108: {
      size_t base = 4 + 20 * size_t(k);
      if (!area.Contains(base, 12)) return 0;
      if (*area.U8(base + 3) == 0) *sign = '-';  // a char: GCC 12 warns falsely (-Wrestrict) on the string literal here
      *high = area.U64(base + 12).value_or(0);
      return int64_t(*area.U64(base + 4));
    }
    default: return 0;
  }
}

}  // namespace

void DatabaseFiles::AssembleModuleTexts() {
  if (app().m_nCatalogKind == CATALOG_2000 || !app().m_bSql2005Plus) {
    AssembleModuleTexts2000();
    return;
  }
  std::unordered_map<int32_t, int> procedures, functions, views, sequences, synonyms;
  for (auto& p : m_listProcedures) procedures.emplace(p.m_nObjectId, 0);
  for (auto& p : m_listFunctions) functions.emplace(p.m_nObjectId, 0);
  for (auto& v : m_listViews) views.emplace(v.m_nObjectId, 0);
  for (auto& s : m_listSequences) sequences.emplace(s.m_nObjectId, 0);
  for (auto& s : m_listSynonyms) synonyms.emplace(s.m_nObjectId, 0);

  WalkCatalogPages(*this, m_arrModuleTextPages, [&](const CatalogRecord& rec) {
    ByteView r = rec.bytes;
    DefinitionTextRow row;
    if (!DecodeDefinitionRowHeader(r, true, &row).ok()) return RowVerdict::kCounted;
    int32_t id = row.objectId;
    // Every row of a procedure is its text (numbered groups included); of a function
    // or view only the rows of number 0.
    if (procedures.count(id) || ((functions.count(id) || views.count(id)) && row.number == 0)) {
      m_listModuleTexts.push_back({id, row.sequence, ReadRowText(*this, rec)});
    } else if (sequences.count(id)) {
      StructSequenceDef d;
      d.m_nSystemTypeId = r.U8(13).value_or(0);
      d.m_nPrecision = r.U8(14).value_or(0);
      d.m_nScale = r.U8(15).value_or(0);
      d.m_nObjectId = id;
      if (VariableColumnCount(r) == 1) {
        ByteView area = VariableColumn(r, 0) ? VariableColumn(r, 0)->bytes : ByteView();
        d.m_nStart = ReadSequenceValue(area, d.m_nSystemTypeId, 0, &d.m_strStartSign, &d.m_nStartHigh);
        d.m_nIncrement = ReadSequenceValue(area, d.m_nSystemTypeId, 1, &d.m_strIncrementSign, &d.m_nIncrementHigh);
        d.m_nMinimum = ReadSequenceValue(area, d.m_nSystemTypeId, 2, &d.m_strMinimumSign, &d.m_nMinimumHigh);
        d.m_nMaximum = ReadSequenceValue(area, d.m_nSystemTypeId, 3, &d.m_strMaximumSign, &d.m_nMaximumHigh);
      }
      m_listSequenceDefs.push_back(std::move(d));
    } else if (synonyms.count(id)) {
      StructSynonymDef d;
      d.m_nObjectId = id;
      if (VariableColumnCount(r) == 1)
        if (auto v = VariableColumn(r, 0)) d.m_strBaseObject = Utf16LeToUtf8(v->bytes.From(8));
      m_listSynonymDefs.push_back(std::move(d));
    }
    return RowVerdict::kCounted;
  });
}

std::string ReadModuleDefinitionText(DatabaseFiles& e, int32_t objectId, uint16_t columnId) {
  if (!e.app().m_bSql2005Plus) return ReadModuleDefinitionText2000(e, objectId, columnId);
  std::string found;
  bool have = false;
  CatalogWalkOptions opts;
  opts.progress = false;
  opts.countRows = false;
  WalkCatalogPages(e, e.m_arrModuleTextPages, [&](const CatalogRecord& rec) {
    if (have) return RowVerdict::kSkipped;
    DefinitionTextRow row;
    if (!DecodeDefinitionRowHeader(rec.bytes, true, &row).ok()) return RowVerdict::kSkipped;
    if (row.objectId != objectId || row.valueClass == 60 || row.number != columnId) return RowVerdict::kSkipped;
    found = ReadRowText(e, rec);
    have = true;
    return RowVerdict::kSkipped;
  }, opts);
  return found;
}

}  // namespace mq
