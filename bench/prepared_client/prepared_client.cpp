// prepared-client: the floor a row-by-row save is measured against. A plain ODBC client
// that prepares one INSERT with a marker for every column and runs it once per row
// (the driver sends sp_prepexec, then one sp_execute a row), with nothing else between
// the rows.
//   prepared-client STATEMENTS.sql --server HOST[,PORT] [--user U --password-env VAR]
//                   [--database NAME]
// STATEMENTS.sql is what `mdfbench save FILE --record DIR` wrote: the rows are the
// INSERTs of its first table, their literal values (numbers, dates, 'text', N'text',
// 0x bytes, NULL) sent as parameters: text as UTF-16, bytes as binary. Every row's values
// are read and converted before the clock starts; the clock then runs from the connection
// on, as a save's does. Prints one JSON line: rows, seconds, rows/s. Against a real server
// the table must already exist (save first).
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Value {
  bool isNull = false;
  bool isBinary = false;
  std::string bytes;  // UTF-16LE text, or the bytes
};

std::string Utf16(const std::string& s) {
  std::string out;
  auto unit = [&](uint32_t u) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  };
  for (size_t i = 0; i < s.size();) {
    auto b = static_cast<uint8_t>(s[i]);
    size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    uint32_t c = n == 1 ? b : b & (0x3F >> (n - 1));
    for (size_t k = 1; k < n && i + k < s.size(); ++k) c = (c << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    i += n;
    if (c >= 0x10000) {
      unit(0xD800 + ((c - 0x10000) >> 10));
      unit(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      unit(c);
    }
  }
  return out;
}

// One literal at text[*at]; false when there is none.
bool ReadLiteral(const std::string& text, size_t* at, Value* v) {
  size_t i = *at;
  while (i < text.size() && text[i] == ' ') ++i;
  if (text.compare(i, 4, "NULL") == 0) {
    v->isNull = true;
    *at = i + 4;
    return true;
  }
  if (text.compare(i, 2, "0x") == 0) {
    v->isBinary = true;
    auto hex = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    for (i += 2; i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); i += 2)
      v->bytes.push_back(static_cast<char>(hex(text[i]) * 16 + hex(text[i + 1])));
    *at = i;
    return true;
  }
  if (text[i] == 'N' && i + 1 < text.size() && text[i + 1] == '\'') ++i;
  if (text[i] == '\'') {
    std::string s;
    for (++i; i < text.size(); ++i) {
      if (text[i] == '\'') {
        if (i + 1 < text.size() && text[i + 1] == '\'') {
          s.push_back('\'');
          ++i;
          continue;
        }
        break;
      }
      s.push_back(text[i]);
    }
    v->bytes = Utf16(s);
    *at = i + 1;
    return true;
  }
  size_t end = text.find_first_of(",)", i);
  if (end == std::string::npos || end == i) return false;
  v->bytes = Utf16(text.substr(i, end - i));  // a number: the server converts it
  *at = end;
  return true;
}

bool Ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

