// What the two halves of OdbcConnection (one statement at a time, and rows in groups)
// share of the driver's calls. Only for odbc_connection.cpp and odbc_row_group.cpp.
#pragma once

#include <sql.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/connection.h"
#include "platform/group_batch_text.h"
#include "platform/sql_literal.h"
#include "platform/utf16_text.h"
#include "platform/status.h"

namespace mq::odbc_detail {

bool Succeeded(SQLRETURN rc);
// n UTF-16 units from the driver as UTF-8.
std::string Utf8Of(const SQLWCHAR* s, size_t n);
SQLWCHAR* Wide(std::u16string& s);
// Every diagnostic record of a handle, in order.
std::vector<Diagnostic> DiagnosticsOf(SQLSMALLINT type, SQLHANDLE handle);
// The records of a failed call, or one naming the call when there are none.
Status ErrorOf(SQLSMALLINT type, SQLHANDLE handle, const char* call);
// The SQL type a parameter goes as, from its kind and size.
SQLSMALLINT SqlTypeOf(const SqlParam& p);

}  // namespace mq::odbc_detail
