/*
 * Opens a sample database and turns a table's rows into parsed INSERT statements. OpenSample
 * builds the engine and reads the catalog, and the row functions then work on that engine.
 * DecodeTableInserts runs SaveRows against a connection that only stores text, and passes the
 * joined text to ParseInserts. Prepared statements go through InlineParameters on the way, so the
 * parser sees values and not markers.
 */
#include "tests/support/decoded_rows.h"

#include <filesystem>

#include "engine/catalog_read/catalog_read.h"
#include "engine/files/database_files.h"
#include "engine/catalog_read/opened_database.h"
#include "platform/sql_literal.h"
#include "platform/utf16_text.h"
#include "rows/table_row_reader.h"
#include "tests/fixture/row_pages.h"
#include "values/code_page.h"
#include "values/hex_text.h"
#include "values/sql_variant.h"
#include "writer/engine_page_source.h"
#include "writer/row_writer.h"

namespace mq::fixture {

// Defined here because the header only forward-declares DatabaseFiles, and unique_ptr needs the
// complete type to delete it.
OpenedSample::~OpenedSample() = default;

namespace {

// Stays open even after Close and answers Ok to every statement, so a save never stops on its
// account.
class CapturingConnection : public Connection {
 public:
  bool IsOpen() const override { return true; }
  void Close() override {}
  Status Execute(const std::string& sql) override {
    statements.push_back(sql);
    return Status::Ok();
  }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override {
    statements.push_back(InlineParameters(sql, params));
    return Status::Ok();
  }
  std::vector<std::string> statements;
};

}  // namespace

// Makes one pass with i as the read position and next as the parameter due. With a single null
// parameter, "values ('?', ?)" becomes "values ('?', NULL)". Markers left over once the parameters
// run out stay as "?".
std::string InlineParameters(const std::string& sql, const std::vector<SqlParam>& params) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  // Copies sql[i..] up to and including the end of the quoted part that opens at i:
  // close doubled stands for itself.
  auto copyQuoted = [&](char close) {
    out += sql[i++];
    while (i < sql.size()) {
      out += sql[i];
      // In [a]]b] the first ] has another behind it, so both are copied and the name runs on to
      // the last ]. An unclosed quote runs to the end of sql.
      if (sql[i++] != close) continue;
      if (i < sql.size() && sql[i] == close) {
        out += sql[i++];
        continue;
      }
      return;
    }
  };
  while (i < sql.size()) {
    const char c = sql[i];
    if (c == '[') {
      copyQuoted(']');
    } else if (c == '\'' || c == '"') {
      copyQuoted(c);
    } else if (c == '-' && sql.compare(i, 2, "--") == 0) {
      size_t end = sql.find('\n', i);
      end = end == std::string::npos ? sql.size() : end;
      out.append(sql, i, end - i);
      i = end;
    } else if (c == '/' && sql.compare(i, 2, "/*") == 0) {
      // Block comments nest.
      int depth = 0;
      do {
        if (sql.compare(i, 2, "/*") == 0) {
          ++depth;
          out += "/*";
          i += 2;
        } else if (sql.compare(i, 2, "*/") == 0) {
          --depth;
          out += "*/";
          i += 2;
        } else {
          out += sql[i++];
        }
      } while (depth > 0 && i < sql.size());
    } else if (c == '?' && next < params.size()) {
      const SqlParam& p = params[next++];
      if (p.isNull) out += "NULL";
      else if (p.IsText()) out += mq::SqlLiteral(UnitsOf(p.bytes), p.IsEightBitText() ? LiteralKind::kEightBit : LiteralKind::kNational);
      else out += HexText(p.bytes);
      ++i;
    } else {
      out += sql[i++];
    }
  }
  return out;
}

std::unique_ptr<OpenedSample> OpenSample(const std::string& path, const std::string* bytes,
                                         const std::function<bool(DatabaseVersion&)>& versionAnswer) {
  auto s = std::make_unique<OpenedSample>();
  // Set before the engine exists, so the answer is ready for a version question during opening.
  s->rep.versionAnswer = versionAnswer;
  std::filesystem::path p(path);
  s->app.m_strFilePath = path;
  s->app.m_strFileName = p.filename().string();
  s->app.m_strFileFolder = p.parent_path().string() + "/";
  if (bytes) {
    MemoryFiles files;
    files.Put(path, *bytes);
    s->engine = std::make_unique<DatabaseFiles>(s->app, s->rep, files.Opener());
  } else {
    s->engine = std::make_unique<DatabaseFiles>(s->app, s->rep);
  }
  // An empty pause, installed before the first read, keeps retries from slowing the tests.
  s->engine->store().SetRetryPause([] {});
  // The catalog is read only if the primary file opened. The sample is returned either way, so
  // callers must check ok.
  s->ok = s->engine->ReopenPrimaryFile() && ReadSystemCatalogInto(*s->engine);
  return s;
}

std::unique_ptr<TablePageSource> EnginePages(DatabaseFiles& files) { return std::make_unique<EnginePageSource>(files); }

RowsRead ReadRows(DatabaseFiles& files, const StructTable& table, RowReadMode mode, RowSink* sink) {
  EnginePageSource pages(files);
  return ReadTableRows(pages, table, mode, sink);
}

RowsRead SaveRows(DatabaseFiles& files, SaveTarget& target, const StructTable& table) {
  if (!target.connection) return {};
  EnginePageSource pages(files);
  RowWriter writer(OpenedDatabase(files), target, table);
  return mq::SaveRows(pages, table, writer);
}

std::vector<ScriptInsert> DecodeTableInserts(DatabaseFiles& files, StructTable& table) {
  auto conn = std::make_unique<CapturingConnection>();
  // Keeps access to the statements after ownership moves to target, which outlives the last use of
  // c.
  CapturingConnection* c = conn.get();
  SaveTarget target(files.reporter(), "Recovered_test");
  target.connection = std::move(conn);
  SaveRows(files, target, table);
  std::string all;
  // The newline keeps a trailing "--" comment from swallowing the next statement.
  for (const auto& s : c->statements) all += s + "\n";
  return ParseInserts(all);
}

}  // namespace mq::fixture
