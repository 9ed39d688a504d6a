#include "tests/support/damage_sweep.h"

#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string_view>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "engine/page/page.h"
#include "platform/connection.h"
#include "tasks/recover_tasks.h"
#include "tasks/save_writers.h"
#include "tests/fixture/row_pages.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/recording_reporter.h"
#include "tests/support/system_row_fields.h"
#include "tests/support/tsql_insert_parser.h"

namespace mq::fixture {
namespace {

constexpr size_t kPage = kPageSize;
// Page types whose pages hold no rows and no catalog: allocation maps of every kind.
constexpr uint8_t kDataType = 1, kIndexType = 2, kTextMixType = 3, kTextTreeType = 4, kIamType = 10;
// The PFS byte of page p (p below 8088) and its allocated bit.
constexpr size_t kPfsBytes = kPage + 100;
constexpr uint8_t kPfsAllocated = 0x40;
constexpr size_t kBootPage = 9;
// The header's flag word (offset 4): the page carries a checksum at offset 60.
constexpr uint16_t kChecksumFlag = 0x200;

uint16_t U16At(const std::string& b, size_t at) {
  return at + 1 < b.size() ? uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8)) : 0;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<std::string> Unhex(const std::string& text) {
  if (text.empty() || text.size() % 2) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 2) {
    int v = 0;
    for (size_t k = i; k < i + 2; ++k) {
      const char c = text[k];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return std::nullopt;
      v = v * 16 + d;
    }
    out += char(v);
  }
  return out;
}

// The allocation unit a page header names: its object id and index id together.
uint64_t OwnerOf(const std::string& b, size_t page) {
  const size_t at = page * kPage;
  const uint64_t object = uint64_t(U16At(b, at + 24)) | (uint64_t(U16At(b, at + 26)) << 16);
  return object | (uint64_t(U16At(b, at + 6)) << 32);
}

// A digest of bytes, continued from h.
uint64_t Digest(uint64_t h, const void* data, size_t n) {
  const uint64_t part = std::hash<std::string_view>()(std::string_view(static_cast<const char*>(data), n));
  return (h ^ part) * 1099511628211ull + n;
}

