// Every row of the sample databases, decoded as the save mode sends it, compared value
// by value with the INSERT statements of the scripts that filled them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <regex>
#include <set>

#include "engine/catalog.h"
#include "engine/files/database_files.h"
#include "tests/fixture/fixture_builder.h"
#include "tests/support/decoded_rows.h"
#include "tests/support/tsql_insert_parser.h"

namespace mq::fixture {
namespace {

// The cast to unsigned char is required because tolower is undefined for negative values, which
// bytes of 0x80 and above give where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string RTrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
  // The search resumes behind the inserted text. Without that, turning CR LF into CR LF CR LF
  // would find its own output again and never end.
  for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size())) s.replace(p, from.size(), to);
  return s;
}

// Brings different spellings of one number to a single text without going through floating point,
// so long decimals lose no digits: "+007.50" gives "7.5", ".5" gives "0.5" and "-0.00" gives "0".
std::string CanonicalDecimal(std::string t) {
  bool neg = false;
  if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
    neg = t[0] == '-';
    t.erase(0, 1);
  }
  // Trailing zeros go only when there is a decimal point; in "100" they are part of the value.
  if (t.find('.') != std::string::npos) {
    while (!t.empty() && t.back() == '0') t.pop_back();
    if (!t.empty() && t.back() == '.') t.pop_back();
  }
  size_t nz = t.find_first_not_of('0');
  t = nz == std::string::npos ? "0" : t.substr(nz);
  if (t.empty() || t[0] == '.') t = "0" + t;
  // A sign on zero is dropped, so "-0" and "0" compare equal.
  return (neg && t != "0") ? "-" + t : t;
}

// Days from 1900-01-01 to y-m-d (proleptic Gregorian).
int64_t DaysFrom1900(int y, int m, int d) {
  // Counts days with the year starting in March, which puts the leap day last: 1 March has doy 0
  // and 1 January has doy 306 of the preceding March year. The origin of the count does not
  // matter, as it cancels in the subtraction below.
  auto civil = [](int64_t yy, int64_t mm, int64_t dd) {
    yy -= mm <= 2;
    // Rounds the era down for negative years too, so yoe stays within 0 to 399.
    int64_t era = (yy >= 0 ? yy : yy - 399) / 400;
    int64_t yoe = yy - era * 400;
    int64_t doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
  };
  return civil(y, m, d) - civil(1900, 1, 1);
}

// Civil date of a day count from 1900-01-01 (values near the present: a short search).
void CivilFromDays(int64_t z, int* y, int* m, int* d) {
  // Day 0 is 1900-01-01, and day 365 is 1901-01-01 because 1900 had no leap day. Negative counts
  // walk the year backwards, no further than year 1.
  int yy = 1900;
  while (z >= DaysFrom1900(yy + 1, 1, 1)) ++yy;
  while (yy > 1 && z < DaysFrom1900(yy, 1, 1)) --yy;
  int mm = 1;
  while (mm < 12 && z >= DaysFrom1900(yy, mm + 1, 1)) ++mm;
  *y = yy;
  *m = mm;
  *d = int(z - DaysFrom1900(yy, mm, 1)) + 1;
}

