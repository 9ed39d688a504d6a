// Definition texts (system table 60 on 2005-or-later files): the texts of views,
// procedures and functions, the properties of sequences, the base objects of
// synonyms and the expressions of computed columns.
//
// Definition-text row: value class at 4, object id at 5, sub-object id at 9 (its low
// 16 bits the number or column id, its high 16 bits the chunk's sequence number).
// Variable column 0 is a small sql_variant (an int whose value 2 says the text is
// 8-bit), variable column 1 the text, in the row or, when its complex bit is set, as
// a large-value root whose text pointers lead to the text.
#include <unordered_map>

#include "engine/catalog_2000.h"
#include "engine/catalog_2005.h"
#include "engine/catalog_walk.h"
#include "engine/engine.h"
#include "rows/code_page.h"
#include "rows/lob_reader.h"

namespace mq {
namespace {

constexpr uint8_t kRootTypeLarge = 4;

struct TextRow {
  uint8_t valueClass = 0;
  int32_t objectId = 0;
  uint16_t number = 0;    // low 16 bits of the sub-object id
  uint16_t sequence = 0;  // high 16 bits of the sub-object id
};

bool DecodeTextRow(ByteView r, TextRow* out) {
  ByteReader rd(r, 4);
  out->valueClass = rd.U8();
  out->objectId = rd.I32();
  out->number = rd.U16();
  out->sequence = rd.U16();
  return rd.ok();
}

// -1 when the row does not say, else the text-form value (2: 8-bit text).
int TextForm(ByteView r) {
  auto v0 = VariableColumn(r, 0);
  if (!v0 || v0->bytes.size() < 6 || v0->bytes[0] != 56) return -1;
  return int(*v0->bytes.I32(2));
}

// In-row text: the row's own text form decides when it holds one. Otherwise the text is
// UTF-16 when a high byte of it, read as UTF-16LE, is 0 (an 8-bit text holds no zero
// byte; this covers the second-byte test for procedures and views and the second- and
// fourth-byte test for functions, and a UTF-16 text whose first character is above
// U+00FF), else 8-bit.
std::string DecodeInRowText(ByteView text, int form, uint32_t codePage) {
  bool eightBit = form == 2;
  if (form < 0) {
    eightBit = true;
    for (size_t i = 1; i < text.size() && eightBit; i += 2)
      if (text[i] == 0) eightBit = false;
  }
  return eightBit ? DecodeCodePage(text, codePage) : Utf16LeToUtf8(text);
}

// Text pointers of a large-value root held in the row: the first 16 bytes after the
// root start, then one every 12 bytes while 8 bytes remain.
std::vector<TextPointer> RootPointers(ByteView root) {
  std::vector<TextPointer> ptrs;
  for (size_t off = 16; off + 8 <= root.size(); off += 12) {
    TextPointer p;
    if (!DecodeTextPointer(root.From(off), &p).ok()) break;
    ptrs.push_back(p);
  }
  return ptrs;
}

std::string ReadRowText(CDivOvurizedTool& e, ByteView r) {
  uint32_t codePage = CollationCodePage(e.app().m_nDatabaseCollationId);
  auto text = VariableColumn(r, 1);
  if (!text) return std::string();
  int form = TextForm(r);
  if (!text->complex) return DecodeInRowText(text->bytes, form, codePage);
  if (text->bytes.empty() || text->bytes[0] != kRootTypeLarge) return std::string();
  auto ptrs = RootPointers(text->bytes);
  if (ptrs.empty()) return std::string();
  e.m_nLobReadMode = form == 2 ? 0 : 1;
  LobReader reader(e);
  LobValue value;
  Status st = reader.FollowAll(ptrs, &value);
  if (!st.ok()) e.ReportDamage("definition text of object " + std::to_string(*r.I32(5)) + ": " + st.message());
  ByteView bytes(value.bytes);
  return form == 2 ? DecodeCodePage(bytes, codePage) : Utf16LeToUtf8(bytes);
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
      if (*area.U8(base + 3) == 0) *sign = "-";
      *high = area.U64(base + 12).value_or(0);
      return int64_t(*area.U64(base + 4));
    }
    default: return 0;
  }
}

}  // namespace

void CDivOvurizedTool::AssembleModuleTexts() {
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
    TextRow row;
    if (!DecodeTextRow(r, &row)) return RowVerdict::kCounted;
    int32_t id = row.objectId;
    // Every row of a procedure is its text (numbered groups included); of a function
    // or view only the rows of number 0.
    if (procedures.count(id) || ((functions.count(id) || views.count(id)) && row.number == 0)) {
      m_listModuleTexts.push_back({id, row.sequence, ReadRowText(*this, r)});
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

std::string ReadModuleDefinitionText(CDivOvurizedTool& e, int32_t objectId, uint16_t columnId) {
  if (!e.app().m_bSql2005Plus) return ReadModuleDefinitionText2000(e, objectId, columnId);
  std::string found;
  bool have = false;
  CatalogWalkOptions opts;
  opts.progress = false;
  opts.countRows = false;
  auto torn = e.app().m_byTornBits;
  WalkCatalogPages(e, e.m_arrModuleTextPages, [&](const CatalogRecord& rec) {
    if (have) return RowVerdict::kSkipped;
    TextRow row;
    if (!DecodeTextRow(rec.bytes, &row)) return RowVerdict::kSkipped;
    if (row.objectId != objectId || row.valueClass == 60 || row.number != columnId) return RowVerdict::kSkipped;
    found = ReadRowText(e, rec.bytes);
    have = true;
    return RowVerdict::kSkipped;
  }, opts);
  e.app().m_byTornBits = torn;
  return found;
}

}  // namespace mq