void Fail(SQLSMALLINT type, SQLHANDLE h, const char* what) {
  SQLCHAR state[6] = {}, text[1024] = {};
  SQLINTEGER native = 0;
  SQLSMALLINT n = 0;
  SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &n);
  std::fprintf(stderr, "%s failed: %s %s\n", what, state, text);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  std::string file, server, user, password, database = "master";
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool more = i + 1 < argc;
    if (a == "--server" && more)
      server = argv[++i];
    else if (a == "--user" && more)
      user = argv[++i];
    else if (a == "--password-env" && more) {
      const char* p = std::getenv(argv[++i]);
      password = p ? p : "";
    } else if (a == "--database" && more)
      database = argv[++i];
    else
      file = a;
  }
  if (file.empty() || server.empty()) {
    std::fprintf(stderr,
                 "usage: %s STATEMENTS.sql --server HOST[,PORT] [--user U --password-env VAR] [--database NAME]\n",
                 argv[0]);
    return 2;
  }
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string text = buffer.str();

  // The INSERTs of the first table: "insert into T (cols) values (v1,...);" at a line's start.
  std::string head;  // "insert into T (cols) values ("
  std::vector<std::vector<Value>> rows;
  for (size_t at = 0; at < text.size();) {
    size_t lineEnd = text.find('\n', at);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    if (text.compare(at, 12, "insert into ") == 0) {
      size_t open = text.find(" values (", at);
      std::string thisHead = text.substr(at, open + 9 - at);
      if (head.empty()) head = thisHead;
      if (thisHead == head) {
        std::vector<Value> row;
        size_t i = open + 9;
        for (;;) {
          Value v;
          if (!ReadLiteral(text, &i, &v)) break;
          row.push_back(std::move(v));
          while (i < text.size() && text[i] == ' ') ++i;
          if (i >= text.size() || text[i] != ',') break;
          ++i;
        }
        lineEnd = text.find('\n', i);  // a text literal may hold line breaks
        if (lineEnd == std::string::npos) lineEnd = text.size();
        rows.push_back(std::move(row));
      }
    }
    at = lineEnd + 1;
  }
  if (rows.empty()) {
    std::fprintf(stderr, "no INSERT in %s\n", file.c_str());
    return 1;
  }
  const size_t columns = rows[0].size();
  // Each column's type and buffer, from every row: binary or text, short or long.
  std::vector<bool> binary(columns, false);
  std::vector<size_t> largest(columns, 2);
  for (const auto& row : rows) {
    if (row.size() != columns) {
      std::fprintf(stderr, "a row with %zu values where the first had %zu\n", row.size(), columns);
      return 1;
    }
    for (size_t c = 0; c < columns; ++c) {
      binary[c] = binary[c] || row[c].isBinary;
      largest[c] = std::max(largest[c], row[c].bytes.size());
    }
  }
  std::string sql = head;
  for (size_t c = 0; c < columns; ++c) sql += c == 0 ? "?" : ",?";
  sql += ")";

  // Timed from the connection on, as a save is: the driver's loading and the login count.
  auto start = std::chrono::steady_clock::now();
  SQLHENV env = nullptr;
  SQLHDBC dbc = nullptr;
  SQLHSTMT stmt = nullptr;
  SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
  SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
  std::string host = server, port;
  if (size_t comma = host.find(','); comma != std::string::npos) {
    port = host.substr(comma + 1);
    host.resize(comma);
  }
  std::string connect = "DRIVER={FreeTDS};SERVER={" + host + "};" + (port.empty() ? "" : "PORT={" + port + "};") +
                        "DATABASE={" + database + "};TDS_Version={7.4};ClientCharset={UTF-8};" +
                        (user.empty() ? "Trusted_Connection={Yes};" : "UID={" + user + "};PWD={" + password + "};");
  if (!Ok(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(connect.data()), SQL_NTS, nullptr, 0, nullptr,
                           SQL_DRIVER_NOPROMPT)))
    Fail(SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
  SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
  std::string wide = Utf16(sql);
  if (!Ok(SQLPrepareW(stmt, reinterpret_cast<SQLWCHAR*>(wide.data()), static_cast<SQLINTEGER>(wide.size() / 2))))
    Fail(SQL_HANDLE_STMT, stmt, "SQLPrepareW");
  std::vector<std::string> buffers(columns);
  std::vector<SQLLEN> indicators(columns);
  for (size_t c = 0; c < columns; ++c) {
    buffers[c].assign(largest[c], '\0');
    SQLSMALLINT type = binary[c] ? (largest[c] > 8000 ? SQL_LONGVARBINARY : SQL_VARBINARY)
                                 : (largest[c] > 8000 ? SQL_WLONGVARCHAR : SQL_WVARCHAR);
    SQLULEN size = binary[c] ? (largest[c] > 8000 ? largest[c] : 8000) : (largest[c] > 8000 ? largest[c] / 2 : 4000);
    if (!Ok(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(c + 1), SQL_PARAM_INPUT,
                             binary[c] ? SQL_C_BINARY : SQL_C_WCHAR, type, size, 0, buffers[c].data(),
                             static_cast<SQLLEN>(buffers[c].size()), &indicators[c])))
      Fail(SQL_HANDLE_STMT, stmt, "SQLBindParameter");
  }
  size_t refused = 0;
  for (const auto& row : rows) {
    for (size_t c = 0; c < columns; ++c) {
      row[c].bytes.copy(buffers[c].data(), row[c].bytes.size());
      indicators[c] = row[c].isNull ? SQL_NULL_DATA : static_cast<SQLLEN>(row[c].bytes.size());
    }
    SQLRETURN rc = SQLExecute(stmt);
    if (!Ok(rc)) ++refused;
    while (Ok(rc) || rc == SQL_ERROR) {
      rc = SQLMoreResults(stmt);
      if (rc == SQL_NO_DATA) break;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "{\"client\": \"prepared once\", \"rows\": %zu, \"refused\": %zu, \"seconds\": %.3f, "
      "\"rows_per_second\": %.0f}\n",
      rows.size(), refused, seconds, seconds > 0 ? double(rows.size()) / seconds : 0.0);
  SQLFreeHandle(SQL_HANDLE_STMT, stmt);
  SQLDisconnect(dbc);
  SQLFreeHandle(SQL_HANDLE_DBC, dbc);
  SQLFreeHandle(SQL_HANDLE_ENV, env);
  return refused == 0 ? 0 : 1;
}
