/*
 * Scans a database file held in memory, saves the tables the scan lists, and records the
 * statements the save would send to a server. SaveFileInMemory runs the recover task twice over
 * one session: the scan fills the catalog, and the save takes its table ids from there, so the
 * scan has to come first. The target connection is a RowCapture, which sorts statements by their
 * opening words into column definitions, row digests with value counts, and other definitions. It
 * writes them straight into the FileSave that is returned. The sorting is plain text matching, so
 * it depends on how the save spells its statements.
 */
#include "tests/support/sweep_save.h"

#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string_view>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "platform/connection.h"
#include "tasks/recover_tasks.h"
#include "tasks/save_writers.h"
#include "tests/fixture/row_pages.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/recording_reporter.h"

namespace mq::fixture {
namespace {

// A digest of bytes, continued from h.
uint64_t Digest(uint64_t h, const void* data, size_t n) {
  // std::hash promises equal results only within one run of a program, so digests can be compared
  // between saves of the same process but not stored for later.
  const uint64_t part = std::hash<std::string_view>()(std::string_view(static_cast<const char*>(data), n));
  // The multiplication between pieces makes their order count, and adding n brings the length in
  // as well.
  return (h ^ part) * 1099511628211ull + n;
}

// The end of the bracketed part at at ("]]" inside it is a bracket).
size_t BracketEnd(const std::string& statement, size_t at) {
  // For "[a]]b]" from 0, the pair at 2 and 3 is stepped over, the bracket at 5 ends the part, and
  // the result is 6.
  for (++at; at < statement.size(); ++at) {
    if (statement[at] != ']') continue;
    if (at + 1 < statement.size() && statement[at + 1] == ']') {
      ++at;
      continue;
    }
    break;
  }
  return at + 1;
}

// A save target's connection that keeps each INSERT's row under its table's name.
class RowCapture : public Connection {
 public:
  // Both pointers are borrowed: save must outlive the connection, and known may be null, in which
  // case no row texts are kept.
  RowCapture(FileSave* save, const RowCounts* known, bool refuseAlterOfKeyColumns) : save_(save), known_(known) {
    server_.refuseAlterOfKeyColumns = refuseAlterOfKeyColumns;
  }
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  Status Execute(const std::string& sql) override {
    // Kept before it is answered, so a refused statement still counts among what the save sent.
    Keep(sql, {});
    return Answer(sql);
  }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override {
    Keep(sql, params);
    return Answer(sql);
  }

 private:
  // "create table [s].[t]([a] int NULL,...,CONSTRAINT ...)": the items in the outer
  // parentheses that start with a bracketed name are the columns.
  void KeepColumns(const std::string& statement, size_t at) {
    const size_t nameEnd = NameEnd(statement, at);
    auto& columns = save_->columns[statement.substr(at, nameEnd - at)];
    size_t i = statement.find('(', nameEnd);
    if (i == std::string::npos) return;
    int depth = 0;
    size_t item = i + 1;
    // depth counts the parentheses open inside the current item. In "[a] numeric(10,2) NULL," the
    // comma after 10 is met at depth 1 and passed over, and the one after NULL at depth 0 ends the
    // item. The outer closing parenthesis also arrives at depth 0 and ends the last item.
    for (++i; i < statement.size(); ++i) {
      const char c = statement[i];
      if (c == '[') {
        // Lands on the closing bracket, so commas and parentheses inside a name are never looked
        // at.
        i = BracketEnd(statement, i) - 1;
      } else if (c == '\'') {
        // A doubled quote needs no case of its own here: it ends one literal and starts the next
        // at once.
        i = statement.find('\'', i + 1);
        if (i == std::string::npos) break;
      } else if (c == '(') {
        ++depth;
      } else if ((c == ')' && depth-- == 0) || (c == ',' && depth == 0)) {
        // item is the character right after the comma or parenthesis, so a column is recognised
        // only when no blank precedes its name.
        if (statement[item] == '[') {
          const size_t end = BracketEnd(statement, item);
          size_t from = end, to = i;
          while (from < to && statement[from] == ' ') ++from;
          while (to > from && statement[to - 1] == ' ') --to;
          columns.push_back({statement.substr(item, end - item), statement.substr(from, to - from)});
        } else if (i > item) {  // a constraint of the table
          save_->definitions.push_back(statement.substr(at, nameEnd - at) + " " + statement.substr(item, i - item));
        }
        if (c == ')') break;
        item = i + 1;
      }
    }
  }

