// The catalog records that the readers rebuild from the system tables. Lists are
// vectors appended at the tail (the catalog's order is the order rows were found);
// tables are held by pointer so that a table keeps its address while the list grows.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/page_address.h"

namespace mq {

using TableIAMAddress = StructFilePages;

struct StructColumn {
  uint32_t m_nUserTypeKey = 0;      // 7.0/2000 type key
  uint8_t m_nSystemTypeId = 0;      // SqlTypeId
  uint8_t m_nColumnStatus = 0;      // bit 0 = NOT NULL
  uint8_t m_nUserTypeId = 0;        // 128 hierarchyid, 129 geometry, 130 geography
  uint16_t m_nMaxLength = 0;
  uint16_t m_nMaxLengthRaw = 0;     // 0xFFFF for (max)
  uint8_t m_nPrecision = 0;
  uint8_t m_nScale = 0;
  uint16_t m_nLeafOffset = 0;       // fixed offset or variable index; 0 = not stored
  uint8_t m_nNullBit = 0;           // bit position of a bit column within its byte
  uint8_t m_nColumnFlags2000 = 0;
  uint32_t m_nCollationId = 0;
  uint16_t m_nColumnId = 0;         // sort key of the column list
  uint16_t m_nColumnOrdinal = 0;
  int m_bLeafPositionTaken = 0;
  std::string m_strColumnName;
  uint32_t m_nUserTypeId2005 = 0;
  uint16_t m_nColumnId2005 = 0;
  uint16_t m_nRowsetColumnId = 0;
  std::string m_strIdentityIncrement;  // empty: not an identity column
  std::string m_strIdentitySeed;
  std::string m_strTypeDefinition;     // type text shown in the tree
  uint8_t m_bIsSparse = 0, m_bIsFileStream = 0, m_bIsColumnSet = 0, m_bIsComputed = 0,
          m_bIsPersisted = 0, m_bIsRowGuidCol = 0;
  std::string m_strColumnGuid;
  uint32_t m_nColumnId2012 = 0;
  // Null-bitmap position of the column in the stored row (0-based), when known.
  int m_nNullBitmapPosition = -1;
  // Which of its records' places holds the column's values is not known: none is read,
  // and every row holds NULL there.
  uint8_t m_bPlaceUnknown = 0;
};

struct structColindex {
  uint32_t m_nKeyColumnId = 0;
  int m_bDescending = 0;
  int m_bIncluded = 0;
};

struct structIndex {
  std::string m_strIndexName;
  std::vector<structColindex> m_arrIndexColumns;
  int m_bUnique = 0, m_bClustered = 0, m_bIgnoreDupKey = 0, m_bStatisticsNoRecompute = 0, m_bPadIndex = 0;
  uint8_t m_nFillFactor = 0;
  int m_bDisallowRowLocks = 0, m_bDisallowPageLocks = 0;
  uint16_t m_nIncludedColumnCount = 0;
  uint32_t m_nIndexId = 0;
};

struct structUniqueKey {
  std::string m_strConstraintName;
  std::vector<structColindex> m_arrKeyColumns;
  int m_bMatched = 0;
  int m_bClustered = 0;
  uint8_t m_nFillFactor = 0;
  int m_bIgnoreDupKey = 0, m_bStatisticsNoRecompute = 0, m_bPadIndex = 0, m_bDisallowRowLocks = 0,
      m_bDisallowPageLocks = 0;
};

struct StructPk {
  uint16_t m_nKeyColumnId = 0;
  int m_bDescending = 0;
};

struct StructXmlkey {
  uint16_t m_nKeyColumnId = 0;
  std::string m_strIndexName;
  char m_chSecondaryType = 0;  // 0 primary XML index; 'P', 'V', 'R' secondary
};

struct StructTable {
  std::string m_strTableName;          // 2005+: "schema.name"
  std::string m_strPrimaryKeyName;     // 7.0/2000
  std::string m_strSchemaName;         // 2005+
  std::string m_strPrimaryKeyName2005;
  int32_t m_nTableId = 0;
  int32_t m_nColumnCount = 0;
  int m_bRowsetKeySet = 0;
  int m_bHasIdentity = 0;
  int m_bIdentityNotForReplication = 0;
  int m_bClusteredPrimaryKey = 0;
  uint32_t m_nRowsetKey32 = 0;
  uint16_t m_nRowsetKey16 = 0;
  uint16_t m_nSchemaId = 0;
  uint16_t m_nRowsetIndexId = 0;       // 0 heap, 1 clustered (7.0/2000: of its index row)
  std::vector<StructColumn> m_listColumns;  // ascending column id
  std::vector<uint64_t> m_listAllocUnitIds;  // 2005+: as the page headers name them (UnitIdOf)
  // 2005+: the large-value and row-overflow units of its rowsets, as their pages name them.
  std::vector<uint64_t> m_listLargeValueUnitIds;
  uint8_t m_nCompressionLevel = 0;     // 0 none, 1 ROW, 2 PAGE
  int m_bHasSparseColumns = 0;
  std::string m_strRowsetGuid;
  int64_t m_nUsedPages = 0;
  // Rows of the heap or clustered index as the catalog counts them (7.0/2000: its index
  // row; 2005 or later: the sum over its rowsets), or -1 when not read.
  int64_t m_nCatalogRowCount = -1;
  // The storage of the rows could not be read: no heap or clustered index row (7.0/2000)
  // or no in-row-data allocation unit of its rowsets (2005 or later). The table's rows
  // cannot be found.
  bool m_bRowStorageLost = false;
  // A storage row of its rows that counts pages or rows names no first page of its
  // allocation map (a zero pointer): the map is damaged, its pages are looked for without it.
  bool m_bFirstIamLost = false;
  // The rows of every column of it could not be read: its rows cannot be decoded.
  bool m_bColumnsLost = false;
  // Columns its rows hold whose column rows were lost with a page of them (2005 or
  // later: rowset columns no listed column matches): left out of its rows.
  int m_nColumnsLost = 0;
  // 7.0/2000: column rows of the catalog were lost, and which tables they belonged to is
  // not known: its rows' own column count tells whether it holds columns no row lists.
  bool m_bColumnRowsLost = false;
  std::vector<structIndex> m_listIndexes;
  std::vector<structUniqueKey> m_listUniqueKeys;
  std::vector<StructPk> m_arrPrimaryKey2000;
  std::vector<StructPk> m_arrPrimaryKey2005;
  std::vector<StructXmlkey> m_arrXmlKeys;
  std::vector<TableIAMAddress> m_arrIamPages;