// "YYYY-MM-DD hh:mm:ss.mmm" of a date or date-time literal; "" when not understood.
std::string CanonicalDateTime(const SqlLiteral& v, int yearShift) {
  // Parts the literal does not give stay 0, so a date alone becomes midnight.
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  if (v.kind == SqlLiteral::kCast && !v.castInner.empty() && v.castInner[0].kind == SqlLiteral::kBinary) {
    const std::string& hex = v.castInner[0].text;
    // Eight bytes in hex: the first four are the day count, the last four the time of day in
    // ticks.
    if (hex.size() != 16) return "";
    // The day count is signed: FFFFFFFF becomes -1, which is 1899-12-31.
    int32_t days = int32_t(std::stoul(hex.substr(0, 8), nullptr, 16));
    uint32_t ticks = uint32_t(std::stoul(hex.substr(8, 8), nullptr, 16));
    CivilFromDays(days, &y, &mo, &d);
    // A tick is 1/300 second, and this rounds to the nearest millisecond: ticks 1, 2 and 3 give 3,
    // 7 and 10 ms. The 64-bit product keeps a large tick count from overflowing.
    uint64_t msTotal = (uint64_t(ticks) * 10 + 1) / 3;
    h = int(msTotal / 3600000);
    mi = int(msTotal / 60000 % 60);
    s = int(msTotal / 1000 % 60);
    ms = int(msTotal % 1000);
  } else if (v.kind == SqlLiteral::kString || v.kind == SqlLiteral::kUnicode) {
    const std::string& t = v.text;
    char sep = 0;
    // Three converted fields are enough, since the time is optional; sep accepts either a blank or
    // a T between date and time. An attempt that fails may leave numbers behind, but the later
    // patterns overwrite year, month and day when they succeed.
    if (std::sscanf(t.c_str(), "%d-%d-%d%c%d:%d:%d.%d", &y, &mo, &d, &sep, &h, &mi, &s, &ms) >= 3 && t.size() >= 8 &&
        t[4] == '-') {
    } else if (std::sscanf(t.c_str(), "%d/%d/%d %d:%d:%d.%d", &mo, &d, &y, &h, &mi, &s, &ms) >= 3) {
      // Two-digit years split at 50: 49 becomes 2049 and 50 becomes 1950.
      if (y < 50) y += 2000;
      else if (y < 100) y += 1900;
    } else if (t.size() == 8 && std::sscanf(t.c_str(), "%4d%2d%2d", &y, &mo, &d) == 3) {
    } else {
      return "";
    }
  } else {
    return "";
  }
  char buf[40];
  // The shift touches only the year number, so 1996-07-04 shifted by 16 is 2012-07-04.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", y + yearShift, mo, d, h, mi, s, ms);
  return buf;
}

// XML text with its character references (&#xHH;) written as the characters (ASCII).
std::string DecodeCharacterReferences(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s.compare(i, 3, "&#x") == 0) {
      size_t end = s.find(';', i);
      // Leaves room for at most six hex digits between "&#x" and the semicolon; a longer run is
      // copied as it stands.
      if (end != std::string::npos && end - i <= 9) {
        unsigned long c = std::strtoul(s.substr(i + 3, end - i - 3).c_str(), nullptr, 16);
        // Zero and non-ASCII references stay in their written form, because one char could not
        // hold the latter as UTF-8.
        if (c > 0 && c < 0x80) {
          out += char(c);
          // Stops on the semicolon, which the loop's own increment then passes.
          i = end;
          continue;
        }
      }
    }
    out += s[i];
  }
  return out;
}

// Differences that belong to one sample file and so cannot be told from table and column names
// alone. The defaults adjust nothing.
struct Pins {
  int ordersYearShift = 0;    // northwnd-2008r2-from2000: Orders dates 16 years later
  bool trailingBlanks = false;  // halloween: varchar values that end in blanks
};

