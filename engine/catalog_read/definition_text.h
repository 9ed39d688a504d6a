// The one reader of definition-text rows (system table 60 on 2005-or-later files, 6 on
// 7.0/2000 files): the texts of modules, defaults, rules, triggers and CHECK
// constraints. A text longer than one row is stored in several rows of one object,
// numbered by a sequence number; the callers join them.
//
// 2005-or-later row: value class at 4, object id at 5, sub-object id at 9 (low 16 bits
// the number, high 16 bits the sequence number). Variable column 0 is a small
// sql_variant (an int whose value 2 says the text is 8-bit), variable column 1 the
// text, in the row or, when its complex bit is set, as a large-value root (type 4)
// whose text pointers lead to the text.
// 7.0/2000 row: object id at 4, number at 8, sequence number at 10, status at 12
// (0 or 2 for a readable text); the text is the row's first variable value.
#pragma once

#include <cstdint>
#include <string>

#include "platform/byte_view.h"
#include "platform/status.h"

namespace mq {

class DatabaseFiles;
struct CatalogRecord;

// How a text was stored; the CHECK statements differ by it.
enum class DefinitionTextForm { kInRow8Bit, kInRowUtf16, kLargeValue };

struct DecodedText {
  std::string text;  // UTF-8
  DefinitionTextForm form = DefinitionTextForm::kInRowUtf16;
};

// Text forms a row or its reader may name.
inline constexpr int kStoredTextUnsaid = -1;  // the row does not say
inline constexpr int kStoredTextUtf16 = 1;
inline constexpr int kStoredText8Bit = 2;

// Stored bytes as text. textForm: the row's own text form (2: 8-bit; any other
// non-negative value: UTF-16LE; -1: the row does not say). Without one, the text is
// UTF-16LE when a high byte of it read as UTF-16LE is 0 (an 8-bit text holds no zero
// byte), else 8-bit in codePage. Whole: a NUL stays in the text.
DecodedText DecodeStoredText(ByteView stored, int textForm, uint32_t codePage);

struct DefinitionTextRow {
  int32_t objectId = 0;
  uint16_t number = 0;
  uint16_t sequence = 0;
  uint8_t valueClass = 0;  // 2005-or-later
  uint16_t status = 0;     // 7.0/2000
  bool statusStored = false;  // a 7.0 row ends its fixed part before the status word
  DecodedText text;
  // A 7.0/2000 text of another status than 0 or 2 cannot be read (encrypted).
  bool encrypted() const { return status != 0 && status != 2; }
};

// The fixed fields of a row (no text), or an error when the row is too short.
Status DecodeDefinitionRowHeader(ByteView record, bool sql2005Plus, DefinitionTextRow* out);

// The stored bytes of a 7.0/2000 row (its first variable value), or an error naming the
// object when the row holds no variable value or its variable part does not fit it.
Status StoredText2000(ByteView record, int32_t objectId, ByteView* out);

// An error naming the object when the row's own length carries it past the room its
// page gives it (RecordRoomFault): its last end moved, and its text holds another's bytes.
Status DefinitionRowFitsItsPage(const CatalogRecord& rec, int32_t objectId);

// The fixed fields and the text of a row of the engine's catalog kind. A large value
// is read whole or not at all: a broken chain is an error naming the object (the text
// then holds what could be read).
Status ReadDefinitionText(DatabaseFiles& files, const CatalogRecord& rec, DefinitionTextRow* out);

}  // namespace mq
