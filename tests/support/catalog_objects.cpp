/*
 * Finds catalog tables by exact full name and fills a catalog with one fixed sequence and one
 * fixed synonym.
 */
#include "tests/support/catalog_objects.h"

#include "engine/catalog_read/opened_database.h"
#include "engine/files/database_files.h"

namespace mq::fixture {

StructTable* FindTable(const OpenedDatabase& db, const std::string& name) {
  for (const auto& t : db.catalog.m_listTables)
    if (t->m_strTableName == name) return t.get();
  return nullptr;
}

void AddSequenceAndSynonym(const OpenedDatabase& db, uint8_t typeId, int64_t maximum, int32_t status,
                           int32_t cache) {
  // This and the assignments below replace whole lists, so schemas, sequences and synonyms set
  // earlier are gone.
  db.catalog.m_listSchemaNames = {{1, "dbo", 0}};
  StructSequence seq;
  seq.m_strName = "Seq1";
  seq.m_nObjectId = 20;
  seq.m_nSchemaId = 1;
  seq.m_nStatus = status;
  seq.m_nProperty = cache;
  StructSequenceDef def;
  // The definition belongs to the sequence through the same object id, 20; the synonym and its
  // definition share 30.
  def.m_nObjectId = 20;
  def.m_nSystemTypeId = typeId;
  def.m_nStart = def.m_nIncrement = def.m_nMinimum = 1;
  def.m_nMaximum = maximum;
  db.catalog.m_listSequences = {seq};
  db.catalog.m_listSequenceDefs = {def};
  StructSynonym syn;
  syn.m_strName = "Cust";
  syn.m_nObjectId = 30;
  syn.m_nSchemaId = 1;
  db.catalog.m_listSynonyms = {syn};
  db.catalog.m_listSynonymDefs = {{0, 30, "[Sales].[dbo].[Customer]"}};
}

}  // namespace mq::fixture