  // Inserts a column in ascending (unsigned) column id order, after any column with the
  // same id, and returns it. The reference stays valid until the next insertion.
  StructColumn& InsertColumnById(uint16_t columnId);
  StructColumn* FindColumn(uint16_t columnId);
  const StructColumn* FindColumn(uint16_t columnId) const;
};

// The table as the statements name it: "[schema].[name]" on 2005-or-later databases,
// "[name]" on 7.0/2000 (values/sql_names.h).
std::string TableText(const StructTable& table, bool sql2005Plus);

struct StructProcedure {
  std::string m_strName;
  std::string m_strSchemaName;
  int32_t m_nObjectId = 0;
};

struct StructDefaultBinding {
  std::string m_strTableName, m_strColumnName;
  int32_t m_nDefaultId = 0;
};
struct StructDefault {
  std::string m_strName;
  int32_t m_nObjectId = 0;
  uint16_t m_nSchemaId = 0;
  int32_t m_nParentId = 0;
  uint16_t m_nProperty = 0;
  uint16_t m_nStatus = 0;
  std::vector<StructDefaultBinding> m_listBindings;
};
// A default constraint belongs to a table; a default object (CREATE DEFAULT) to none.
inline bool IsDefaultConstraint(const StructDefault& d) { return d.m_nParentId != 0; }
struct StructRuleBinding {
  std::string m_strTableName, m_strColumnName;
};
struct StructRule {
  std::string m_strName;
  int32_t m_nObjectId = 0;
  std::vector<StructRuleBinding> m_listBindings;
};
struct StructView {
  std::string m_strName;
  int32_t m_nObjectId = 0;
  uint16_t m_nSchemaId = 0;
};
struct StructTrigger {
  std::string m_strName;
  int32_t m_nObjectId = 0;
  int32_t m_nParentId = 0;
  uint8_t m_nStatus = 0;
};
// Sequence and synonym objects.
struct StructSchemaObject {
  std::string m_strName;
  int32_t m_nObjectId = 0;
  uint16_t m_nSchemaId = 0;
  int32_t m_nParentId = 0;
  int32_t m_nProperty = 0;  // cache size of a sequence
  int32_t m_nStatus = 0;    // 0x100 cycling, 0x200 cached
};
using StructSequence = StructSchemaObject;
using StructSynonym = StructSchemaObject;

struct StructPrimaryKeyObject {
  int32_t m_nObjectId = 0;
  int32_t m_nParentId = 0;
  std::string m_strName;
  uint16_t m_nSchemaId = 0;
};
struct StructUniqueKeyObject {
  int32_t m_nObjectId = 0;
  int32_t m_nParentId = 0;
  uint16_t m_nSchemaId = 0;
  std::string m_strName;
};
struct StructExtProperty {
  uint8_t m_nClass = 0;
  int32_t m_nMajorId = 0;
  int32_t m_nMinorId = 0;
  std::string m_strName;
  std::string m_strValue;   // the value's text as stored (quotes not doubled)
  bool m_bValueIsNull = false;  // the property has no value
};
struct StructMemberName {
  int32_t m_nObjectId = 0;
  int32_t m_nMemberId = 0;
  std::string m_strName;
};
struct StructSequenceDef {
  uint8_t m_nSystemTypeId = 0, m_nPrecision = 0, m_nScale = 0;
  int32_t m_nObjectId = 0;
  // Integer types: the signed value. decimal and numeric: the low 64 bits of the
  // magnitude (its high 64 bits below; the sign in the texts).
  int64_t m_nMinimum = 0, m_nMaximum = 0, m_nIncrement = 0, m_nStart = 0;
  uint64_t m_nMinimumHigh = 0, m_nMaximumHigh = 0, m_nIncrementHigh = 0, m_nStartHigh = 0;
  std::string m_strMinimumSign, m_strMaximumSign, m_strIncrementSign, m_strStartSign;
};
struct StructSynonymDef {
  uint8_t m_nUnused = 0;
  int32_t m_nObjectId = 0;
  std::string m_strBaseObject;
};
struct StructUserType {
  std::string m_strTypeName;
  uint32_t m_nTypeKey = 0;    // 2005+: user type id; 7.0/2000: compared with bits 8-15 cleared
  uint32_t m_nTypeSchemaId = 0;      // 2005+; 0 on 7.0/2000
  uint32_t m_nDefaultObjectId = 0;   // default bound to the type, 0 = none
  uint32_t m_nRuleObjectId = 0;      // rule bound to the type, 0 = none
  uint8_t m_nBaseTypeId = 0;         // SqlTypeId of the base type
  uint16_t m_nLength = 0;            // bytes; 0xFFFF for (max)
  uint8_t m_nPrecision = 0, m_nScale = 0;
  uint8_t m_nStatus = 0;             // bit 0 = NOT NULL
};
using UserTypeNode = StructUserType;
struct StructIdName {
  uint16_t m_nId = 0;
  std::string m_strName;
  char m_chType = 0;  // principals: type letter ('A' application role, 'R', 'U', 'G', ...)
};
struct StructModuleText {
  int32_t m_nObjectId = 0;
  uint16_t m_nSequence = 0;
  std::string m_strText;
  std::string m_strDamage;  // why this piece could not be read whole; empty when it was
};

struct structFkey {
  std::string m_strName;
  int32_t m_nObjectId = 0;
  uint8_t m_nStatus = 0;
  int32_t m_nValue1 = 0, m_nValue2 = 0;  // parent table id is m_nValue1 on 7.0/2000
};
struct Fkey2005 {
  std::string m_strName;
  int32_t m_nObjectId = 0;
  uint8_t m_nStatus = 0;
  int32_t m_nValue1 = 0, m_nValue2 = 0;
  int32_t m_nParentId = 0;
};
struct structCheckCons {
  std::string m_strName;
  int32_t m_nObjectId = 0;
  int32_t m_nParentId = 0;
  uint8_t m_nStatus = 0;
};

// The catalog the readers rebuild from one opened database: every object list, filled
// by the catalog readers and read by the tree, the definition writers and the save.
// Its object counts are the sizes of its lists, with the two exceptions its counts name.
struct Catalog {
  std::vector<std::unique_ptr<StructTable>> m_listTables;
  std::vector<StructProcedure> m_listProcedures, m_listFunctions;
  std::vector<StructDefault> m_listDefaults;
  std::vector<StructView> m_listViews;
  std::vector<StructRule> m_listRules;
  std::vector<StructTrigger> m_listTriggers;
  std::vector<StructSequence> m_listSequences;
  std::vector<StructUserType> m_listUserTypes;
  // The user-type rows were read (the scan's reader ran): a type a column names that the
  // list lacks was lost, not merely not looked for.
  bool m_bUserTypesRead = false;
  // The ids of user types whose rows were named damaged and left out: lost, whether a
  // column names them or not.
  std::set<uint32_t> m_setUserTypesDamaged;
  std::vector<StructIdName> m_listSchemaNames, m_listPrincipalNames;
  std::vector<StructSynonym> m_listSynonyms;
  std::vector<StructModuleText> m_listModuleTexts;
  // The definition-text rows were read (the scan's reader ran): a module none of whose
  // rows the list holds lost them, not merely not looked for.
  bool m_bModuleTextsRead = false;
  std::vector<StructExtProperty> m_listExtProperties;
  std::vector<StructMemberName> m_listViewColumns, m_listFunctionParams, m_listProcedureParams, m_listIndexNames;
  std::vector<StructPrimaryKeyObject> m_listPrimaryKeyObjects;
  std::vector<StructUniqueKeyObject> m_listUniqueKeyObjects;
  std::vector<StructSequenceDef> m_listSequenceDefs;
  std::vector<StructSynonymDef> m_listSynonymDefs;

