// The module writers: views, user-defined functions and stored procedures. The
// catalog keeps only their definition texts, stored in chunks; a writer joins each
// module's chunks in sequence order and then previews, or (in a save) runs the whole
// text as one statement, keeping a rejected text in its failure file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "definitions/definition_writer.h"
#include "engine/catalog.h"
#include "engine/catalog_read/opened_database.h"

namespace mq {

// The full definition text of one module: its chunks (in list order) sorted by
// ascending unsigned sequence number with an exchange sort, joined with nothing
// between them. Empty when the module has no chunk. The exchange sort is not stable:
// its order for equal sequence numbers is kept as it is.
std::string BuildModuleText(const std::vector<StructModuleText>& chunks, int32_t objectId);

// Failure files of the three writers.
inline constexpr const char* kViewsFailureFile = "Views.txt";
inline constexpr const char* kFunctionsFailureFile = "User_Defined_Function.txt";
inline constexpr const char* kProceduresFailureFile = "StoredProcedure.txt";

// Each walks its catalog list (m_listViews, m_listFunctions, m_listProcedures) with
// the step count of its kind (the catalog's count of views, functions or procedures).
void WriteViews(const OpenedDatabase& db, WriterRequest& request);
void WriteUserDefinedFunctions(const OpenedDatabase& db, WriterRequest& request);
void WriteStoredProcedures(const OpenedDatabase& db, WriterRequest& request);
// The scan's call of the function writer: no preview, nothing sent.
void WriteFunctions(const OpenedDatabase& db);

}  // namespace mq
