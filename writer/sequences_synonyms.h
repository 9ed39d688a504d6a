// Sequences and synonyms of a 2005-or-later catalog: one statement each, sent in a
// save (before the views, which may use them: NEXT VALUE FOR) or shown in a preview.
//
// Entry points: the Save task calls WriteSequences(engine) and WriteSynonyms(engine)
// when the catalog counts any; the preview (tree groups Sequences and Synonyms) calls
// them with the selected object's id (or, with id 0, its name).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "platform/status.h"

namespace mq {

struct SaveTarget;

// "[schema].[name]", or "[name]" when the schema is not known.
std::string SchemaQualifiedName(const std::string& schema, const std::string& name);
// The name of the first schema with this id ("" when none).
std::string SchemaNameOf(const std::vector<StructIdName>& schemas, uint16_t schemaId);

// "Create Sequence [dbo].[Seq1] As Bigint Start With 1 Increment By 1 Minvalue 1
// Maxvalue 1000 No Cycle Cache 50". Decimal values are written in full, with their
// sign; cycling and caching follow bits 0x100 and 0x200 of the status.
std::string SequenceStatement(const StructSequence& sequence, const StructSequenceDef& def, const std::string& schema);
// "Create Synonym [dbo].[Cust] For [Sales].[dbo].[Customer]": the base object's name
// as stored, each of its parts bracketed again (QuoteObjectName). A stored name that
// is not a name of one to four parts gives no statement: Corrupt, with why.
Status SynonymStatement(const StructSynonym& synonym, const StructSynonymDef& def, const std::string& schema,
                        std::string* statement);

struct ObjectScript {
  bool found = false;
  std::string text;
};

// Without a selection (id 0, empty name): a save, every statement is sent. With one:
// a preview, nothing is sent and the selected object's statement is returned. Objects
// without a definition row get no statement and are never the previewed one; so are
// synonyms whose statement is refused, which a save reports (ReportRefusedText).
ObjectScript WriteSequences(const OpenedDatabase& db, SaveTarget* target, int32_t selectedId = 0, const std::string& selectedName = "");
ObjectScript WriteSynonyms(const OpenedDatabase& db, SaveTarget* target, int32_t selectedId = 0, const std::string& selectedName = "");

}  // namespace mq