  std::vector<structFkey> m_arrForeignKeys2000;
  std::vector<structCheckCons> m_arrCheckConstraints;
  std::vector<Fkey2005> m_arrFkey2005;

  // The pages of the system rows the writers read themselves while they write (the
  // stored texts of modules and defaults, the foreign-key rows), in scan order.
  std::vector<StructFilePages> m_arrModuleTextPages, m_arrForeignKeyPages2000, m_arrForeignKeyPages2005;

  // The diagram support's procedures and function that a 2005-or-later catalog holds
  // are left out of the lists but counted with the user's.
  int m_nUnlistedProcedures = 0, m_nUnlistedFunctions = 0;
  // The 2005-or-later default rows whose status marks them as not counted are listed.
  int m_nUncountedDefaults = 0;
  // How many tables the read knows are lost (each logged when found). Kept with the
  // lists, so that a second read of the file starts from none.
  int m_nTablesLost = 0;
  // Keys and indexes whose rows name them but whose column rows were all lost: the save
  // cannot create them.
  int m_nDefinitionsLost = 0;
  // Objects whose own row was named damaged: a row naming one of them (its columns, a
  // foreign key's reference row) is not named again.
  std::set<int32_t> m_setObjectRowsNamed;

  int TableCount() const { return int(m_listTables.size()); }
  int ProcedureCount() const { return int(m_listProcedures.size()) + m_nUnlistedProcedures; }
  int FunctionCount() const { return int(m_listFunctions.size()) + m_nUnlistedFunctions; }
  int DefaultCount() const { return int(m_listDefaults.size()) - m_nUncountedDefaults; }
  int ViewCount() const { return int(m_listViews.size()); }
  int RuleCount() const { return int(m_listRules.size()); }
  int TriggerCount() const { return int(m_listTriggers.size()); }
  int ExtPropertyCount() const { return int(m_listExtProperties.size()); }
  int SequenceCount() const { return int(m_listSequences.size()); }
  int SynonymCount() const { return int(m_listSynonyms.size()); }

  StructTable& AddTable();
  // Removes later tables and columns that repeat an earlier one. Identity is the object
  // id (tables) and column id (columns), never the name: T and t are two tables.
  void RemoveDuplicateTables();
  void RemoveDuplicateColumns();
  void RemoveDuplicateTablesAndColumns();
  // The name of the schema with this id; null when the catalog lists none.
  const std::string* FindSchemaName(uint16_t schemaId) const;
  StructTable* FindTableById(int32_t objectId);
  // The listed tables by object id; of two tables with one id the first wins.
  std::unordered_map<int32_t, StructTable*> TablesById();
  const StructTable* FindTableById(int32_t objectId) const;
};

}  // namespace mq