  // "([a],[b]) values (1,NULL,?)" from at: each column's values and NULLs, a "?" taking
  // the next parameter (NULL when it is one).
  static void CountValues(const std::string& statement, size_t at, const std::vector<SqlParam>& params,
                          std::map<std::string, FileSave::ColumnValues>& columns) {
    std::vector<std::string> names;
    at = statement.find('(', at);
    if (at == std::string::npos) return;
    for (++at; at < statement.size() && statement[at] == '[';) {
      const size_t end = BracketEnd(statement, at);
      names.push_back(statement.substr(at, end - at));
      at = end;
      if (at < statement.size() && statement[at] == ',') ++at;
    }
    static const std::string values = ") values (";
    // at stands on the parenthesis that closes the column list. An INSERT of another shape adds no
    // value counts, though Keep has already counted its row.
    if (statement.compare(at, values.size(), values) != 0) return;
    at += values.size();
    size_t column = 0, param = 0, item = at;
    int depth = 0;
    auto take = [&](size_t end) {
      const std::string text = statement.substr(item, end - item);
      // Only the bare word is a NULL; a quoted 'NULL' keeps its quotes in text and counts as a
      // value.
      bool isNull = text == "NULL";
      if (text == "?") isNull = param < params.size() && params[param++].isNull;
      // Values are matched to columns by position, and one beyond the column list is not counted.
      if (column < names.size()) {
        FileSave::ColumnValues& c = columns[names[column]];
        ++c.values;
        if (isNull) ++c.nulls;
      }
      ++column;
      item = end + 1;
    };
    for (size_t i = at; i < statement.size(); ++i) {
      const char c = statement[i];
      if (c == '\'') {
        // The ++i inside the condition steps over the second quote of a doubled pair, so 'a''b' is
        // one literal and a comma within it splits nothing.
        for (++i; i < statement.size(); ++i)
          if (statement[i] == '\'' && !(i + 1 < statement.size() && statement[i + 1] == '\'' && ++i)) break;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && depth-- == 0) {
        take(i);
        break;
      } else if (c == ',' && depth == 0) {
        take(i);
      }
    }
  }

  // "insert into [s].[t] (...) values (...)": the name is the bracketed parts up to the blank.
  void Keep(const std::string& statement, const std::vector<SqlParam>& params) {
    static const std::string head = "insert into ", create = "create table ";
    // These two openings are matched in lower case only; the identity check below folds the case
    // first.
    if (statement.compare(0, create.size(), create) == 0) return KeepColumns(statement, create.size());
    if (statement.compare(0, head.size(), head) != 0) {
      static const std::string identity = "set identity_insert ";
      std::string start = statement.substr(0, identity.size());
      for (char& c : start) c = char(std::tolower(uint8_t(c)));
      if (start != identity) save_->definitions.push_back(statement);
      return;
    }
    const size_t at = NameEnd(statement, head.size());
    // The digest begins after the table's name, so equal rows of two tables share one digest. The
    // lookups in known_ and rowTexts go by digest alone, whatever the table.
    uint64_t h = Digest(1469598103934665603ull, statement.data() + at, statement.size() - at);
    for (const SqlParam& p : params) {
      // Type, NULL flag and length go in ahead of the bytes, which keeps a NULL apart from an
      // empty value and marks where one parameter ends.
      const uint8_t kind[2] = {uint8_t(p.type), uint8_t(p.isNull)};
      const uint64_t n = p.bytes.size();
      h = Digest(Digest(Digest(h, kind, sizeof kind), &n, sizeof n), p.bytes.data(), p.bytes.size());
    }
    const std::string table = statement.substr(head.size(), at - head.size());
    ++save_->rows[table][h];
    CountValues(statement, at, params, save_->values[table]);
    if (!known_ || known_->count(h) || save_->rowTexts.count(h)) return;
    // The statement's start with its values in place, long values cut short.
    std::vector<SqlParam> shortened = params;
    // Cut before inlining, so a large value is not written out in full only to be dropped by the
    // 200-character limit.
    for (SqlParam& p : shortened)
      if (p.bytes.size() > 64) p.bytes.resize(64);
    save_->rowTexts[h] = InlineParameters(statement.substr(at), shortened).substr(0, 200);
  }

