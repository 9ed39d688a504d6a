// Definition texts of a 7.0/2000 catalog (system table 6): one text chunk per row of a
// known procedure, function or view, and the stored text of a computed column.
// Row: 4 object id, 8 number (procedure group number, or a computed column's id),
// 10 sequence number of the chunk, 12 status; the text is the row's variable value.
#include "engine/catalog_2000.h"
#include "engine/catalog_walk.h"
#include "engine/code_page.h"
#include "engine/engine.h"
#include "engine/system_row_2000.h"

namespace mq {
namespace {

struct CommentRow2000 {
  int32_t objectId = 0;
  uint16_t number = 0;
  uint16_t sequence = 0;
  uint8_t status = 0;
  ByteView text;
};

Status DecodeCommentRow2000(ByteView record, CommentRow2000* out) {
  ByteReader r(record, 4);
  out->objectId = r.I32();
  out->number = r.U16();
  out->sequence = r.U16();
  out->status = r.U8();
  auto fixedEnd = record.U16(2);
  if (!r.ok() || !fixedEnd) return Status::Corrupt("definition-text row shorter than its fixed part");
  SystemRowVarPart part;
  Status st = DecodeSystemRowVarPart(record, *fixedEnd, &part);
  if (!st.ok()) return st;
  auto text = part.Value(record, 0);
  out->text = text ? *text : ByteView();
  return Status::Ok();
}

template <typename T>
const T* FindById(const std::vector<T>& list, int32_t id) {
  for (const auto& x : list)
    if (x.m_nObjectId == id) return &x;
  return nullptr;
}

}  // namespace

std::string DefinitionTextOfProcedureOrView(ByteView bytes) {
  if (bytes.size() >= 2 && bytes[1] != 0) return DecodeCodePage(bytes, 1252);
  return Utf16LeToUtf8(bytes);
}

std::string DefinitionTextOfFunction(ByteView bytes) {
  if (bytes.size() >= 4 && bytes[1] == 0 && bytes[3] == 0) return Utf16LeToUtf8(bytes);
  return DecodeCodePage(bytes, 1252);
}

void CDivOvurizedTool::AssembleModuleTexts2000() {
  WalkCatalogPages(*this, m_arrModuleTextPages, [&](const CatalogRecord& rec) {
    CommentRow2000 row;
    Status st = DecodeCommentRow2000(rec.bytes, &row);
    if (!st.ok()) {
      ReportDamage(CatalogRowPlace("definition-text", rec) + ": " + st.message());
      return RowVerdict::kCounted;
    }
    std::string text;
    bool matched = true;
    if (FindById(m_listProcedures, row.objectId)) {
      // Every number of a procedure group belongs to the procedure.
      if (row.status == 0 || row.status == 2) text = DefinitionTextOfProcedureOrView(row.text);
    } else if (row.number == 0 && FindById(m_listFunctions, row.objectId)) {
      text = DefinitionTextOfFunction(row.text);
    } else if (row.number == 0 && FindById(m_listViews, row.objectId)) {
      if (row.status == 2) text = DefinitionTextOfProcedureOrView(row.text);
    } else {
      matched = false;
    }
    if (matched) m_listModuleTexts.push_back({row.objectId, row.sequence, std::move(text)});
    return RowVerdict::kCounted;
  });
}

std::string ReadModuleDefinitionText2000(CDivOvurizedTool& engine, int32_t objectId, uint16_t columnId) {
  std::string found;
  bool done = false;
  CatalogWalkOptions quiet;
  quiet.progress = false;
  quiet.countRows = false;
  for (const auto& addr : engine.m_arrModuleTextPages) {
    WalkCatalogPages(engine, {addr}, [&](const CatalogRecord& rec) {
      if (done) return RowVerdict::kSkipped;
      CommentRow2000 row;
      // The whole 16-bit number is compared, so columns of id 256 and above find their text.
      if (!DecodeCommentRow2000(rec.bytes, &row).ok() || row.objectId != objectId || row.number != columnId)
        return RowVerdict::kSkipped;
      found = Utf16LeToUtf8(row.text);
      done = true;
      return RowVerdict::kSkipped;
    }, quiet);
    if (done || engine.app().StopRequested()) break;
  }
  return found;
}

}  // namespace mq
