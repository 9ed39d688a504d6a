// What the two halves of OdbcConnection (one statement at a time, and rows in groups)
// share of the driver's calls. Only for odbc_connection.cpp and odbc_row_group.cpp.
#pragma once

#include <sql.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/connection.h"
#include "platform/status.h"

namespace mq::odbc_detail {

// FreeTDS silently cuts longer values bound as the short types.
inline constexpr size_t kMaxShortTextChars = 4000;
inline constexpr size_t kMaxShortBinaryBytes = 8000;

bool Succeeded(SQLRETURN rc);
// UTF-8 to UTF-16, and n UTF-16 units from the driver to UTF-8.
std::u16string Utf16Of(std::string_view s);
void AppendUtf16(std::u16string& out, std::string_view s);
std::string Utf8Of(const SQLWCHAR* s, size_t n);
SQLWCHAR* Wide(std::u16string& s);
// Every diagnostic record of a handle, in order.
std::vector<Diagnostic> DiagnosticsOf(SQLSMALLINT type, SQLHANDLE handle);
// The records of a failed call, or one naming the call when there are none.
Status ErrorOf(SQLSMALLINT type, SQLHANDLE handle, const char* call);
// The SQL type a parameter goes as, from its kind and size.
SQLSMALLINT SqlTypeOf(const SqlParam& p);

// Hands visit the offset of each character of sql outside literals, quoted or
// bracketed names and comments, in order, until it returns true; true when it did.
template <typename Visit>
bool FindOutsideLiterals(std::string_view sql, Visit&& visit) {
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    auto skipTo = [&](std::string_view end) {
      size_t at = sql.find(end, i + 1);
      i = at == std::string_view::npos ? sql.size() : at + end.size() - 1;
    };
    if (c == '\'' || c == '"') {
      // A quote doubled inside a literal ends it and opens the next: the same walk.
      skipTo(std::string_view(&sql[i], 1));
    } else if (c == '[') {
      // "]]" inside brackets is a "]" of the name, as a doubled quote is inside quotes;
      // unlike the quote, the second bracket opens nothing, so the name goes on here.
      skipTo("]");
      while (i + 1 < sql.size() && sql[i + 1] == ']') {
        ++i;
        skipTo("]");
      }
    } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      skipTo("\n");
    } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      skipTo("*/");
    } else if (visit(i)) {
      return true;
    }
  }
  return false;
}

}  // namespace mq::odbc_detail