// The end of the bracketed part at at ("]]" inside it is a bracket).
size_t BracketEnd(const std::string& statement, size_t at) {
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

// The end of the bracketed name parts from at ("[s].[t]").
size_t NameEnd(const std::string& statement, size_t at) {
  while (at < statement.size() && statement[at] == '[') {
    at = BracketEnd(statement, at);
    if (at < statement.size() && statement[at] == '.') ++at;
  }
  return at;
}

// A save target's connection that keeps each INSERT's row under its table's name.
class RowCapture : public Connection {
 public:
  RowCapture(FileSave* save, const RowCounts* known) : save_(save), known_(known) {}
  bool IsOpen() const override { return open_; }
  void Close() override { open_ = false; }
  Status Execute(const std::string& sql) override {
    Keep(sql, {});
    return Status::Ok();
  }
  Status ExecutePrepared(const std::string& sql, const std::vector<SqlParam>& params) override {
    Keep(sql, params);
    return Status::Ok();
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
    for (++i; i < statement.size(); ++i) {
      const char c = statement[i];
      if (c == '[') {
        i = BracketEnd(statement, i) - 1;
      } else if (c == '\'') {
        i = statement.find('\'', i + 1);
        if (i == std::string::npos) break;
      } else if (c == '(') {
        ++depth;
      } else if ((c == ')' && depth-- == 0) || (c == ',' && depth == 0)) {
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
    if (statement.compare(at, values.size(), values) != 0) return;
    at += values.size();
    size_t column = 0, param = 0, item = at;
    int depth = 0;
    auto take = [&](size_t end) {
      const std::string text = statement.substr(item, end - item);
      bool isNull = text == "NULL";
      if (text == "?") isNull = param < params.size() && params[param++].isNull;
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
    if (statement.compare(0, create.size(), create) == 0) return KeepColumns(statement, create.size());
    if (statement.compare(0, head.size(), head) != 0) {
      static const std::string identity = "set identity_insert ";
      std::string start = statement.substr(0, identity.size());
      for (char& c : start) c = char(std::tolower(uint8_t(c)));
      if (start != identity) save_->definitions.push_back(statement);
      return;
    }
    const size_t at = NameEnd(statement, head.size());
    uint64_t h = Digest(1469598103934665603ull, statement.data() + at, statement.size() - at);
    for (const SqlParam& p : params) {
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
    for (SqlParam& p : shortened)
      if (p.bytes.size() > 64) p.bytes.resize(64);
    save_->rowTexts[h] = InlineParameters(statement.substr(at), shortened).substr(0, 200);
  }

  FileSave* save_;
  const RowCounts* known_;
  bool open_ = true;
};

// "dbo.Order Details" of "[dbo].[Order Details]".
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

uint64_t Mix(uint64_t seed, const std::string& name, uint64_t n) {
  uint64_t h = 1469598103934665603ull ^ seed;
  for (unsigned char c : name) h = (h ^ c) * 1099511628211ull;
  return (h ^ (n * 0x9E3779B97F4A7C15ull)) * 1099511628211ull;
}

}  // namespace

// ---- Edits ----------------------------------------------------------------------------

std::string EditsText(const std::vector<DamageEdit>& edits) {
  std::string out;
  for (const DamageEdit& e : edits) {
    if (!out.empty()) out += "; ";
    const std::string at = std::to_string(e.page) + "+" + std::to_string(e.offset);
    switch (e.op) {
      case DamageEdit::Op::kZero:
        out += (e.offset == 0 && e.length == 0) ? "zero " + std::to_string(e.page)
                                                : "zero " + at + ":" + std::to_string(e.length);
        break;
      case DamageEdit::Op::kSet: out += "set " + at + "=" + Hex(e.bytes); break;
      case DamageEdit::Op::kXor: out += "xor " + at + "=" + Hex(e.bytes); break;
      case DamageEdit::Op::kSwap:
      case DamageEdit::Op::kCopy:
        out += (e.op == DamageEdit::Op::kSwap ? "swap " : "copy ") + std::to_string(e.page) + "," +
               std::to_string(e.other);
        break;
      case DamageEdit::Op::kCut: out += e.offset ? "cut " + at : "cut " + std::to_string(e.page); break;
    }
  }
  return out;
}

std::optional<std::vector<DamageEdit>> ParseEdits(const std::string& text) {
  std::vector<DamageEdit> out;
  std::stringstream all(text);
  std::string item;
  while (std::getline(all, item, ';')) {
    std::stringstream in(item);
    std::string op, arg;
    if (!(in >> op >> arg)) return std::nullopt;
    DamageEdit e;
    size_t used = 0;
    try {
      e.page = std::stoul(arg, &used);
      std::string rest = arg.substr(used);
      if (op == "swap" || op == "copy") {
        if (rest.empty() || rest[0] != ',') return std::nullopt;
        e.op = op == "swap" ? DamageEdit::Op::kSwap : DamageEdit::Op::kCopy;
        e.other = std::stoul(rest.substr(1));
      } else {
        if (!rest.empty()) {
          if (rest[0] != '+') return std::nullopt;
          e.offset = std::stoul(rest.substr(1), &used);
          rest = rest.substr(1 + used);
        }
        if (op == "zero") {
          e.op = DamageEdit::Op::kZero;
          if (!rest.empty()) {
            if (rest[0] != ':') return std::nullopt;
            e.length = std::stoul(rest.substr(1));
          }
        } else if (op == "cut") {
          e.op = DamageEdit::Op::kCut;
          if (!rest.empty()) return std::nullopt;
        } else if (op == "set" || op == "xor") {
          e.op = op == "set" ? DamageEdit::Op::kSet : DamageEdit::Op::kXor;
          if (rest.empty() || rest[0] != '=') return std::nullopt;
          auto bytes = Unhex(rest.substr(1));
          if (!bytes) return std::nullopt;
          e.bytes = *bytes;
        } else {
          return std::nullopt;
        }
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
    out.push_back(e);
  }
  if (out.empty()) return std::nullopt;
  return out;
}

std::string EditProblem(const DamageEdit& e, size_t fileBytes) {
  const size_t pages = fileBytes / kPage;
  const std::string size =
      "the file's end (" + std::to_string(pages) + " page(s) of " + std::to_string(kPage) + " bytes)";
  if (e.op == DamageEdit::Op::kSwap) {
    const size_t last = std::max(e.page, e.other);
    return (last + 1) * kPage <= fileBytes ? "" : "page " + std::to_string(last) + " is past " + size;
  }
  if (e.offset >= kPage)
    return "offset " + std::to_string(e.offset) + " is past the page's " + std::to_string(kPage) + " bytes";
  const size_t at = e.page * kPage + e.offset;
  if (e.op == DamageEdit::Op::kCut) return at < fileBytes ? "" : "it cuts at or past " + size;
  const size_t n =
      e.op == DamageEdit::Op::kZero ? ((e.offset == 0 && e.length == 0) ? kPage : e.length) : e.bytes.size();
  if (e.offset + n > kPage)
    return "its " + std::to_string(n) + " byte(s) at offset " + std::to_string(e.offset) + " cross into page " +
           std::to_string(e.page + 1);
  if (at + n > fileBytes) return "page " + std::to_string(e.page) + " is past " + size;
  return "";
}

std::string ApplyEdits(const std::string& clean, const std::vector<DamageEdit>& edits) {
  std::string b = clean;
  for (const DamageEdit& e : edits) {
    const size_t at = e.page * kPage + e.offset;
    switch (e.op) {
      case DamageEdit::Op::kZero: {
        const size_t n = (e.offset == 0 && e.length == 0) ? kPage : e.length;
        for (size_t i = at; i < at + n && i < b.size(); ++i) b[i] = '\0';
        break;
      }
      case DamageEdit::Op::kSet:
      case DamageEdit::Op::kXor:
        for (size_t i = 0; i < e.bytes.size() && at + i < b.size(); ++i)
          b[at + i] = e.op == DamageEdit::Op::kSet ? e.bytes[i] : char(b[at + i] ^ e.bytes[i]);
        break;
      case DamageEdit::Op::kSwap:
        if ((std::max(e.page, e.other) + 1) * kPage <= b.size())
          std::swap_ranges(b.begin() + long(e.page * kPage), b.begin() + long((e.page + 1) * kPage),
                           b.begin() + long(e.other * kPage));
        break;
      case DamageEdit::Op::kCopy:
        if ((std::max(e.page, e.other) + 1) * kPage <= b.size())
          std::copy_n(clean.begin() + long(e.page * kPage), kPage, b.begin() + long(e.other * kPage));
        break;
      case DamageEdit::Op::kCut:
        if (at < b.size()) b.resize(at);
        break;
    }
  }
  return b;
}

std::string DamageText(const Damage& damage) {
  std::string out = damage.kind;
  if (!damage.row.empty()) out += " [" + damage.row + " " + damage.field + "]";
  if (damage.copy >= 0) out += " (seed " + std::to_string(damage.seed) + " #" + std::to_string(damage.copy) + ")";
  return out + ": " + EditsText(damage.edits);
}

const std::vector<std::string>& DamageKinds() {
  static const std::vector<std::string> kinds = {"zero-page", "owner-byte", "type-byte", "type-2",
                                                 "slots-0",   "slots-large", "cut",      "map-free",
                                                 "map-owner", "catalog-page"};
  static const std::vector<std::string> all = [] {
    std::vector<std::string> out = kinds;
    for (const std::string& k : SystemRowFieldKinds()) out.push_back(k);
    out.push_back("random");
    return out;
  }();
  return all;
}

const std::vector<std::string>& NamedOnlyDamageKinds() {
  static const std::vector<std::string> kinds = {"stale-image", "pfs-bit"};
  return kinds;
}

bool IsDamageKind(const std::string& kind) {
  for (const auto* list : {&DamageKinds(), &NamedOnlyDamageKinds()})
    if (std::find(list->begin(), list->end(), kind) != list->end()) return true;
  return false;
}

// ---- One save in memory -----------------------------------------------------------------

FileSave SaveFileInMemory(const std::string& path, std::string bytes, const std::string& dataFolder,
                          const RowCounts* knownRows) {
  const auto t0 = std::chrono::steady_clock::now();
  FileSave out;
  RecordingReporter rep;
  AppState app;
  std::filesystem::path p(path);
  app.m_strFilePath = path;
  app.m_strFileName = app.m_strOpenFileName = p.filename().string();
  app.m_strFileFolder = (p.has_parent_path() ? p.parent_path().string() : std::string(".")) + "/";
  MemoryFiles memory;
  memory.Put(path, std::move(bytes));
  const FileOpener opener = memory.Opener();
  DatabaseFiles::DetectDatabaseVersion(app, path, opener, [] {});
  DatabaseFiles engine(app, rep, opener);
  engine.SetRetryPause([] {});
  tasks::WorkerSession session;
  tasks::EngineHooks hooks = tasks::DefaultEngineHooks(dataFolder);
  rep.serverAnswer = [](tasks::SaveRequest& request) {
    request.login.server = "recorded";
    request.defaultFileLocation = true;
    return true;
  };
  hooks.connectTarget = [&](DatabaseFiles& files, SaveTarget& target, const tasks::SaveRequest&) {
    return tasks::ConnectTargetThrough(files.app(), target, [&](const std::string&, std::unique_ptr<Connection>* made) {
      *made = std::make_unique<RowCapture>(&out, knownRows);
      return Status::Ok();
    });
  };
  const auto now = [] { return std::time_t(0); };
  tasks::RunRecoverTask(engine, rep, session, hooks, tasks::ScanTask{}, now);
  if (!engine.catalog().m_listTables.empty()) {
    out.scanned = true;
    std::vector<int32_t> tableIds;
    for (const auto& t : engine.catalog().m_listTables) tableIds.push_back(t->m_nTableId);
    tasks::RunRecoverTask(engine, rep, session, hooks,
                          tasks::SaveTask{std::move(tableIds), "Recovered_" + p.stem().string()}, now);
    out.succeeded = session.m_bSaveSucceeded.load() != 0;
  }
  out.log = rep.LogText();
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return out;
}

// ---- The undamaged file -------------------------------------------------------------------

struct SweepSample::Impl {
  struct Table {
    std::string plain;  // as the damage lines name it
    std::string id;     // its object id, as a lost table's line names it
    bool largeValues = false;
    // The pages of its object row, its rowset rows and its index rows: what names it.
    std::vector<size_t> namingPages;
  };
  std::string path, name, bytes, dataFolder;
  FileSave save;
  bool catalog2005 = false;
  // The rowset-column rows (2008 and later) keep each stored column's type and whether it
  // is NOT NULL: a second witness of the column rows, on these pages.
  bool rowsetColumnsTell = false;
  std::set<size_t> rowsetColumnPages;
  std::vector<SweptTable> swept;  // the user tables, for the field kinds
  bool ok = false;
  size_t pages = 0;
  std::vector<uint8_t> type;
  std::vector<bool> allocated;
  std::map<uint64_t, size_t> tableOfUnit;       // allocation unit of a user table → tables[]
  std::vector<Table> tables;
  std::map<std::string, size_t> tableOfInsert;  // the INSERTs' name → tables[]
  RowCounts allRows;                            // every table's rows together

  // The pages that hold a row naming each object id by its system table: the object,
  // rowset and index rows (7.0/2000: the object and index rows), ghosts and rows on pages
  // the PFS marks free among them. The id is a record's int at a fixed offset.
  std::map<int32_t, std::vector<size_t>> NamingPages(bool catalog2005) const {
    // system table's object id → offset of the owner's id in its records
    const std::map<uint32_t, size_t> idAt =
        catalog2005 ? std::map<uint32_t, size_t>{{34, 4}, {5, 13}, {54, 4}} : std::map<uint32_t, size_t>{{1, 4}, {2, 4}};
    std::map<int32_t, std::vector<size_t>> out;
    for (size_t p = 0; p < pages; ++p) {
      const size_t base = p * kPage;
      const uint32_t object = uint32_t(U16At(bytes, base + 24)) | (uint32_t(U16At(bytes, base + 26)) << 16);
      auto at = idAt.find(object);
      // System units name an index id below 256; user units of 2005 and later files may
      // share the object-id half with index id 256 and up.
      if (type[p] != kDataType || U16At(bytes, base + 6) >= 256 || at == idAt.end()) continue;
      for (const auto& [span, slot] : Records(p)) {
        const size_t id = span.first + at->second;
        if (id + 4 > base + kPage) continue;
        const int32_t owner = int32_t(uint32_t(U16At(bytes, id)) | (uint32_t(U16At(bytes, id + 2)) << 16));
        std::vector<size_t>& list = out[owner];
        if (list.empty() || list.back() != p) list.push_back(p);
      }
    }
    return out;
  }
  // The table whose unit owns page p, if any.
  std::optional<size_t> TableOf(size_t p) const {
    auto it = tableOfUnit.find(OwnerOf(bytes, p));
    if (it == tableOfUnit.end()) return std::nullopt;
    return it->second;
  }
  // A page whose damage may change what the catalog says of a table: an allocated page of
  // no user table's unit that is neither an allocation map nor empty, and the file
  // header and boot pages.
  bool CatalogPage(size_t p) const {
    if (p == 0 || p == kBootPage) return true;
    if (p >= pages || !allocated[p] || TableOf(p)) return false;
    return type[p] == kDataType || type[p] == kIndexType || type[p] == kTextMixType || type[p] == kTextTreeType;
  }
  // The byte ranges of each record of data page p (its slot entry included), each
  // record's bytes running to the next record or the page's free space.
  std::vector<std::pair<std::pair<size_t, size_t>, size_t>> Records(size_t p) const {
    const size_t base = p * kPage;
    const size_t slots = U16At(bytes, base + 22);
    const size_t freeData = U16At(bytes, base + 30);
    std::vector<std::pair<size_t, size_t>> offsets;  // offset, slot
    for (size_t k = 0; k < slots && 2 * (k + 1) < kPage - kPageHeaderSize; ++k) {
      const size_t o = U16At(bytes, base + kPage - 2 * (k + 1));
      if (o >= kPageHeaderSize && o < kPage) offsets.push_back({o, k});
    }
    std::sort(offsets.begin(), offsets.end());
    std::vector<std::pair<std::pair<size_t, size_t>, size_t>> out;  // [start, end), slot entry
    for (size_t i = 0; i < offsets.size(); ++i) {
      size_t end = i + 1 < offsets.size() ? offsets[i + 1].first
                                          : (freeData > offsets[i].first ? freeData : kPage - 2 * slots);
      out.push_back({{base + offsets[i].first, base + std::max(end, offsets[i].first + 1)},
                     base + kPage - 2 * (offsets[i].second + 1)});
    }
    return out;
  }
};

SweepSample::SweepSample(const std::string& path, const std::string& dataFolder) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  s.path = path;
  s.dataFolder = dataFolder;
  s.name = std::filesystem::path(path).filename().string();
  s.bytes = ReadWholeFile(path);
  if (s.bytes.empty() || s.bytes.size() % kPage) return;
  s.pages = s.bytes.size() / kPage;
  s.save = SaveFileInMemory(path, s.bytes, dataFolder);
  auto opened = OpenSample(path, &s.bytes);
  if (!s.save.scanned || !opened->ok) return;
  for (size_t p = 0; p < s.pages; ++p) {
    s.type.push_back(uint8_t(s.bytes[p * kPage + 1]));
    s.allocated.push_back(p >= 8088 || (uint8_t(s.bytes[kPfsBytes + p]) & kPfsAllocated) != 0);
  }
  s.catalog2005 = opened->engine->app().m_version.catalogKind != CATALOG_2000;
  s.rowsetColumnsTell = s.catalog2005 && opened->engine->app().m_version.sql2008Plus;
  constexpr uint32_t kRowsetColumns2008 = 3;
  for (size_t p = 0; p < s.pages && s.rowsetColumnsTell; ++p)
    if (s.type[p] == kDataType && U16At(s.bytes, p * kPage + 6) < 256 &&
        (uint32_t(U16At(s.bytes, p * kPage + 24)) | (uint32_t(U16At(s.bytes, p * kPage + 26)) << 16)) ==
            kRowsetColumns2008)
      s.rowsetColumnPages.insert(p);
  const auto naming = s.NamingPages(s.catalog2005);
  for (const auto& t : opened->engine->catalog().m_listTables) {
    Impl::Table table{t->m_strTableName, std::to_string(t->m_nTableId), false, {}};
    s.swept.push_back({t->m_nTableId, t->m_strTableName});
    if (auto it = naming.find(t->m_nTableId); it != naming.end()) table.namingPages = it->second;
    for (const auto& c : t->m_listColumns)
      if (c.m_nSystemTypeId == 34 || c.m_nSystemTypeId == 35 || c.m_nSystemTypeId == 99 ||
          c.m_nSystemTypeId == 241 || c.m_nMaxLengthRaw == 0xFFFF)
        table.largeValues = true;
    for (const auto& iam : t->m_arrIamPages)
      if (size_t(iam.PageId()) < s.pages) s.tableOfUnit[OwnerOf(s.bytes, size_t(iam.PageId()))] = s.tables.size();
    s.tables.push_back(table);
  }
  std::set<std::string> saved;
  for (const auto& [insertName, rows] : s.save.rows) {
    saved.insert(insertName);
    for (const auto& [row, n] : rows) s.allRows[row] += n;
  }
  for (const auto& [createName, columns] : s.save.columns) saved.insert(createName);
  for (const std::string& insertName : saved) {
    const std::string plain = PlainName(insertName);
    for (size_t i = 0; i < s.tables.size(); ++i) {
      const std::string& t = s.tables[i].plain;
      if (plain == t || (plain.size() > t.size() && plain.compare(plain.size() - t.size() - 1, std::string::npos,
                                                                  "." + t) == 0))
        s.tableOfInsert[insertName] = i;
    }
  }
  s.ok = true;
}

SweepSample::~SweepSample() = default;
bool SweepSample::ok() const { return impl_->ok; }
const std::string& SweepSample::path() const { return impl_->path; }
const std::string& SweepSample::name() const { return impl_->name; }
const std::string& SweepSample::bytes() const { return impl_->bytes; }
const FileSave& SweepSample::save() const { return impl_->save; }
bool SweepSample::carriesChecksums() const {
  size_t allocated = 0, flagged = 0;
  for (size_t p = 0; p < impl_->pages; ++p) {
    if (!impl_->allocated[p]) continue;
    ++allocated;
    if (U16At(impl_->bytes, p * kPage + 4) & kChecksumFlag) ++flagged;
  }
  return 2 * flagged > allocated;
}

std::vector<Damage> SweepSample::Copies(const std::vector<std::string>& kinds, uint64_t seed, int randomCopies) const {
  const Impl& s = *impl_;
  std::vector<Damage> out;
  auto wants = [&](const std::string& kind) { return std::find(kinds.begin(), kinds.end(), kind) != kinds.end(); };
  auto add = [&](const std::string& kind, std::vector<DamageEdit> edits) { out.push_back({kind, std::move(edits), 0, -1}); };
  auto set = [](size_t page, size_t offset, std::string b) {
    DamageEdit e;
    e.op = DamageEdit::Op::kSet;
    e.page = page;
    e.offset = offset;
    e.bytes = std::move(b);
    return e;
  };
  auto zeroPage = [](size_t page) {
    DamageEdit e;
    e.page = page;
    return e;
  };
  for (size_t p = 0; p < s.pages && wants("zero-page"); ++p) add("zero-page", {zeroPage(p)});
  for (size_t p = 0; p < s.pages && wants("owner-byte"); ++p)
    add("owner-byte", {set(p, 24, std::string(1, char(uint8_t(s.bytes[p * kPage + 24]) + 1)))});
  for (size_t p = 0; p < s.pages && wants("type-byte"); ++p)
    add("type-byte", {set(p, 1, std::string(1, char(s.type[p] == kTextMixType ? kDataType : kTextMixType)))});
  for (const char* kind : {"type-2", "slots-0", "slots-large"}) {
    if (!wants(kind)) continue;
    for (size_t p = 0; p < s.pages; ++p) {
      if (s.type[p] != kDataType || !s.allocated[p]) continue;
      if (std::string(kind) == "type-2") add(kind, {set(p, 1, std::string(1, char(kIndexType)))});
      else if (std::string(kind) == "slots-0") add(kind, {set(p, 22, std::string(2, '\0'))});
      else add(kind, {set(p, 22, std::string{char(0xA0), char(0x0F)})});  // 4000 slots
    }
  }
  for (size_t p = 1; p < s.pages && wants("cut"); ++p) {
    DamageEdit e;
    e.op = DamageEdit::Op::kCut;
    e.page = p;
    add("cut", {e});
  }
  if (wants("map-free")) {
    for (size_t iam = 0; iam < s.pages; ++iam) {
      if (s.type[iam] != kIamType || !s.TableOf(iam)) continue;
      std::vector<size_t> data;
      for (size_t p = 0; p < s.pages && p < 8088; ++p)
        if (s.type[p] == kDataType && s.allocated[p] && OwnerOf(s.bytes, p) == OwnerOf(s.bytes, iam)) data.push_back(p);
      std::set<size_t> picked;
      if (!data.empty()) picked = {data.front(), data[data.size() / 2], data.back()};
      for (size_t p : picked)
        add("map-free", {zeroPage(iam), set(1, 100 + p, std::string(1, char(uint8_t(s.bytes[kPfsBytes + p]) &
                                                                             ~kPfsAllocated)))});
    }
  }
  if (wants("map-owner")) {
    // Data pages of other units (the catalog's among them) taking the table's object id.
    std::vector<size_t> others;
    for (size_t p = 0; p < s.pages && p < 8088; ++p)
      if (s.type[p] == kDataType && s.allocated[p]) others.push_back(p);
    for (size_t iam = 0; iam < s.pages; ++iam) {
      if (s.type[iam] != kIamType || !s.TableOf(iam)) continue;
      std::vector<size_t> picked;
      for (size_t p : others)
        if (OwnerOf(s.bytes, p) != OwnerOf(s.bytes, iam)) picked.push_back(p);
      const size_t step = std::max<size_t>(1, picked.size() / 6);
      for (size_t k = 0; k < picked.size(); k += step)
        add("map-owner", {zeroPage(iam), set(picked[k], 24, s.bytes.substr(iam * kPage + 24, 4))});
    }
  }
  // Each data or text page of the system tables: an allocated page of no user table's
  // unit past the boot page, which holds rows or large values.
  for (size_t p = kBootPage + 1; p < s.pages && wants("catalog-page"); ++p)
    if (s.CatalogPage(p) && s.type[p] != kIndexType) add("catalog-page", {zeroPage(p)});
  // Each live page of the system tables copied onto the next page the PFS marks free (the
  // first such page after the last), and each one's allocated bit in the PFS flipped.
  std::vector<size_t> freePages;
  for (size_t p = kBootPage + 1; p < s.pages && p < 8088; ++p)
    if (!s.allocated[p]) freePages.push_back(p);
  for (size_t p = kBootPage + 1; p < s.pages && p < 8088; ++p) {
    // A system table's page: its owner a system object (id below 100) and no user unit
    // (index id 256 and up).
    const uint64_t owner = OwnerOf(s.bytes, p);
    if (!s.CatalogPage(p) || uint32_t(owner) >= 100 || (owner >> 32) >= 256) continue;
    if (wants("stale-image") && !freePages.empty()) {
      const auto next = std::upper_bound(freePages.begin(), freePages.end(), p);
      DamageEdit e;
      e.op = DamageEdit::Op::kCopy;
      e.page = p;
      e.other = next == freePages.end() ? freePages.front() : *next;
      add("stale-image", {e});
    }
    if (wants("pfs-bit")) {
      DamageEdit e;
      e.op = DamageEdit::Op::kXor;
      e.page = 1;
      e.offset = 100 + p;
      e.bytes = std::string(1, char(kPfsAllocated));
      add("pfs-bit", {e});
    }
  }
  // Each field of the system rows a table's read depends on: zeroed (when it is not
  // zero), set to all ones (when it is not), and with its lowest bit flipped (its second
  // when that is the same change).
  const std::vector<std::string>& fieldKinds = SystemRowFieldKinds();
  if (std::any_of(fieldKinds.begin(), fieldKinds.end(), wants)) {
    for (const SystemRowField& f : SystemRowFields(s.bytes, s.catalog2005, s.swept)) {
      if (!wants(f.kind)) continue;
      const std::string now = s.bytes.substr(f.page * kPage + f.offset, f.size);
      const bool zero = now == std::string(f.size, '\0');
      if (!zero) {
        DamageEdit e;
        e.page = f.page;
        e.offset = f.offset;
        e.length = f.size;
        out.push_back({f.kind, {e}, 0, -1, f.row, f.field + ", zeroed"});
      }
      const std::string ones(f.size, '\xFF');
      if (now != ones) {
        DamageEdit e;
        e.op = DamageEdit::Op::kSet;
        e.page = f.page;
        e.offset = f.offset;
        e.bytes = ones;
        out.push_back({f.kind, {e}, 0, -1, f.row, f.field + ", all ones"});
      }
      DamageEdit e;
      e.op = DamageEdit::Op::kXor;
      e.page = f.page;
      e.offset = f.offset;
      e.bytes = std::string(1, char(now == std::string(1, '\1') + std::string(f.size - 1, '\0') ? 2 : 1));
      out.push_back({f.kind, {e}, 0, -1, f.row, f.field + ", flipped"});
    }
  }
  if (wants("random")) {
    std::vector<size_t> allocatedPages;
    for (size_t p = 0; p < s.pages; ++p)
      if (s.allocated[p]) allocatedPages.push_back(p);
    for (int n = 0; n < randomCopies; ++n) {
      std::mt19937_64 rng(Mix(seed, s.name, uint64_t(n)));
      auto page = [&]() {
        return (rng() % 5 != 0 && !allocatedPages.empty()) ? allocatedPages[rng() % allocatedPages.size()]
                                                          : size_t(rng() % s.pages);
      };
      std::vector<DamageEdit> edits;
      switch (rng() % 4) {
        case 0: {  // bit flips in one to three pages
          const int pagesHit = 1 + int(rng() % 3);
          for (int i = 0; i < pagesHit; ++i) {
            const size_t p = page();
            const int flips = 1 + int(rng() % 40);
            for (int f = 0; f < flips; ++f) {
              DamageEdit e;
              e.op = DamageEdit::Op::kXor;
              e.page = p;
              e.offset = rng() % kPage;
              e.bytes = std::string(1, char(1 << (rng() % 8)));
              edits.push_back(e);
            }
          }
          break;
        }
        case 1: {  // a zeroed run in one or two pages
          const int pagesHit = 1 + int(rng() % 2);
          for (int i = 0; i < pagesHit; ++i) {
            DamageEdit e;
            e.page = page();
            e.offset = rng() % kPage;
            e.length = std::min<size_t>(1 + rng() % 512, kPage - e.offset);
            if (e.offset == 0 && e.length == 0) e.length = 1;
            edits.push_back(e);
          }
          break;
        }
        case 2: {  // one or two pages zeroed
          const int pagesHit = 1 + int(rng() % 2);
          for (int i = 0; i < pagesHit; ++i) edits.push_back(zeroPage(page()));
          break;
        }
        default: {  // two pages swapped
          DamageEdit e;
          e.op = DamageEdit::Op::kSwap;
          e.page = page();
          e.other = page();
          if (e.other == e.page) e.other = (e.page + 1) % s.pages;
          edits.push_back(e);
          break;
        }
      }
      out.push_back({"random", std::move(edits), seed, n});
    }
  }
  return out;
}

// ---- The rule -----------------------------------------------------------------------------

namespace {

// The names a definition's statement gives in its first line: bracketed and quoted names,
// and the word after "create KIND", but no schema (a name followed by a dot).
std::vector<std::string> DefinitionNames(const std::string& statement) {
  std::vector<std::string> out;
  size_t lineStart = statement.find_first_not_of(" \r\n");
  if (lineStart == std::string::npos) return out;
  const std::string line = statement.substr(lineStart, statement.find('\n', lineStart) - lineStart);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '[' && line[i] != '"') continue;
    const char close = line[i] == '[' ? ']' : '"';
    std::string name;
    size_t k = i + 1;
    for (; k < line.size(); ++k) {
      if (line[k] == close) {
        if (k + 1 < line.size() && line[k + 1] == close) {
          name += line[++k];
          continue;
        }
        break;
      }
      name += line[k];
    }
    if (!(k + 1 < line.size() && line[k + 1] == '.') && !name.empty()) out.push_back(name);
    i = k;
  }
  std::stringstream words(line);
  std::string first, kind, name;
  words >> first >> kind >> name;
  for (char& c : first) c = char(std::tolower(uint8_t(c)));
  if (first == "create" && !name.empty() && name[0] != '[' && name[0] != '"') {
    if (const size_t dot = name.rfind('.'); dot != std::string::npos) name = name.substr(dot + 1);
    out.push_back(name);
  }
  return out;
}

// The table a definition is made on, as its CREATE TABLE names it: a CREATE TABLE's
// constraint starts with it, ALTER TABLE names it first, an index after its own name and
// "on"; empty for any other statement.
std::string DefinitionTable(const std::string& statement) {
  size_t at = statement.find_first_not_of(" \r\n");
  if (at == std::string::npos) return {};
  auto word = [&](size_t from, const char* w) {
    const size_t n = std::strlen(w);
    if (from + n > statement.size()) return false;
    for (size_t i = 0; i < n; ++i)
      if (std::tolower(uint8_t(statement[from + i])) != w[i]) return false;
    return true;
  };
  auto skipBlanks = [&](size_t from) { return std::min(statement.find_first_not_of(' ', from), statement.size()); };
  if (word(at, "alter table ")) {
    at = skipBlanks(at + 12);
  } else if (word(at, "create ")) {
    const size_t index = statement.find(" index ", at);
    if (index == std::string::npos || index > statement.find('(', at)) return {};
    at = skipBlanks(NameEnd(statement, skipBlanks(index + 7)));
    if (!word(at, "on ")) return {};
    at = skipBlanks(at + 3);
  } else if (statement[at] != '[') {
    return {};
  }
  return statement.substr(at, NameEnd(statement, at) - at);
}

// Whether text holds name as a whole word (not inside a longer name).
bool HoldsWord(const std::string& text, const std::string& name) {
  auto inName = [](char c) { return std::isalnum(uint8_t(c)) || c == '_' || c == '#' || c == '@'; };
  for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    const size_t end = at + name.size();
    if ((at == 0 || !inName(text[at - 1])) && (end == text.size() || !inName(text[end]))) return true;
  }
  return false;
}

// The type a column's definition starts with ("nvarchar" of "nvarchar(15) NULL"), and
// whether it ends NOT NULL.
std::string TypeWord(const std::string& definition) {
  return definition.substr(0, definition.find_first_of(" (,"));
}
bool EndsNotNull(const std::string& definition) {
  static const std::string notNull = "NOT NULL";
  return definition.size() >= notNull.size() && definition.compare(definition.size() - notNull.size(), notNull.size(), notNull) == 0;
}

// lostTables: the tables the damaged save does not create and names; their keys, indexes
// and constraints are lost with them, named by the table's line.
void JudgeDefinitions(const SweepSample::Impl& s, const FileSave& save, const std::set<size_t>& reached,
                      const std::set<std::string>& lostTables, CopyVerdict& v,
                      const std::function<void(const std::string&)>& alteredUnnamed) {
  std::multiset<std::string> lost(s.save.definitions.begin(), s.save.definitions.end());
  std::vector<std::string> extra;
  for (const std::string& d : save.definitions) {
    if (auto it = lost.find(d); it != lost.end()) lost.erase(it);
    else extra.push_back(d);
  }
  if (lost.empty() && extra.empty()) return;
  // The lines the undamaged save does not log: what the damage made the save say.
  const std::set<std::string> cleanLines(s.save.log.begin(), s.save.log.end());
  std::vector<std::string> newLines;
  for (const std::string& line : save.log)
    if (!cleanLines.count(line)) newLines.push_back(line);
  bool pageNamed = false;
  for (size_t p : reached)
    for (const std::string& line : newLines)
      if (HoldsWord(line, "1:" + std::to_string(p))) pageNamed = true;
  auto named = [&](const std::string& statement) {
    if (pageNamed || lostTables.count(DefinitionTable(statement))) return true;
    for (const std::string& name : DefinitionNames(statement))
      for (const std::string& line : newLines)
        if (name.size() > 1 && HoldsWord(line, name)) return true;
    return false;
  };
  auto head = [](const std::string& statement) {
    std::string text = statement.substr(0, 80);
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
  };
  // An extra statement that gives a lost one's names is that definition altered.
  std::vector<bool> pairedExtra(extra.size(), false);
  for (const std::string& d : lost) {
    const std::vector<std::string> names = DefinitionNames(d);
    size_t k = 0;
    for (; k < extra.size(); ++k)
      if (!pairedExtra[k] && !names.empty() && DefinitionNames(extra[k]) == names) break;
    const bool altered = k < extra.size();
    if (altered) pairedExtra[k] = true;
    altered ? ++v.definitionsAltered : ++v.definitionsLost;
    const bool lined = named(d);
    if (!altered && (!lined || save.succeeded))
      v.silentDefinitions.push_back(head(d) + (lined ? " (named)" : " (no line)"));
    else if (altered && !lined)
      alteredUnnamed("definition " + head(d) + " created otherwise");
  }
  for (size_t k = 0; k < extra.size(); ++k) {
    if (pairedExtra[k]) continue;
    ++v.definitionsAltered;
    if (!named(extra[k])) alteredUnnamed("a definition the file does not hold: " + head(extra[k]));
  }
}

// Where a column's definition allows NULL ("int NULL", not "int NOT NULL").
bool DeclaredNull(const std::string& definition) {
  return definition.size() >= 5 && definition.compare(definition.size() - 5, 5, " NULL") == 0 &&
         !(definition.size() >= 9 && definition.compare(definition.size() - 9, 9, " NOT NULL") == 0);
}

// The statements of a save a server refuses by T-SQL's rules on the CREATE: an identity
// column or a PRIMARY KEY's column declared NULL, a fill factor past 100 (0 to 100).
std::vector<std::string> RefusedByTsql(const FileSave& save) {
  std::vector<std::string> out;
  for (const auto& [table, columns] : save.columns)
    for (const auto& [column, definition] : columns)
      if (definition.find("IDENTITY(") != std::string::npos && DeclaredNull(definition))
        out.push_back(PlainName(table) + ": identity column " + column + " declared NULL");
  for (const std::string& d : save.definitions) {
    const size_t fill = d.find("FILLFACTOR");
    if (fill != std::string::npos) {
      size_t at = d.find_first_of("0123456789", fill);
      if (at != std::string::npos && std::atoi(d.c_str() + at) > 100)
        out.push_back("a fill factor past 100: " + d.substr(0, 80));
    }
    const size_t key = d.find(" PRIMARY KEY");
    if (key == std::string::npos) continue;
    for (const auto& [table, columns] : save.columns) {
      if (d.compare(0, table.size() + 1, table + " ") != 0) continue;
      const size_t open = d.find('(', key), close = d.find(')', key);
      if (open == std::string::npos || close == std::string::npos) continue;
      const std::string list = d.substr(open, close - open);
      for (const auto& [column, definition] : columns)
        if (list.find(column) != std::string::npos && DeclaredNull(definition))
          out.push_back(PlainName(table) + ": primary key column " + column + " declared NULL");
    }
  }
  return out;
}

}  // namespace

std::string CopyVerdict::Text() const {
  std::string out;
  auto list = [&](const char* what, const std::vector<std::string>& tables) {
    if (tables.empty()) return;
    if (!out.empty()) out += "; ";
    out += what;
    for (size_t i = 0; i < tables.size(); ++i) out += (i ? ", " : " ") + tables[i];
  };
  if (!failure.empty()) out = "the save " + failure;
  list("lost rows silently:", silentLosses);
  list("stored rows the file does not hold:", foreignRows);
  list("altered rows with no line:", unreportedAltered);
  list("altered on pages with a checksum, with no line:", alteredUnderChecksum);
  list("altered in place with no line:", alteredInPlace);
  list("empty names or types:", emptyNames);
  list("definitions lost silently:", silentDefinitions);
  list("statements a server refuses:", refusedStatements);
  list("NULLs the records hold saved as values:", inventedValues);
  if (!detail.empty()) out += " | " + detail;
  return out;
}

CopyVerdict JudgeCopy(const SweepSample& sample, const Damage& damage, const FileSave& save) {
  const SweepSample::Impl& s = sample.impl();
  CopyVerdict v;
  v.scanned = save.scanned;
  v.succeeded = save.succeeded;
  if (!save.scanned) return v;
  v.refusedStatements = RefusedByTsql(save);

  // What the damage changed: byte ranges of content, and the pages it reached.
  std::vector<std::pair<size_t, size_t>> changed;
  std::set<size_t> reached;
  for (const DamageEdit& e : damage.edits) {
    const size_t at = e.page * kPage + e.offset;
    switch (e.op) {
      case DamageEdit::Op::kZero: {
        const size_t n = (e.offset == 0 && e.length == 0) ? kPage : e.length;
        changed.push_back({at, at + n});
        for (size_t p = at / kPage; p * kPage < at + n; ++p) reached.insert(p);
        break;
      }
      case DamageEdit::Op::kSet:
      case DamageEdit::Op::kXor:
        changed.push_back({at, at + e.bytes.size()});
        reached.insert(e.page);
        break;
      case DamageEdit::Op::kSwap:  // the records move whole: none of them is changed
        reached.insert(e.page);
        reached.insert(e.other);
        break;
      case DamageEdit::Op::kCopy:  // a page written over with another's records, unchanged
        reached.insert(e.other);
        break;
      case DamageEdit::Op::kCut:
        for (size_t p = e.page; p < s.pages; ++p) reached.insert(p);
        break;
    }
  }
  auto touches = [&](size_t from, size_t to) {
    for (const auto& [a, b] : changed)
      if (a < to && from < b) return true;
    return false;
  };
  // Damage a reader can see: a page zeroed, moved or cut off, a field of a page header
  // set. Bit flips and zeroed runs may change only bytes inside records (the table's, the
  // catalog's, large values), which nothing in the file tells from sound ones.
  bool visible = false;
  for (const DamageEdit& e : damage.edits)
    if (e.op != DamageEdit::Op::kXor && !(e.op == DamageEdit::Op::kZero && (e.offset != 0 || e.length != 0)))
      visible = true;
  bool catalogReached = false;
  std::vector<int64_t> recordsChanged(s.tables.size(), 0);
  std::vector<bool> largeValuesReached(s.tables.size(), false);
  for (size_t p : reached) {
    if (p >= s.pages) continue;
    if (s.CatalogPage(p)) catalogReached = true;
    const auto t = s.TableOf(p);
    if ((s.type[p] == kTextMixType || s.type[p] == kTextTreeType) && s.allocated[p]) {
      for (size_t i = 0; i < s.tables.size(); ++i)
        if (t ? *t == i : s.tables[i].largeValues) largeValuesReached[i] = true;
    }
    if (t && s.type[p] == kDataType) {
      const auto records = s.Records(p);
      for (const auto& [span, slot] : records)
        if (touches(span.first, span.second) || touches(slot, slot + 2)) ++recordsChanged[*t];
      // Bytes no slot reaches may still be a record: a heap's forwarded row, reached from
      // its stub. Each changed run there may alter one.
      const size_t base = p * kPage, firstSlot = base + kPage - 2 * U16At(s.bytes, base + 22);
      for (const auto& [a, b] : changed) {
        const size_t from = std::max(a, base + kPageHeaderSize), to = std::min(b, firstSlot);
        if (from >= to) continue;
        const bool slotReached = std::any_of(records.begin(), records.end(), [&](const auto& r) {
          return r.first.first < to && from < r.first.second;
        });
        if (!slotReached) ++recordsChanged[*t];
      }
    }
  }

  // A file cut short: the pages from the first one cut on are gone. A table none of whose
  // rows that name it (object, rowset, index rows) is left cannot be named by the save:
  // the line that names the cut covers it, in a save that did not succeed.
  std::optional<size_t> cutAt;
  for (const DamageEdit& e : damage.edits)
    if (e.op == DamageEdit::Op::kCut) cutAt = std::min(cutAt.value_or(e.page), e.page);
  bool cutNamed = false;
  for (const std::string& line : save.log)
    if (line.rfind("Damaged data skipped: the data file is cut short at page ", 0) == 0) cutNamed = true;
  auto nothingNamesIt = [&](const SweepSample::Impl::Table* t) {
    if (!t || !cutAt || !cutNamed || t->namingPages.empty()) return false;
    return std::all_of(t->namingPages.begin(), t->namingPages.end(), [&](size_t p) { return p >= *cutAt; });
  };
  auto named = [&](const SweepSample::Impl::Table* t, const std::string& insertName) {
    if (nothingNamesIt(t)) return true;
    for (const std::string& line : save.log) {
      // A failing column page read as it is names the tables whose definitions may be wrong.
      if (line.rfind("Damaged data skipped: ", 0) != 0 && line.rfind("Not saved", 0) != 0 &&
          line.rfind("Not created", 0) != 0 && line.find("; it holds column rows of ") == std::string::npos)
        continue;
      if (line.find(insertName) != std::string::npos) return true;
      if (!t) continue;
      for (const std::string& name : {t->plain, t->id}) {
        for (size_t at = line.find(name); at != std::string::npos; at = line.find(name, at + 1)) {
          const char before = at ? line[at - 1] : ' ';
          const char after = at + name.size() < line.size() ? line[at + name.size()] : ' ';
          if ((before == ' ' || before == '.' || before == '[' || before == '(') &&
              (after == ' ' || after == ':' || after == '.' || after == ',' || after == ']' || after == ';' ||
               after == ')'))
            return true;
        }
      }
    }
    return false;
  };
  auto note = [&](const std::string& row) {
    if (v.detail.empty()) v.detail = row;
  };

  // Pages whose bytes the damage changed that carry a checksum, in the undamaged file and
  // in the copy (bit 0x200 of the header's flag word): their failing checksum tells the
  // damage. Such a page reaches the tables whose catalog, rows or large values it holds.
  const std::string copy = ApplyEdits(s.bytes, damage.edits);
  auto carriesChecksum = [](const std::string& b, size_t p) {
    return (p + 1) * kPage <= b.size() && (U16At(b, p * kPage + 4) & kChecksumFlag) != 0;
  };
  auto checksumLine = [&](size_t p) {
    const std::string page = "1:" + std::to_string(p);
    for (const std::string& line : save.log)
      if (line.find("checksum") != std::string::npos)
        for (size_t at = line.find(page); at != std::string::npos; at = line.find(page, at + 1)) {
          const size_t end = at + page.size();
          if ((at == 0 || !std::isdigit(uint8_t(line[at - 1]))) && (end == line.size() || !std::isdigit(uint8_t(line[end]))))
            return true;
        }
    return false;
  };
  std::set<size_t> changedPages;
  for (const auto& [a, b] : changed)
    for (size_t p = a / kPage; p * kPage < b; ++p) changedPages.insert(p);
  std::vector<bool> checksumReached(s.tables.size() + 1, false), checksumNamed(s.tables.size() + 1, false);
  for (size_t p : changedPages) {
    if (p >= s.pages || !carriesChecksum(s.bytes, p) || !carriesChecksum(copy, p)) continue;
    const bool lined = checksumLine(p);
    const auto t = s.TableOf(p);
    const bool text = (s.type[p] == kTextMixType || s.type[p] == kTextTreeType) && s.allocated[p];
    // The last entry stands for a table the undamaged file does not hold: the catalog's.
    for (size_t i = 0; i <= s.tables.size(); ++i) {
      const bool reaches = s.CatalogPage(p) || (i < s.tables.size() && (t ? *t == i : text && s.tables[i].largeValues));
      if (!reaches) continue;
      checksumReached[i] = true;
      if (lined) checksumNamed[i] = true;
    }
  }
  // A table saved altered with no line naming it: named enough by a failing checksum in a
  // save that did not succeed; else a fault where a reader can see the damage or the
  // pages carry checksums, and a figure where nothing in the file tells it.
  // i: the table's index, or the number of tables for a table the undamaged file does not hold.
  // A column altered is told by a line naming its table, never by a failing checksum alone
  // (checksumNames false).
  auto alteredUnnamed = [&](size_t i, const std::string& what, bool checksumNames = true) {
    if (checksumNames && checksumNamed[i] && !save.succeeded) {
      v.namedByChecksum = true;
      return;
    }
    if (visible) v.unreportedAltered.push_back(what);
    else if (checksumReached[i]) v.alteredUnderChecksum.push_back(what);
    else v.alteredInPlace.push_back(what);
  };

  static const RowCounts kNone;
  std::set<std::string> names;
  for (const auto& [n, rows] : s.save.rows) names.insert(n);
  for (const auto& [n, rows] : save.rows) names.insert(n);
  // Rows saved under a name the undamaged save does not have that some table of the file
  // holds: they stand for that table's missing rows (its name altered, its rows not lost).
  RowCounts renamedRows;
  for (const auto& [n, rows] : save.rows)
    if (!s.save.rows.count(n))
      for (const auto& [row, count] : rows)
        if (auto c = s.allRows.find(row); c != s.allRows.end()) renamedRows[row] += std::min(count, c->second);
  for (const std::string& n : names) {
    auto cleanIt = s.save.rows.find(n);
    auto gotIt = save.rows.find(n);
    const RowCounts& clean = cleanIt == s.save.rows.end() ? kNone : cleanIt->second;
    const RowCounts& got = gotIt == save.rows.end() ? kNone : gotIt->second;
    auto tableIt = s.tableOfInsert.find(n);
    const SweepSample::Impl::Table* table = tableIt == s.tableOfInsert.end() ? nullptr : &s.tables[tableIt->second];
    const size_t tableIndex = tableIt == s.tableOfInsert.end() ? s.tables.size() : tableIt->second;
    const bool known = cleanIt != s.save.rows.end();

    int64_t missing = 0, extra = 0, renamed = 0;
    std::string firstExtra;
    for (const auto& [row, count] : clean) {
      auto g = got.find(row);
      int deficit = std::max(0, count - (g == got.end() ? 0 : g->second));
      if (auto r = renamedRows.find(row); deficit > 0 && r != renamedRows.end() && r->second > 0) {
        const int taken = std::min(deficit, r->second);
        r->second -= taken;
        renamed += taken;
        deficit -= taken;
      }
      missing += deficit;
    }
    for (const auto& [row, count] : got) {
      // A table the undamaged save does not have (a damaged name): its rows are the
      // file's when some table of the file holds them.
      const RowCounts& against = known ? clean : s.allRows;
      auto c = against.find(row);
      const int surplus = count - (c == against.end() ? 0 : c->second);
      if (surplus > 0) {
        extra += surplus;
        if (firstExtra.empty()) {
          auto text = save.rowTexts.find(row);
          firstExtra = n + " " + (text == save.rowTexts.end() ? std::string() : text->second);
        }
      }
    }
    // The damaged records themselves: at most one altered row for each record whose bytes
    // changed, any number where the catalog or the table's large values were reached.
    const bool unbounded = catalogReached || (table && largeValuesReached[tableIndex]);
    const int64_t allowance =
        unbounded ? std::numeric_limits<int64_t>::max() : (table ? recordsChanged[tableIndex] : 0);
    const int64_t altered = known ? std::min({missing, extra, allowance}) : (unbounded ? extra : 0);
    const int64_t lost = missing - (known ? altered : 0);
    const int64_t foreign = extra - altered;
    const bool lined = named(table, n);
    const std::string label = (table ? table->plain : PlainName(n));
    v.rowsLost += lost;
    v.rowsForeign += foreign;
    v.rowsAltered += altered;
    if (lost > 0 && (!lined || save.succeeded)) {
      int64_t cleanRows = 0;
      for (const auto& [row, count] : clean) cleanRows += count;
      v.silentLosses.push_back(label + " " + std::to_string(cleanRows - lost) + "/" + std::to_string(cleanRows) +
                               (lined ? " (named)" : " (no line)"));
    }
    if (foreign > 0) {
      v.foreignRows.push_back(label + " " + std::to_string(foreign));
      note(firstExtra);
    }
    if (renamed > 0 && !lined) ++v.namesAltered;
    if (renamed > 0 && !lined) alteredUnnamed(tableIndex, label + " " + std::to_string(renamed) + " row(s) renamed");
    if (altered > 0 && !lined) {
      alteredUnnamed(tableIndex, label + " " + std::to_string(altered));
      if (visible) note(firstExtra);
    }
  }

  // The records' null bitmaps: a NULL of the undamaged save that the damaged one saved as
  // a value, beyond the rows it did not save and the records the damage changed, is a
  // value the file does not hold.
  for (const auto& [n, cleanColumns] : s.save.values) {
    auto gotIt = save.values.find(n);
    if (gotIt == save.values.end()) continue;
    auto tableIt = s.tableOfInsert.find(n);
    const bool listed = tableIt != s.tableOfInsert.end();
    auto rowsOf = [&](const FileSave& f) {
      int64_t rows = 0;
      if (auto it = f.rows.find(n); it != f.rows.end())
        for (const auto& [row, count] : it->second) rows += count;
      return rows;
    };
    const int64_t notSaved = std::max<int64_t>(0, rowsOf(s.save) - rowsOf(save));
    const int64_t allowance = listed ? recordsChanged[tableIt->second] : 0;
    const std::string label = listed ? s.tables[tableIt->second].plain : PlainName(n);
    for (const auto& [column, clean] : cleanColumns) {
      auto got = gotIt->second.find(column);
      if (got == gotIt->second.end() || got->second.values == 0) continue;
      const int64_t invented = clean.nulls - got->second.nulls - notSaved;
      if (invented > allowance)
        v.inventedValues.push_back(label + "." + PlainName(column) + ": " + std::to_string(invented) + " NULL(s)");
    }
  }

  // The columns each CREATE defines, table by table. A table created under a name the
  // undamaged save does not have stands for the table whose columns it defines alike.
  const bool rowsetColumnsTell =
      s.rowsetColumnsTell && std::none_of(reached.begin(), reached.end(), [&](size_t p) { return s.rowsetColumnPages.count(p) > 0; });
  std::set<std::string> created;
  for (const auto& [n, columns] : s.save.columns) created.insert(n);
  for (const auto& [n, columns] : save.columns) created.insert(n);
  std::set<std::string> renamedTables, lostTables;
  for (const auto& [n, columns] : save.columns)
    if (!s.save.columns.count(n))
      for (const auto& [cleanName, cleanColumns] : s.save.columns)
        if (cleanColumns == columns && !save.columns.count(cleanName) && renamedTables.insert(cleanName).second) break;
  for (const std::string& n : created) {
    auto cleanIt = s.save.columns.find(n);
    auto gotIt = save.columns.find(n);
    auto tableIt = s.tableOfInsert.find(n);
    const SweepSample::Impl::Table* table = tableIt == s.tableOfInsert.end() ? nullptr : &s.tables[tableIt->second];
    const size_t tableIndex = tableIt == s.tableOfInsert.end() ? s.tables.size() : tableIt->second;
    const std::string label = (table ? table->plain : PlainName(n));
    const bool lined = named(table, n);
    if (gotIt != save.columns.end()) {
      if (PlainName(n).empty() || (n.size() >= 2 && n.compare(n.size() - 2, 2, "[]") == 0))
        v.emptyNames.push_back("a table created as " + n);
      for (const auto& [column, definition] : gotIt->second) {
        if (column == "[]") v.emptyNames.push_back(label + ": a column named []");
        else if (definition.empty()) v.emptyNames.push_back(label + ": column " + column + " without a type");
      }
    }
    if (cleanIt == s.save.columns.end()) {  // a name the file does not hold
      if (!lined) {
        ++v.namesAltered;
        alteredUnnamed(s.tables.size(), "a table created as " + label);
      }
      continue;
    }
    if (gotIt == save.columns.end()) {
      if (renamedTables.count(n)) continue;  // renamed: judged under its new name
      if (lined) lostTables.insert(n);
      v.columnsLost += int64_t(cleanIt->second.size());
      if (!lined) v.columnsUnnamed = true;
      if (!nothingNamesIt(table) && (!lined || save.succeeded))
        v.silentLosses.push_back(label + " not created" + (lined ? " (named)" : " (no line)"));
      continue;
    }
    std::map<std::string, std::string> got(gotIt->second.begin(), gotIt->second.end());
    std::map<std::string, std::string> clean(cleanIt->second.begin(), cleanIt->second.end());
    std::vector<std::string> lostColumns, alteredColumns, toldColumns;
    std::multiset<std::string> newDefinitions;  // of the columns the undamaged save does not have
    for (const auto& [column, definition] : got)
      if (!clean.count(column)) newDefinitions.insert(definition);
    for (const auto& [column, definition] : clean) {
      auto g = got.find(column);
      if (g == got.end()) {
        if (auto r = newDefinitions.find(definition); r != newDefinitions.end()) {
          newDefinitions.erase(r);
          alteredColumns.push_back(PlainName(column) + " renamed");
        } else {
          lostColumns.push_back(PlainName(column));
        }
      } else if (g->second != definition) {
        alteredColumns.push_back(PlainName(column) + " defined as " + g->second.substr(0, 60));
        if (rowsetColumnsTell && (TypeWord(g->second) != TypeWord(definition) ||
                                  EndsNotNull(g->second) != EndsNotNull(definition)))
          toldColumns.push_back(PlainName(column) + " defined as " + g->second.substr(0, 60));
      }
    }
    for (size_t i = 0; i < newDefinitions.size(); ++i) alteredColumns.push_back("a column the file does not hold");
    v.columnsLost += int64_t(lostColumns.size());
    v.columnsAltered += int64_t(alteredColumns.size());
    if ((!lostColumns.empty() || !alteredColumns.empty()) && !lined) v.columnsUnnamed = true;
    if (!lostColumns.empty() && (!lined || save.succeeded)) {
      std::string text = label + " column(s)";
      for (const std::string& c : lostColumns) text += " " + c;
      v.silentLosses.push_back(text + " left out" + (lined ? " (named)" : " (no line)"));
    }
    if (!alteredColumns.empty() && !lined) {
      ++v.namesAltered;
      if (!toldColumns.empty()) {
        // The undamaged rowset-column rows tell the type or NOT NULL the save changed.
        std::string text = label + " column(s)";
        for (const std::string& c : toldColumns) text += " " + c + ";";
        v.unreportedAltered.push_back(text + " against its rowset-column rows");
      } else {
        std::string text = label + " column(s)";
        for (const std::string& c : alteredColumns) text += " " + c + ";";
        alteredUnnamed(tableIndex, text, false);
      }
    }
  }
  JudgeDefinitions(s, save, reached, lostTables, v, [&](const std::string& what) { alteredUnnamed(s.tables.size(), what); });
  return v;
}

// ---- Figures and the run ------------------------------------------------------------------

void SweepFigures::Add(const CopyVerdict& v, double copySeconds) {
  ++copies;
  saveSeconds += copySeconds;
  if (!v.scanned) {
    ++notScanned;
    return;
  }
  if (v.rowsLost > 0 || v.columnsLost > 0) {
    ++lostRows;
    if (v.succeeded) ++lostAndSucceeded;
  }
  if (v.rowsForeign > 0) ++foreignRows;
  if (!v.failure.empty()) ++failed;
  if (!v.alteredInPlace.empty()) ++alteredInPlace;
  if (v.namesAltered > 0) ++namesAltered;
  if (v.namedByChecksum) ++namedByChecksum;
  if (v.columnsLost > 0 || v.columnsAltered > 0) {
    ++columnsChanged;
    if (v.succeeded) ++columnsChangedAndSucceeded;
    if (v.columnsUnnamed) ++columnsChangedUnnamed;
  }
  if (v.definitionsLost > 0 || v.definitionsAltered > 0) {
    ++lostDefinitions;
    if (v.succeeded) ++lostDefinitionsAndSucceeded;
  }
  if (!v.refusedStatements.empty()) ++refused;
  if (!v.inventedValues.empty()) {
    ++inventedValues;
    if (v.succeeded) ++inventedAndSucceeded;
  }
  if (v.Violates()) ++violating;
}

void SweepFigures::Merge(const SweepFigures& o) {
  copies += o.copies;
  notScanned += o.notScanned;
  lostRows += o.lostRows;
  lostAndSucceeded += o.lostAndSucceeded;
  foreignRows += o.foreignRows;
  alteredInPlace += o.alteredInPlace;
  namesAltered += o.namesAltered;
  namedByChecksum += o.namedByChecksum;
  columnsChanged += o.columnsChanged;
  columnsChangedAndSucceeded += o.columnsChangedAndSucceeded;
  columnsChangedUnnamed += o.columnsChangedUnnamed;
  lostDefinitions += o.lostDefinitions;
  lostDefinitionsAndSucceeded += o.lostDefinitionsAndSucceeded;
  refused += o.refused;
  failed += o.failed;
  inventedValues += o.inventedValues;
  inventedAndSucceeded += o.inventedAndSucceeded;
  violating += o.violating;
  seconds += o.seconds;
  saveSeconds += o.saveSeconds;
}

std::string SweepFigures::Text() const {
  char buf[1400];
  std::snprintf(buf, sizeof buf,
                "copies %lld (no table listed: %lld), crashed or hung %lld, lost rows or columns %lld, of them ended in "
                "success %lld, lost or changed columns %lld, of them ended in success %lld, with no line naming the "
                "table %lld, lost or altered definitions %lld, of them ended in success %lld, stored rows the file "
                "does not hold %lld, names or columns altered with no line %lld, altered in place with no line %lld, "
                "named by a failing checksum %lld, statements a server refuses %lld, NULLs the records hold saved "
                "as values %lld, of them ended in success %lld, violating %lld; %.1f s, %.1f ms a copy",
                static_cast<long long>(copies), static_cast<long long>(notScanned), static_cast<long long>(failed),
                static_cast<long long>(lostRows), static_cast<long long>(lostAndSucceeded),
                static_cast<long long>(columnsChanged), static_cast<long long>(columnsChangedAndSucceeded),
                static_cast<long long>(columnsChangedUnnamed), static_cast<long long>(lostDefinitions), static_cast<long long>(lostDefinitionsAndSucceeded),
                static_cast<long long>(foreignRows), static_cast<long long>(namesAltered),
                static_cast<long long>(alteredInPlace), static_cast<long long>(namedByChecksum),
                static_cast<long long>(refused), static_cast<long long>(inventedValues),
                static_cast<long long>(inventedAndSucceeded), static_cast<long long>(violating), seconds,
                copies ? 1000.0 * saveSeconds / double(copies) : 0.0);
  return buf;
}

namespace {

// A verdict as the bytes a worker process sends its parent.
void PutText(std::string& out, const std::string& text) {
  const uint32_t n = uint32_t(text.size());
  out.append(reinterpret_cast<const char*>(&n), sizeof n);
  out += text;
}
bool TakeText(const std::string& in, size_t& at, std::string* text) {
  uint32_t n = 0;
  if (at + sizeof n > in.size()) return false;
  std::memcpy(&n, in.data() + at, sizeof n);
  at += sizeof n;
  if (at + n > in.size()) return false;
  *text = in.substr(at, n);
  at += n;
  return true;
}
std::string VerdictBytes(const CopyVerdict& v, double seconds) {
  std::string out;
  PutText(out, std::to_string(v.scanned) + " " + std::to_string(v.succeeded) + " " + std::to_string(v.rowsLost) + " " +
                   std::to_string(v.rowsForeign) + " " + std::to_string(v.rowsAltered) + " " +
                   std::to_string(v.columnsLost) + " " + std::to_string(v.namesAltered) + " " +
                   std::to_string(v.namedByChecksum) + " " + std::to_string(v.definitionsLost) + " " +
                   std::to_string(v.definitionsAltered) + " " + std::to_string(v.columnsAltered) + " " +
                   std::to_string(v.columnsUnnamed) + " " + std::to_string(seconds));
  for (const auto* list : {&v.silentLosses, &v.foreignRows, &v.unreportedAltered, &v.alteredUnderChecksum,
                           &v.alteredInPlace, &v.emptyNames, &v.silentDefinitions, &v.refusedStatements,
                           &v.inventedValues}) {
    PutText(out, std::to_string(list->size()));
    for (const std::string& t : *list) PutText(out, t);
  }
  PutText(out, v.detail);
  return out;
}
bool ReadVerdict(const std::string& in, CopyVerdict* v, double* seconds) {
  size_t at = 0;
  std::string head;
  if (!TakeText(in, at, &head)) return false;
  std::stringstream h(head);
  int scanned = 0, succeeded = 0, namedByChecksum = 0, columnsUnnamed = 0;
  h >> scanned >> succeeded >> v->rowsLost >> v->rowsForeign >> v->rowsAltered >> v->columnsLost >> v->namesAltered >>
      namedByChecksum >> v->definitionsLost >> v->definitionsAltered >> v->columnsAltered >> columnsUnnamed >> *seconds;
  v->columnsUnnamed = columnsUnnamed;
  v->scanned = scanned;
  v->succeeded = succeeded;
  v->namedByChecksum = namedByChecksum;
  for (auto* list : {&v->silentLosses, &v->foreignRows, &v->unreportedAltered, &v->alteredUnderChecksum,
                     &v->alteredInPlace, &v->emptyNames, &v->silentDefinitions, &v->refusedStatements,
                     &v->inventedValues}) {
    std::string count;
    if (!TakeText(in, at, &count)) return false;
    for (int i = std::stoi(count); i > 0; --i) {
      std::string t;
      if (!TakeText(in, at, &t)) return false;
      list->push_back(t);
    }
  }
  return TakeText(in, at, &v->detail);
}

bool WriteAll(int fd, const std::string& bytes) {
  for (size_t at = 0; at < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    at += size_t(n);
  }
  return true;
}

// One worker process: saves copies first, first + step, ... and sends, for each, a
// message that it starts ('S', index) and its verdict ('V', index, length, bytes).
[[noreturn]] void WorkSlice(const SweepSample& sample, const std::vector<Damage>& copies, size_t first, size_t step,
                            int fd) {
  // Each copy allocates and frees a few blocks of the file's size: kept in the heap
  // rather than mapped and unmapped each time, they cost no page faults.
  mallopt(M_MMAP_THRESHOLD, 256 << 20);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
  for (size_t i = first; i < copies.size(); i += step) {
    const uint32_t index = uint32_t(i);
    std::string start = "S";
    start.append(reinterpret_cast<const char*>(&index), sizeof index);
    WriteAll(fd, start);
    const FileSave save = SaveFileInMemory(sample.path(), ApplyEdits(sample.bytes(), copies[i].edits),
                                           sample.impl().dataFolder, &sample.impl().allRows);
    const std::string verdict = VerdictBytes(JudgeCopy(sample, copies[i], save), save.seconds);
    std::string message = "V";
    message.append(reinterpret_cast<const char*>(&index), sizeof index);
    PutText(message, verdict);
    WriteAll(fd, message);
  }
  close(fd);
  _exit(0);
}

struct Worker {
  pid_t pid = -1;
  int fd = -1;
  size_t step = 1;
  std::string buffer;
  std::optional<size_t> current;  // the copy it saves
  std::chrono::steady_clock::time_point since;
};

}  // namespace

void RunSweep(const SweepSample& sample, const std::vector<Damage>& copies, int processes, double hangSeconds,
              const std::function<void(const Damage&, const CopyVerdict&, double seconds)>& report) {
  const size_t step = size_t(std::max(1, processes));
  std::vector<Worker> workers;
  std::fflush(nullptr);
  auto start = [&](size_t first) {
    Worker w;
    w.step = step;
    int fds[2];
    if (first >= copies.size() || pipe(fds) != 0) return;
    w.pid = fork();
    if (w.pid == 0) {
      close(fds[0]);
      WorkSlice(sample, copies, first, step, fds[1]);
    }
    close(fds[1]);
    w.fd = fds[0];
    workers.push_back(std::move(w));
  };
  for (size_t first = 0; first < step; ++first) start(first);

  // A copy whose worker died or hung: its verdict says so, and the rest of the slice
  // goes on in a new worker.
  std::vector<size_t> restart;
  auto fail = [&](Worker& w, const std::string& what) {
    if (!w.current) return;
    CopyVerdict v;
    v.scanned = true;
    v.failure = what;
    report(copies[*w.current], v, std::chrono::duration<double>(std::chrono::steady_clock::now() - w.since).count());
    restart.push_back(*w.current + w.step);
    w.current.reset();
  };
  while (!workers.empty()) {
    std::vector<pollfd> polls;
    for (const Worker& w : workers) polls.push_back({w.fd, POLLIN, 0});
    poll(polls.data(), polls.size(), 500);
    for (size_t k = 0; k < polls.size(); ++k) {
      Worker& w = workers[k];
      if (polls[k].revents == 0) {
        if (w.current && std::chrono::steady_clock::now() - w.since > std::chrono::duration<double>(hangSeconds)) {
          kill(w.pid, SIGKILL);
          waitpid(w.pid, nullptr, 0);
          close(w.fd);
          w.fd = -1;
          fail(w, "hung (no end after " + std::to_string(int(hangSeconds)) + " s)");
        }
        continue;
      }
      char buf[65536];
      const ssize_t n = read(w.fd, buf, sizeof buf);
      if (n > 0) {
        w.buffer.append(buf, size_t(n));
        for (;;) {
          constexpr size_t kIndex = sizeof(uint32_t);
          if (w.buffer.empty() || w.buffer.size() < 1 + kIndex) break;
          uint32_t index = 0;
          std::memcpy(&index, w.buffer.data() + 1, kIndex);
          if (w.buffer[0] == 'S') {
            w.current = index;
            w.since = std::chrono::steady_clock::now();
            w.buffer.erase(0, 1 + kIndex);
            continue;
          }
          size_t at = 1 + kIndex;
          std::string payload;
          if (!TakeText(w.buffer, at, &payload)) break;
          w.buffer.erase(0, at);
          CopyVerdict v;
          double seconds = 0;
          if (!ReadVerdict(payload, &v, &seconds)) v.failure = "its verdict could not be read";
          w.current.reset();
          report(copies[index], v, seconds);
        }
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // The worker ended: after its last copy, or in the middle of one.
      int status = 0;
      waitpid(w.pid, &status, 0);
      close(w.fd);
      w.fd = -1;
      if (w.current)
        fail(w, WIFSIGNALED(status) ? "crashed (signal " + std::to_string(WTERMSIG(status)) + ")"
                                    : "ended early (status " + std::to_string(WEXITSTATUS(status)) + ")");
    }
    workers.erase(std::remove_if(workers.begin(), workers.end(), [](const Worker& w) { return w.fd < 0; }),
                  workers.end());
    for (size_t first : restart) start(first);
    restart.clear();
  }
}

}  // namespace mq::fixture
