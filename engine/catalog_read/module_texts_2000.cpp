// Definition texts of a 7.0/2000 catalog (system table 6): one text chunk per row of a
// known procedure, function or view, and the stored text of a computed column.
// Row: 4 object id, 8 number (procedure group number, or a computed column's id),
// 10 sequence number of the chunk, 12 status; the text is the row's variable value.
#include <utility>

#include "engine/catalog_read/catalog_2000.h"
#include "engine/catalog_read/definition_text.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "values/code_page.h"

namespace mq {
namespace {

template <typename T>
const T* FindById(const std::vector<T>& list, int32_t id) {
  for (const auto& x : list)
    if (x.m_nObjectId == id) return &x;
  return nullptr;
}

// Procedures and views are 8-bit text when their second byte is not 0; functions are
// UTF-16LE when their second and fourth bytes are both 0.
int ProcedureOrViewTextForm(ByteView bytes) {
  return bytes.size() >= 2 && bytes[1] != 0 ? kStoredText8Bit : kStoredTextUtf16;
}

int FunctionTextForm(ByteView bytes) {
  return bytes.size() >= 4 && bytes[1] == 0 && bytes[3] == 0 ? kStoredTextUtf16 : kStoredText8Bit;
}

uint32_t DatabaseCodePage(const AppState& app) { return CollationCodePage(app.m_nDatabaseCollationId); }

}  // namespace

std::string DefinitionTextOfProcedureOrView(ByteView bytes, uint32_t codePage) {
  return DecodeStoredText(bytes, ProcedureOrViewTextForm(bytes), codePage).text;
}

std::string DefinitionTextOfFunction(ByteView bytes, uint32_t codePage) {
  return DecodeStoredText(bytes, FunctionTextForm(bytes), codePage).text;
}

std::vector<StructModuleText> ReadModuleTexts2000(DatabaseFiles& files, const PageList& moduleTextPages,
                                                 const Catalog& catalog) {
  const uint32_t codePage = DatabaseCodePage(files.app());
  std::vector<StructModuleText> texts;
  auto isModule = [&catalog](int32_t id, uint16_t number) {
    return FindById(catalog.m_listProcedures, id) ||
           (number == 0 && (FindById(catalog.m_listViews, id) || FindById(catalog.m_listFunctions, id)));
  };
  // The rows of a page stand in the order of their keys (object id, number, sequence), an
  // object's sequences counting from 1: the row after another object's row that goes on
  // with its number and next sequence has one of the two object ids damaged.
  struct Key {
    const Page* page = nullptr;
    int32_t objectId = 0;
    uint16_t number = 0, sequence = 0;
  } previous;
  WalkCatalogPages(files, moduleTextPages, [&](const CatalogRecord& rec) {
    DefinitionTextRow row;
    ByteView stored;
    Status st = DecodeDefinitionRowHeader(rec.bytes, false, &row);
    const Key before = std::exchange(previous, Key{st.ok() ? rec.page : nullptr, row.objectId, row.number, row.sequence});
    if (!st.ok()) {
      files.ReportDamage(CatalogRowPlace("definition-text", rec) + ": " + st.message());
      return RowVerdict::kCounted;
    }
    if (before.page == rec.page && row.sequence >= 2 && before.objectId != row.objectId &&
        before.number == row.number && before.sequence + 1 == row.sequence) {
      // Neither module's text is whole: each the two ids name is named with the row.
      const std::string damage = CatalogRowPlace("definition-text", rec) + ": it goes on with the text of object " +
                                 std::to_string(before.objectId) + " (number " + std::to_string(row.number) +
                                 ", sequence " + std::to_string(row.sequence) + " after " +
                                 std::to_string(before.sequence) + "), yet names object " +
                                 std::to_string(row.objectId);
      files.ReportDamage(damage);
      for (int32_t id : {before.objectId, row.objectId})
        if (isModule(id, row.number)) texts.push_back({id, row.sequence, {}, damage});
      return RowVerdict::kCounted;
    }
    // A module whose row is damaged keeps an empty chunk in its place, marked with why.
    st = StoredText2000(rec.bytes, row.objectId, &stored);
    if (st.ok()) st = DefinitionRowFitsItsPage(rec, row.objectId);
    std::string damage;
    if (!st.ok()) {
      damage = CatalogRowPlace("definition-text", rec) + ": " + st.message();
      files.ReportDamage(damage);
    }
    // The status is the low byte of the stored word; a 7.0 row stores none, and its text
    // is as readable as that of status 2.
    const uint8_t status = row.statusStored ? uint8_t(row.status) : 2;
    std::string text;
    bool matched = true;
    // Every number of a procedure group belongs to the procedure.
    const bool procedure = FindById(catalog.m_listProcedures, row.objectId) != nullptr;
    if (procedure || (row.number == 0 && FindById(catalog.m_listViews, row.objectId))) {
      // A procedure's text is read from rows of status 0 or 2, a view's from status 2; any
      // other (1: encrypted) holds none this reader can give: the module is named with it,
      // not created from what is left.
      if (status == 2 || (procedure && status == 0)) {
        text = DefinitionTextOfProcedureOrView(stored, codePage);
      } else if (damage.empty()) {
        damage = CatalogRowPlace("definition-text", rec) + ": its status (" + std::to_string(row.status) +
                 ") is none whose text can be read";
        files.ReportDamage(damage);
      }
    } else if (row.number == 0 && FindById(catalog.m_listFunctions, row.objectId)) {
      text = DefinitionTextOfFunction(stored, codePage);
    } else {
      matched = false;
    }
    if (matched) texts.push_back({row.objectId, row.sequence, std::move(text), std::move(damage)});
    return RowVerdict::kCounted;
  });
  return texts;
}

std::string ReadModuleDefinitionText2000(const OpenedDatabase& db, int32_t objectId, uint16_t columnId) {
  std::string found;
  bool done = false;
  CatalogWalkOptions quiet;
  quiet.progress = false;
  quiet.countRows = false;
  const uint32_t codePage = DatabaseCodePage(db.app);
  for (const auto& addr : db.PagesOf(WriterRowSource::kModuleTexts)) {
    db.WalkPages({addr}, [&](const CatalogRecord& rec) {
      if (done) return RowVerdict::kSkipped;
      DefinitionTextRow row;
      ByteView stored;
      // The whole 16-bit number is compared, so columns of id 256 and above find their text.
      if (!DecodeDefinitionRowHeader(rec.bytes, false, &row).ok() || row.objectId != objectId ||
          row.number != columnId || !StoredText2000(rec.bytes, row.objectId, &stored).ok())
        return RowVerdict::kSkipped;
      found = DecodeStoredText(stored, kStoredTextUtf16, codePage).text;
      done = true;
      return RowVerdict::kSkipped;
    }, quiet);
    if (done || db.app.StopRequested()) break;
  }
  return found;
}

}  // namespace mq
