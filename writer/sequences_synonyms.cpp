/*
 * Turns the catalog's sequences and synonyms into create statements, and either sends them all or
 * returns the selected one. Both writers hand WritePass their list, its definitions and a builder;
 * the pass joins each object to its definition by object id, resolves the schema name and builds
 * the text. In a preview the first match ends the pass with its text in the result. In a save the
 * outcome goes to the statement runner or to the report of refused texts, and the result stays
 * empty.
 */
#include "writer/sequences_synonyms.h"

#include <functional>

#include "engine/app_state.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"
#include "engine/reporter.h"
#include "values/decimal.h"
#include "values/sql_names.h"
#include "values/sql_types.h"
#include "writer/refused_texts.h"
#include "writer/statement_runner.h"
#include "writer/stored_text_check.h"
#include "writer/writer_pass.h"

namespace mq {
namespace {

constexpr int32_t kCycling = 0x100;
constexpr int32_t kCached = 0x200;

// Decimal and numeric values come as a magnitude in two 64-bit halves with the sign apart. For
// other types low is the signed value itself, and high and sign are ignored.
std::string ValueText(const StructSequenceDef& d, int64_t low, uint64_t high, const std::string& sign) {
  if (d.m_nSystemTypeId != uint8_t(SqlTypeId::kDecimal) && d.m_nSystemTypeId != uint8_t(SqlTypeId::kNumeric)) return std::to_string(low);
  // The cast to uint64_t stops sign extension: a low half with its top bit set would otherwise
  // fill the high half with ones. High 1 and low 0 give 18446744073709551616.
  uint128 magnitude = (uint128(high) << 64) | uint64_t(low);
  return (sign == "-" ? "-" : "") + UInt128Text(magnitude);
}

// A type without a sequence form, such as id 59, gives an empty text; the whole clause is then
// dropped, so that no As is left without a type.
std::string TypeClause(const StructSequenceDef& d) {
  const std::string type = SqlTypeText(d.m_nSystemTypeId, TypeUse::kSequence, {0, d.m_nPrecision, d.m_nScale});
  return type.empty() ? type : " As " + type;
}

// Builds one object's statement; a refused one (not Ok) gets none.
template <typename Node, typename Def>
using StatementBuilder = std::function<Status(const Node&, const Def&, const std::string& schema, std::string*)>;

// The pass over one list: progress, the preview match, sending in a save. An object
// whose statement is refused is reported in a save (with its stored text, when
// storedText is given) and is never the previewed one, as one without a definition.
template <typename Node, typename Def>
ObjectScript WritePass(const OpenedDatabase& db, SaveTarget* target, const std::vector<Node>& nodes, const std::vector<Def>& defs,
                       int64_t steps, int32_t selectedId, const std::string& selectedName, const char* kind,
                       const StatementBuilder<Node, Def>& build,
                       std::string_view (*storedText)(const Def&) = nullptr) {
  // An id wins over a name: the name is compared only when the id is 0.
  const bool preview = selectedId != 0 || !selectedName.empty();
  ObjectScript out;
  PassProgress progress(db, steps);
  for (const Node& n : nodes) {
    const Def* def = nullptr;
    // The first definition with the object's id is taken; def stays null when there is none.
    for (const Def& d : defs)
      if (d.m_nObjectId == n.m_nObjectId) {
        def = &d;
        break;
      }
    const std::string what =
        std::string(kind) + " " + SchemaQualifiedName(SchemaNameOf(db.catalog.m_listSchemaNames, n.m_nSchemaId), n.m_strName);
    std::string text;
    Status built = Status::Ok();
    // Without a definition built stays Ok and text stays empty, so ok() alone does not prove that
    // there is a statement.
    if (def != nullptr) built = build(n, *def, SchemaNameOf(db.catalog.m_listSchemaNames, n.m_nSchemaId), &text);
    if (def != nullptr && built.ok()) {
      const bool selected = selectedId != 0 ? n.m_nObjectId == selectedId
                                            : NamesEqualFoldingAscii(n.m_strName, selectedName);
      // Returning before Step leaves the count at the objects passed before the match: finding the
      // third one reports 2.
      if (preview && selected) {
        out.found = true;
        out.text = std::move(text);
        progress.Finish();
        return out;
      }
    }
    // A preview gets here for objects that do not match, and must send nothing. Only the builder
    // can make built a refusal, and it runs only with a definition, so *def is valid in the
    // refused branch.
    if (!preview && target != nullptr) {
      if (built.ok())
        RunTargetStatement(*target, text, what);
      else
        ReportRefusedText(*target, what, built, storedText != nullptr ? storedText(*def) : std::string_view());
    }
    progress.Step();
  }
  progress.Finish();
  return out;
}

}  // namespace

std::string SchemaQualifiedName(const std::string& schema, const std::string& name) {
  return schema.empty() ? BracketName(name) : BracketName(schema) + "." + BracketName(name);
}

// An empty result is not an error: SchemaQualifiedName then leaves the schema part out.
std::string SchemaNameOf(const std::vector<StructIdName>& schemas, uint16_t schemaId) {
  for (const auto& s : schemas)
    if (s.m_nId == schemaId) return s.m_strName;
  return "";
}

std::string SequenceStatement(const StructSequence& s, const StructSequenceDef& d, const std::string& schema) {
  std::string t = "Create Sequence " + SchemaQualifiedName(schema, s.m_strName) + TypeClause(d);
  t += " Start With " + ValueText(d, d.m_nStart, d.m_nStartHigh, d.m_strStartSign);
  t += " Increment By " + ValueText(d, d.m_nIncrement, d.m_nIncrementHigh, d.m_strIncrementSign);
  t += " Minvalue " + ValueText(d, d.m_nMinimum, d.m_nMinimumHigh, d.m_strMinimumSign);
  t += " Maxvalue " + ValueText(d, d.m_nMaximum, d.m_nMaximumHigh, d.m_strMaximumSign);
  // Each bit is tested alone, so 0x301 gives both Cycle and Cache, whatever the lowest bit holds.
  t += (s.m_nStatus & kCycling) ? " Cycle" : " No Cycle";
  if (s.m_nStatus & kCached) {
    t += " Cache ";
    // A cached sequence with size 0 keeps a bare Cache, which leaves the size to the server.
    if (s.m_nProperty != 0) t += std::to_string(s.m_nProperty);
  } else {
    t += " No Cache";
  }
  return t;
}

// The output is written only on success; after a refusal the caller's text is unchanged.
Status SynonymStatement(const StructSynonym& s, const StructSynonymDef& d, const std::string& schema,
                        std::string* statement) {
  std::string base;
  Status parsed = QuoteObjectName(d.m_strBaseObject, &base);
  if (!parsed.ok()) return Status::Corrupt("the base object's name is not a name of one to four parts: " + parsed.message());
  *statement = "Create Synonym " + SchemaQualifiedName(schema, s.m_strName) + " For " + base;
  return Status::Ok();
}

ObjectScript WriteSequences(const OpenedDatabase& db, SaveTarget* target, int32_t selectedId, const std::string& selectedName) {
  return WritePass<StructSequence, StructSequenceDef>(db, target, db.catalog.m_listSequences, db.catalog.m_listSequenceDefs,
                                                      db.catalog.SequenceCount(), selectedId, selectedName,
                                                      "sequence",
                                                      [](const StructSequence& n, const StructSequenceDef& d,
                                                         const std::string& schema, std::string* text) {
                                                        *text = SequenceStatement(n, d, schema);
                                                        // This builder refuses nothing, so no storedText
                                                        // function is passed for sequences.
                                                        return Status::Ok();
                                                      });
}

ObjectScript WriteSynonyms(const OpenedDatabase& db, SaveTarget* target, int32_t selectedId, const std::string& selectedName) {
  return WritePass<StructSynonym, StructSynonymDef>(db, target, db.catalog.m_listSynonyms, db.catalog.m_listSynonymDefs,
                                                    db.catalog.SynonymCount(), selectedId, selectedName,
                                                    "synonym", SynonymStatement,
                                                    [](const StructSynonymDef& d) -> std::string_view {
                                                      // The definition is taken by reference, so the
                                                      // returned view outlives this call.
                                                      return d.m_strBaseObject;
                                                    });
}

}  // namespace mq