  // What a server that refuses as the recorder is told answers; only its refusals kept.
  Status Answer(const std::string& sql) {
    // Without the refusal option the recorder is not consulted and each statement succeeds.
    if (!server_.refuseAlterOfKeyColumns) return Status::Ok();
    Status s = server_.Execute(sql);
    server_.statements.clear();
    if (!s.ok()) save_->refused.push_back(sql);
    return s;
  }
  RecordingConnection server_;
  FileSave* save_;
  const RowCounts* known_;
  bool open_ = true;
};

}  // namespace

// Stops at the first character that does not open another part. In "insert into [s].[t] (" from 12
// that is the blank at 19; with no bracket at the start, at comes back unchanged.
size_t NameEnd(const std::string& statement, size_t at) {
  while (at < statement.size() && statement[at] == '[') {
    at = BracketEnd(statement, at);
    if (at < statement.size() && statement[at] == '.') ++at;
  }
  return at;
}

std::string PlainName(const std::string& bracketed) {
  std::string out;
  for (size_t i = 0; i < bracketed.size(); ++i) {
    const char c = bracketed[i];
    if (c == '[') continue;
    if (c == ']') {
      if (i + 1 < bracketed.size() && bracketed[i + 1] == ']') out += bracketed[++i];
      continue;
    }
    out += c;
  }
  return out;
}

FileSave SaveFileInMemory(const std::string& path, std::string bytes, const std::string& dataFolder,
                          const RowCounts* knownRows, bool refuseAlterOfKeyColumns) {
  const auto t0 = std::chrono::steady_clock::now();
  FileSave out;
  RecordingReporter rep;
  AppState app;
  std::filesystem::path p(path);
  app.m_strFilePath = path;
  app.m_strFileName = app.m_strOpenFileName = p.filename().string();
  // A bare file name gets the folder "./".
  app.m_strFileFolder = (p.has_parent_path() ? p.parent_path().string() : std::string(".")) + "/";
  MemoryFiles memory;
  memory.Put(path, std::move(bytes));
  const FileOpener opener = memory.Opener();
  DatabaseFiles::DetectDatabaseVersion(app, path, opener, [] {});
  DatabaseFiles files(app, rep, opener);
  // A pause that does nothing, so retried reads cost the sweep no waiting time.
  files.store().SetRetryPause([] {});
  tasks::WorkerSession session;
  tasks::EngineHooks hooks = tasks::DefaultEngineHooks(dataFolder);
  rep.serverAnswer = [](tasks::SaveRequest& request) {
    request.login.server = "recorded";
    request.defaultFileLocation = true;
    return true;
  };
  // Replaces only the connecting step of the default hooks. The lambda refers to locals of this
  // function, so hooks must not be used after it returns.
  hooks.connectTarget = [&](DatabaseFiles& opened, SaveTarget& target, const tasks::SaveRequest&) {
    return tasks::ConnectTargetThrough(opened.app(), target, [&](const std::string&, std::unique_ptr<Connection>* made) {
      *made = std::make_unique<RowCapture>(&out, knownRows, refuseAlterOfKeyColumns);
      return Status::Ok();
    });
  };
  // A clock fixed at 0, so the time passed to the tasks does not differ between two saves being
  // compared.
  const auto now = [] { return std::time_t(0); };
  tasks::RunRecoverTask(files, rep, session, hooks, tasks::ScanTask{}, now);
  // When no table was listed, scanned and succeeded stay false, while the log and the time are
  // still filled in.
  if (!files.catalog().m_listTables.empty()) {
    out.scanned = true;
    std::vector<int32_t> tableIds;
    for (const auto& t : files.catalog().m_listTables) tableIds.push_back(t->m_nTableId);
    tasks::RunRecoverTask(files, rep, session, hooks,
                          tasks::SaveTask{std::move(tableIds), "Recovered_" + p.stem().string()}, now);
    out.succeeded = session.m_bSaveSucceeded.load() != 0;
  }
  out.log = rep.LogText();
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return out;
}

}  // namespace mq::fixture