// The canonical text of one value of a column, as both sides are compared.
std::string Canonical(const StructColumn& col, const std::string& table, const SqlLiteral& v, bool fromScript,
                      const Pins& pins) {
  // Returned without quotes, so a null stays different from the text NULL, which comes out below
  // as 'NULL'.
  if (v.kind == SqlLiteral::kNull) return "NULL";
  if (v.kind == SqlLiteral::kCall) return "CALL";  // NEWID(), GETDATE(): matched by the other columns
  const std::string name = Lower(col.m_strColumnName);
  switch (col.m_nSystemTypeId) {
    case 48: case 52: case 56: case 127:
      return CanonicalDecimal(v.text);
    case 104:
      // Every non-zero number counts as 1, whichever way the script writes it.
      return CanonicalDecimal(v.text) == "0" ? "0" : "1";
    case 60: case 122: case 106: case 108:
      return CanonicalDecimal(v.text);
    case 59: {
      char b[40];
      // Parsing as float first makes both sides round alike: "0.1" and "0.100000001" are the same
      // float and both print as 0.1.
      std::snprintf(b, sizeof b, "%.7g", double(std::strtof(v.text.c_str(), nullptr)));
      return b;
    }
    case 62: {
      char b[40];
      // Fifteen significant digits survive the trip through a double, so differences in the last,
      // inexact digits do not count.
      std::snprintf(b, sizeof b, "%.15g", std::strtod(v.text.c_str(), nullptr));
      return b;
    }
    case 58: case 61: case 40: case 42: {
      // Only the script's dates are moved; the decoded rows already hold the later ones.
      int shift = (fromScript && table == "Orders") ? pins.ordersYearShift : 0;
      std::string t = CanonicalDateTime(v, shift);
      // Sixteen characters keep the text up to the minute, as in "1996-07-04 12:30"; the ten
      // characters below keep just the date.
      if (col.m_nSystemTypeId == 58 && !t.empty()) t = t.substr(0, 16);
      if (col.m_nSystemTypeId == 40 && !t.empty()) t = t.substr(0, 10);
      // A literal that was not understood keeps its raw text behind a question mark, so it can
      // equal only the same raw text and shows up in the problem list.
      return t.empty() ? "?" + v.text : t;
    }
    case 173: case 165: case 34: {
      std::string h = v.text;
      // Fills a short value with zero bytes on the right, two digits to a byte: "0102" in a column
      // of length 4 becomes "01020000".
      if (col.m_nSystemTypeId == 173 && h.size() < 2u * col.m_nMaxLength) h.resize(2u * col.m_nMaxLength, '0');
      return "0x" + h;
    }
    case 36: {
      // Braces and letter case are not part of the value, so both are evened out.
      std::string g = v.text;
      g.erase(std::remove(g.begin(), g.end(), '{'), g.end());
      g.erase(std::remove(g.begin(), g.end(), '}'), g.end());
      for (char& c : g) c = char(std::toupper(static_cast<unsigned char>(c)));
      return g;
    }
    default:
      break;
  }
  std::string t = v.text;
  // The known differences between the scripts and the files turn the script's value
  // into the file's; the decoded value is compared as it is.
  if (col.m_nSystemTypeId == 175 || col.m_nSystemTypeId == 239) {
    // char and nchar values are stored padded with blanks to their length.
    size_t length = col.m_nSystemTypeId == 239 ? col.m_nMaxLength / 2u : col.m_nMaxLength;
    // For type 239 the length is halved above, as it counts two bytes to a character. A script
    // value "ab" for a length of 5 gains three blanks, while a value already long enough is left
    // alone.
    if (fromScript && t.size() < length) t.append(length - t.size(), ' ');
  } else if (pins.trailingBlanks) {
    // Applies to script and decoded values alike, so blanks at the end do not count on either
    // side.
    t = RTrim(t);  // halloween: the file's varchar values end in blanks the script lacks
  }
  if (fromScript && table == "Employees" && name == "address") {
    // Three addresses hold CR LF where the script has LF or nothing.
    static const std::map<std::string, std::string> kFileAddress = {
        {"507 - 20th Ave. E.Apt. 2A", "507 - 20th Ave. E.\r\nApt. 2A"},
        {"Coventry House\nMiner Rd.", "Coventry House\r\nMiner Rd."},
        {"Edgeham Hollow\nWinchester Way", "Edgeham Hollow\r\nWinchester Way"},
    };
    // The whole address must match a key; all other addresses pass through unchanged.
    auto it = kFileAddress.find(t);
    if (it != kFileAddress.end()) t = it->second;
  }
  // pr_info texts hold CR LF CR LF where the script has CR LF.
  if (fromScript && table == "pub_info" && name == "pr_info") t = ReplaceAll(t, "\r\n", "\r\n\r\n");
  // publishers.city of 9901: the script's OEM ü is the byte 0x81, U+0081 in code page 1252.
  if (fromScript && table == "publishers" && name == "city") t = ReplaceAll(t, "\xC3\xBC", "\xC2\x81");
  if (col.m_nSystemTypeId == 241) {
    // The same document: an empty element may be written <a/> or <a></a>.
    static const std::regex emptyElement("<([A-Za-z_][^ />]*)([^<>]*)></\\1>");
    // Line ends are evened out before the references are decoded, so a carriage return written as
    // &#xD; survives as data. The pattern then turns <a x="1"></a> into <a x="1"/>.
    t = std::regex_replace(DecodeCharacterReferences(ReplaceAll(t, "\r\n", "\n")), emptyElement, "<$1$2/>");
  }
  return "'" + t + "'";
}

// Running totals over all compared tables of one sample. Cells are counted for matched rows only.
struct Comparison {
  size_t scriptRows = 0, matched = 0, cells = 0;
  std::vector<std::string> problems;
};

