#include "engine/catalog_read/definition_text.h"

#include <vector>

#include "engine/files/database_files.h"
#include "engine/files/lob_reader.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/system_row_2000.h"
#include "values/code_page.h"

namespace mq {
namespace {

constexpr uint8_t kRootTypeLarge = 4;

constexpr uint8_t kVariantInt = 56;
// An int held as a sql_variant: its base type and version bytes, then the 4-byte value.
constexpr size_t kVariantIntSize = 6;

// -1 when the row does not say, else the text-form value (2: 8-bit text).
int TextForm(ByteView r) {
  auto v0 = VariableColumn(r, 0);
  if (!v0 || v0->bytes.size() < kVariantIntSize || v0->bytes[0] != kVariantInt) return -1;
  return int(*v0->bytes.I32(2));
}

// The text form is an int, which a server holds in exactly 6 bytes: another length says
// the column's end, and with it the text's start, moved.
std::string TextFormFault(ByteView r) {
  auto v0 = VariableColumn(r, 0);
  if (!v0 || v0->bytes.empty() || v0->bytes[0] != kVariantInt || v0->bytes.size() == kVariantIntSize) return {};
  return "its text form, an int, is held in " + std::to_string(v0->bytes.size()) + " bytes, not " +
         std::to_string(kVariantIntSize);
}

// The links of a large-value root held in the row: a text pointer 16 bytes after the
// root start, then one every 12 bytes while 8 bytes remain.
std::vector<LobStart> RootLinks(ByteView root) {
  std::vector<LobStart> links;
  for (size_t off = 16; off + 8 <= root.size(); off += 12) {
    TextPointer p;
    if (!DecodeTextPointer(root.From(off), &p).ok()) break;
    links.push_back({p, LobStart::Kind::kRootLink, 0});
  }
  return links;
}

std::string ObjectName(int32_t id) { return "definition text of object " + std::to_string(id); }

constexpr uint8_t kDefinitionTextClass = 1;

Status ReadText2005(DatabaseFiles& files, ByteView r, uint32_t codePage, DefinitionTextRow* out) {
  auto text = VariableColumn(r, 1);
  if (!text) {
    // A row without a text column holds an empty text; one whose offsets do not fit is damaged.
    if (VariableColumnCount(r) >= 2) return Status::Corrupt(ObjectName(out->objectId) + ": text column out of its row");
    // A definition's text (value class 1) is written with its text column, even where the
    // text is encrypted: a row of one without it lost it.
    if (out->valueClass == kDefinitionTextClass) return Status::Corrupt(ObjectName(out->objectId) + ": the row holds no text");
    out->text = DecodedText{};
    return Status::Ok();
  }
  if (std::string fault = TextFormFault(r); !fault.empty()) {
    out->text = DecodeStoredText(text->bytes, TextForm(r), codePage);
    return Status::Corrupt(ObjectName(out->objectId) + ": " + fault);
  }
  int form = TextForm(r);
  if (!text->complex) {
    out->text = DecodeStoredText(text->bytes, form, codePage);
    return Status::Ok();
  }
  out->text.form = DefinitionTextForm::kLargeValue;
  if (text->bytes.empty() || text->bytes[0] != kRootTypeLarge)
    return Status::Corrupt(ObjectName(out->objectId) + ": large-value root of an unknown type");
  auto links = RootLinks(text->bytes);
  if (links.empty()) return Status::Corrupt(ObjectName(out->objectId) + ": large-value root without a pointer");
  // A text page that fails its own check is named; the text is still read as it decodes.
  LobReader reader([&files, read = LargeValuePagesOf(files.store())](uint16_t fileId, uint32_t pageId, Page* page) {
    Status st = read(fileId, pageId, page);
    if (st.ok()) files.NotePageCheck(fileId, pageId, page->header.check);
    return st;
  });
  LobValue value;
  Status st = reader.FollowAll(links, &value);
  ByteView bytes(value.bytes);
  out->text.text = form == kStoredText8Bit ? DecodeCodePage(bytes, codePage, false) : Utf16LeToUtf8(bytes, false);
  if (!st.ok()) return Status::Corrupt(ObjectName(out->objectId) + ": " + st.message());
  return Status::Ok();
}

}  // namespace

DecodedText DecodeStoredText(ByteView stored, int textForm, uint32_t codePage) {
  bool eightBit = textForm == kStoredText8Bit;
  if (textForm < 0) {  // kStoredTextUnsaid, or a damaged row's value
    eightBit = !stored.empty();
    for (size_t i = 1; i < stored.size() && eightBit; i += 2)
      if (stored[i] == 0) eightBit = false;
    // A single byte has no high byte to look at: it is a character of the code page.
    if (stored.size() == 1) eightBit = true;
  }
  DecodedText out;
  out.form = eightBit ? DefinitionTextForm::kInRow8Bit : DefinitionTextForm::kInRowUtf16;
  // Whole, NULs included: a text cut at a NUL would be sent as a shorter definition than
  // the one stored, where the whole one is refused by the checks before a save.
  out.text = eightBit ? DecodeCodePage(stored, codePage, false) : Utf16LeToUtf8(stored, false);
  return out;
}

Status DecodeDefinitionRowHeader(ByteView record, bool sql2005Plus, DefinitionTextRow* out) {
  if (sql2005Plus) {
    ByteReader rd(record, 4);
    out->valueClass = rd.U8();
    out->objectId = rd.I32();
    out->number = rd.U16();
    out->sequence = rd.U16();
    if (!rd.ok()) return Status::Corrupt("definition-text row shorter than its fixed part");
    return Status::Ok();
  }
  ByteReader rd(record, 4);
  out->objectId = rd.I32();
  out->number = rd.U16();
  out->sequence = rd.U16();
  auto fixedEnd = record.U16(2);
  if (!rd.ok() || !fixedEnd) return Status::Corrupt("definition-text row shorter than its fixed part");
  // The 7.0 row ends its fixed part before the status word.
  out->statusStored = *fixedEnd >= 14;
  out->status = out->statusStored ? record.U16(12).value_or(0) : 0;
  return Status::Ok();
}

Status StoredText2000(ByteView record, int32_t objectId, ByteView* out) {
  *out = ByteView();
  auto fixedEnd = record.U16(2);
  if (!fixedEnd) return Status::Corrupt(ObjectName(objectId) + ": row shorter than its header");
  SystemRowVarPart part;
  Status st = DecodeSystemRowVarPart(record, *fixedEnd, &part);
  if (!st.ok()) return Status::Corrupt(ObjectName(objectId) + ": " + st.message());
  // A row is written to hold a piece of its object's text: one that holds none lost it.
  if (part.varCount == 0) return Status::Corrupt(ObjectName(objectId) + ": the row holds no text");
  auto text = part.Value(record, 0);
  if (!text) return Status::Corrupt(ObjectName(objectId) + ": text out of its row");
  *out = *text;
  return Status::Ok();
}

Status DefinitionRowFitsItsPage(const CatalogRecord& rec, int32_t objectId) {
  const std::string fault = RecordRoomFault(rec);
  return fault.empty() ? Status::Ok() : Status::Corrupt(ObjectName(objectId) + ": " + fault);
}

Status ReadDefinitionText(DatabaseFiles& files, const CatalogRecord& rec, DefinitionTextRow* out) {
  const bool sql2005 = files.app().m_version.sql2005Plus;
  Status st = DecodeDefinitionRowHeader(rec.bytes, sql2005, out);
  if (!st.ok()) return st;
  uint32_t codePage = CollationCodePage(files.app().m_nDatabaseCollationId);
  if (sql2005) {
    st = ReadText2005(files, rec.bytes, codePage, out);
  } else {
    ByteView stored;
    st = StoredText2000(rec.bytes, out->objectId, &stored);
    if (st.ok()) out->text = DecodeStoredText(stored, kStoredTextUnsaid, codePage);
  }
  // A row whose ends run it into the next record holds bytes that are not its text.
  return st.ok() ? DefinitionRowFitsItsPage(rec, out->objectId) : st;
}

}  // namespace mq