// Drops everything up to the first dot: "dbo.Orders" becomes "Orders".
std::string TablePart(const std::string& full) {
  size_t dot = full.find('.');
  return dot == std::string::npos ? full : full.substr(dot + 1);
}

// Compares one table: every script row must be found among the decoded rows.
void CompareTable(DatabaseFiles& files, StructTable& table, const std::vector<const ScriptInsert*>& script,
                  const Pins& pins, Comparison* out) {
  std::string tname = TablePart(table.m_strTableName);
  // This local list is used up during the search: a row that has been matched gets its table name
  // cleared.
  std::vector<ScriptInsert> decoded = DecodeTableInserts(files, table);
  // Both this map and insertable point into the table's column list, which must not change while
  // they are in use.
  std::map<std::string, const StructColumn*> byName;
  for (const auto& c : table.m_listColumns) byName[Lower(c.m_strColumnName)] = &c;
  // The columns an INSERT without a column list supplies, in table order. Identity and computed
  // columns and those of type 189 take no value there.
  std::vector<const StructColumn*> insertable;
  for (const auto& c : table.m_listColumns)
    if (c.m_strIdentityIncrement.empty() && c.m_nSystemTypeId != 189 && !c.m_bIsComputed) insertable.push_back(&c);

  // Turns a row into canonical cells in the order of cols, so a script row and a decoded row can
  // be compared index by index. False means the row cannot be laid over these columns.
  auto rowKey = [&](const ScriptInsert& ins, bool fromScript, const std::vector<std::string>& cols,
                    std::vector<std::string>* cells) -> bool {
    std::map<std::string, const SqlLiteral*> val;
    if (ins.columns.empty()) {
      // Values are paired by position here, so a differing count would put them under the wrong
      // columns.
      if (ins.values.size() != insertable.size()) return false;
      for (size_t i = 0; i < insertable.size(); ++i) val[Lower(insertable[i]->m_strColumnName)] = &ins.values[i];
    } else {
      for (size_t i = 0; i < ins.columns.size() && i < ins.values.size(); ++i) val[Lower(ins.columns[i])] = &ins.values[i];
    }
    for (const auto& c : cols) {
      auto it = val.find(c);
      auto col = byName.find(c);
      if (col == byName.end()) return false;
      if (it == val.end()) {
        // A placeholder keeps the cells aligned with cols when the row has no value for a column.
        cells->push_back("(absent)");
        continue;
      }
      cells->push_back(Canonical(*col->second, tname, *it->second, fromScript, pins));
    }
    return true;
  };

  std::multiset<std::string> pool;
  std::vector<std::vector<std::string>> poolRows;
  for (const auto* s : script) {
    ++out->scriptRows;
    std::vector<std::string> cols;
    if (s->columns.empty())
      for (auto* c : insertable) cols.push_back(Lower(c->m_strColumnName));
    else
      for (auto& c : s->columns) cols.push_back(Lower(c));
    std::vector<std::string> want;
    if (!rowKey(*s, true, cols, &want)) {
      // The row is already in scriptRows but never reaches matched, so it also fails the final
      // count.
      out->problems.push_back(tname + " line " + std::to_string(s->line) + ": script row does not fit the table");
      continue;
    }
    // Find a decoded row equal on every column the script names (CALL cells match anything).
    bool found = false;
    std::string nearest;
    size_t bestEqual = 0;
    for (size_t di = 0; di < decoded.size(); ++di) {
      // An empty table name marks a decoded row as taken. Without this, two identical script rows
      // could both be satisfied by one row of the file.
      if (decoded[di].table.empty()) continue;
      std::vector<std::string> have;
      if (!rowKey(decoded[di], false, cols, &have)) continue;
      size_t equal = 0;
      std::string diff;
      for (size_t k = 0; k < want.size(); ++k) {
        if (want[k] == "CALL" || want[k] == have[k]) ++equal;
        else diff += " " + cols[k] + ": script " + want[k].substr(0, 80) + " file " + have[k].substr(0, 80) + ";";
      }
      if (equal == want.size()) {
        found = true;
        decoded[di].table.clear();  // each decoded row matches one script row
        break;
      }
      // Remembers the differences of the decoded row that agrees in most cells, the first one on a
      // tie. If no row shares a cell, the message carries just the table and line.
      if (equal > bestEqual) {
        bestEqual = equal;
        nearest = diff;
      }
    }
    if (found) {
      ++out->matched;
      out->cells += want.size();
    } else {
      out->problems.push_back(tname + " line " + std::to_string(s->line) + ":" + nearest);
    }
  }
}

// A null skipTag keeps the whole script, and an expectRows of 0 turns the row count check off.
struct SampleCase {
  const char* file;
  const char* script;
  const char* skipTag;
  size_t expectRows;
  Pins pins;
  std::set<std::string> tablesOutsideScript;  // tables the program added after the script ran
};

void RunSample(const SampleCase& sc) {
  std::string path = SamplePath(sc.file);
  std::string text = ReadWholeFile(std::string(MQ_SAMPLES_DIR) + "/scripts/" + sc.script);
  if (path.empty() || text.empty()) MQ_SAMPLE_MISSING("sample");
  if (sc.skipTag) text = RemoveSkippedBlocks(text, sc.skipTag);
  auto s = OpenSample(path);
  // The ASSERT macros return from the current function, which is why this helper returns void.
  ASSERT_TRUE(s->ok);
  ASSERT_FALSE(s->engine->catalog().m_listTables.empty()) << "the catalog yields no tables";
  // Holds pointers into inserts, so that list must stay unchanged until the comparisons are done.
  // Names are lower-cased to match tables whatever their case.
  std::map<std::string, std::vector<const ScriptInsert*>> byTable;
  auto inserts = ParseInserts(text);
  for (const auto& i : inserts) {
    // Statements that use variables are left out and do not count as script rows.
    if (!i.usesVariables) byTable[Lower(i.table)].push_back(&i);
  }
  Comparison cmp;
  for (auto& t : s->engine->catalog().m_listTables) {
    auto it = byTable.find(Lower(TablePart(t->m_strTableName)));
    if (it == byTable.end()) continue;
    CompareTable(*s->engine, *t, it->second, sc.pins, &cmp);
    // Whatever is left after the loop is a script table that the catalog lacks, reported below.
    byTable.erase(it);
  }
  for (const auto& [t, rows] : byTable) {
    ADD_FAILURE() << "script table " << t << " (" << rows.size() << " rows) not found";
  }
  // The comparison of matched with scriptRows would still hold if the parser lost statements; a
  // fixed count catches that.
  if (sc.expectRows) {
    EXPECT_EQ(cmp.scriptRows, sc.expectRows);
  }
  EXPECT_EQ(cmp.matched, cmp.scriptRows);
  // Caps the detail at 15 messages; the counts above still cover every row.
  for (size_t i = 0; i < cmp.problems.size() && i < 15; ++i) {
    ADD_FAILURE() << cmp.problems[i];
  }
  std::printf("%s: %zu script rows, %zu found, %zu cells equal\n", sc.file, cmp.scriptRows, cmp.matched, cmp.cells);
}

TEST(RowsSamplesTest, Northwind2008) { RunSample({"northwnd.mdf", "instnwnd.sql", nullptr, 3308, {}, {}}); }

TEST(RowsSamplesTest, NorthwindUpgradedFrom2000) {
  Pins p;
  // An order of 1996 in the script is looked for as 2012 in the file.
  p.ordersYearShift = 16;
  RunSample({"northwnd-2008r2-from2000.mdf", "instnwnd.sql", nullptr, 3308, p, {}});
}

TEST(RowsSamplesTest, Northwind2000) { RunSample({"northwnd-2000.mdf", "instnwnd.sql", nullptr, 3308, {}, {}}); }

TEST(RowsSamplesTest, Pubs) { RunSample({"pubs.mdf", "instpubs.sql", nullptr, 255, {}, {}}); }

TEST(RowsSamplesTest, Halloween2012) {
  Pins p;
  p.trailingBlanks = true;
  // With 0 expected rows, the test only asks that every parsed script row is found.
  RunSample({"halloween-2012.mdf", "halloween-2012.sql", nullptr, 0, p, {}});
}

TEST(RowsSamplesTest, BlToolkit2005) { RunSample({"bltoolkit-2005.mdf", "bltoolkit-2005.sql", "Sql2005", 0, {}, {}}); }

}  // namespace
}  // namespace mq::fixture
