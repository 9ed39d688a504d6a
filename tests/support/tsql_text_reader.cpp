#include "tests/support/tsql_text_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tests/support/server_text.h"

namespace mq::fixture::tds {
namespace {

// A value 0x... (type 0xA5) or NULL at text[*at] into *p; false when there is neither.
bool ReadBinaryOrNull(std::string_view text, size_t* at, TdsParam* p) {
  size_t& i = *at;
  if (text.substr(i, 4) == "NULL") {
    i += 4;
    p->isNull = true;
    return true;
  }
  if (text.substr(i, 2) != "0x") return false;
  p->type = 0xA5;
  for (i += 2; i + 1 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i])); i += 2)
    p->bytes.push_back(static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
  return true;
}

// The offset of the quote that closes the constant opened by the quote at text[open]
// ("''" inside stands for a quote); npos when none does.
size_t ClosingQuote(std::string_view text, size_t open) {
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] != '\'') continue;
    if (i + 1 < text.size() && text[i + 1] == '\'') {
      ++i;
      continue;
    }
    return i;
  }
  return std::string_view::npos;
}

// One "exec sp_executesql N'...',N'...',value ..." call at text[*i] (values N'...',
// 0x... or NULL), read into *call; false when there is none.
bool ParseExecCall(std::string_view text, size_t* at, TdsRequest* call) {
  constexpr std::string_view kExec = "exec sp_executesql ";
  size_t& i = *at;
  auto skipBlanks = [&] {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t')) ++i;
  };
  skipBlanks();
  if (text.substr(i, kExec.size()) != kExec) return false;
  i += kExec.size();
  call->kind = TdsRequest::Kind::kRpc;
  call->procName = "sp_executesql";
  for (size_t arg = 0;; ++arg) {
    skipBlanks();
    TdsParam p;
    if (text.substr(i, 2) == "N'") {
      const size_t start = i + 2, close = ClosingQuote(text, i + 1);
      if (close == std::string_view::npos) return false;
      std::string value = ReadConstantBody(text.substr(start, close - start));
      i = close + 1;
      p.type = 0xE7;
      p.bytes = TextToWide(value);
      if (arg == 0) call->text = value;
    } else if (!ReadBinaryOrNull(text, &i, &p)) {
      return false;
    }
    if (arg >= 2) {
      p.name = "@P" + std::to_string(arg - 1);
      call->params.push_back(std::move(p));
    }
    skipBlanks();
    if (i < text.size() && text[i] == ',') {
      ++i;
      continue;
    }
    return true;
  }
}

// A constant N'...' at text[*at], its body as the server reads it; false when there is none.
bool ReadNationalConstant(std::string_view text, size_t* at, std::string* value) {
  if (text.substr(*at, 2) != "N'") return false;
  const size_t close = ClosingQuote(text, *at + 1);
  if (close == std::string_view::npos) return false;
  *value = ReadConstantBody(text.substr(*at + 2, close - *at - 2));
  *at = close + 1;
  return true;
}

// The constants of a value list (N'...' as UTF-16LE of type 0xE7, 0x... of type 0xA5)
// in order, named @P1...: the values a row alone binds. NULL, numbers and other texts
// are left out: a row alone writes them into its statement.
std::vector<TdsParam> ValueConstants(std::string_view list) {
  std::vector<TdsParam> out;
  for (size_t i = 0; i < list.size();) {
    TdsParam p;
    std::string value;
    if (ReadNationalConstant(list, &i, &value)) {
      p.type = 0xE7;
      p.bytes = TextToWide(value);
    } else if (!ReadBinaryOrNull(list, &i, &p)) {
      // Another item: to the next comma outside quotes and parentheses.
      int depth = 0;
      for (; i < list.size() && !(depth == 0 && list[i] == ','); ++i) {
        if (list[i] == '\'') i = std::min(list.find('\'', i + 1), list.size() - 1);
        depth += list[i] == '(' ? 1 : list[i] == ')' ? -1 : 0;
      }
      ++i;
      continue;
    }
    if (!p.isNull) {
      p.name = "@P" + std::to_string(out.size() + 1);
      out.push_back(std::move(p));
    }
    while (i < list.size() && list[i] != ',') ++i;
    ++i;
  }
  return out;
}

// The items of a list split at its commas outside quotes and parentheses.
std::vector<std::string_view> SplitOutside(std::string_view text) {
  std::vector<std::string_view> out;
  size_t start = 0;
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\'') {
      size_t close = text.find('\'', i + 1);
      i = close == std::string_view::npos ? text.size() : close;
    } else if (text[i] == '(') {
      ++depth;
    } else if (text[i] == ')') {
      --depth;
    } else if (text[i] == ',' && depth == 0) {
      out.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(text.substr(start));
  return out;
}

// One constant of a call at text[*at] (N'...', '...', 0x..., NULL or a number) as
// written; false when there is none.
bool ReadCallConstant(std::string_view text, size_t* at, std::string* constant) {
  size_t i = *at;
  if (text.substr(i, 2) == "N'") ++i;
  if (i < text.size() && text[i] == '\'') {
    const size_t close = ClosingQuote(text, i);
    if (close == std::string_view::npos) return false;
    i = close + 1;
  } else {
    while (i < text.size() && text[i] != ',' && text[i] != '\n') ++i;
  }
  *constant = std::string(text.substr(*at, i - *at));
  *at = i;
  return !constant->empty();
}

// statements with each parameter named in values written as its constant (outside
// quotes and brackets).
std::string WithConstants(std::string_view statements, const std::map<std::string, std::string>& values) {
  std::string out;
  for (size_t i = 0; i < statements.size(); ++i) {
    char c = statements[i];
    if (c == '\'' || c == '[') {
      // To the closing quote or bracket; a doubled one stands for itself and goes on.
      const char end = c == '[' ? ']' : '\'';
      size_t close = i;
      do {
        close = statements.find(end, close + 1);
        if (close == std::string_view::npos) close = statements.size() - 1;
      } while (close + 1 < statements.size() && statements[close + 1] == end && ++close);
      out.append(statements.substr(i, close - i + 1));
      i = close;
      continue;
    }
    if (c == '@') {
      size_t end = i + 1;
      while (end < statements.size() && std::isalnum(static_cast<unsigned char>(statements[end]))) ++end;
      auto value = values.find(std::string(statements.substr(i, end - i)));
      if (value != values.end()) {
        out += value->second;
        i = end - 1;
        continue;
      }
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace

// The statements of a text, one a line: lines split outside quotes, brackets and
// comments, each with the line (from 1) it starts on; empty lines are left out.
std::vector<std::pair<std::string, uint32_t>> StatementLines(const std::string& text) {
  std::vector<std::pair<std::string, uint32_t>> out;
  uint32_t line = 1, startLine = 1;
  size_t start = 0;
  auto end = [&](size_t at) {
    std::string s = text.substr(start, at - start);
    if (!s.empty() && s.back() == '\r') s.pop_back();
    if (s.find_first_not_of(" \t\r") != std::string::npos) out.emplace_back(s, startLine);
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    auto skipTo = [&](std::string_view close) {
      size_t at = text.find(close, i + 1);
      size_t stop = at == std::string::npos ? text.size() : at + close.size() - 1;
      for (size_t k = i + 1; k <= stop && k < text.size(); ++k) line += text[k] == '\n';
      i = stop;
    };
    if (c == '\'' || c == '"') {
      skipTo(std::string_view(&text[i], 1));
    } else if (c == '[') {
      skipTo("]");
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      skipTo("*/");
    } else if (c == '\n') {
      end(i);
      start = i + 1;
      startLine = ++line;
    }
  }
  end(text.size());
  return out;
}

// The calls of a batch written as "exec sp_executesql ..." calls; empty when the batch
// is not one.
std::vector<TdsRequest> ExecCalls(std::string_view text) {
  std::vector<TdsRequest> calls;
  size_t i = 0;
  while (text.find_first_not_of(" \r\n\t", i) != std::string_view::npos) {
    TdsRequest call;
    if (!ParseExecCall(text, &i, &call)) return {};
    calls.push_back(std::move(call));
  }
  return calls;
}

// Keeps a row shape's procedure made by text; false when text is not one.
bool KeepRowProcedure(std::string_view text, RowProcedures* procedures) {
  constexpr std::string_view kRun = " as\nbegin try exec sp_executesql ";
  const size_t space = text.find(' ', kProcedureHead.size()), as = text.find(kRun);
  if (text.substr(0, kProcedureHead.size()) != kProcedureHead || as == std::string_view::npos || space > as)
    return false;
  RowProcedure procedure;
  size_t at = as + kRun.size();
  if (!ReadNationalConstant(text, &at, &procedure.statements)) return false;
  for (std::string_view declared : SplitOutside(text.substr(space + 1, as - space - 1)))
    if (declared.substr(0, 3) != "@k ") procedure.names.emplace_back(declared.substr(0, declared.find(' ')));
  (*procedures)[std::string(text.substr(17, space - 17))] = std::move(procedure);  // "#mq_row<N>"
  return true;
}

// The rows of a group batch, each as the statements its procedure runs with its values
// written in, with the constants of its value list as params; empty when the batch is
// not one.
std::vector<TdsRequest> GroupCalls(std::string_view text, const RowProcedures& procedures) {
  if (text.substr(0, kGroupHead.size()) != kGroupHead) return {};
  std::vector<TdsRequest> calls;
  size_t i = kGroupHead.size();
  while (text.substr(i, 5) == "exec ") {
    size_t space = text.find(' ', i + 5), comma = text.find_first_of(",\n", i + 5);
    if (space == std::string_view::npos || comma == std::string_view::npos) return {};
    auto procedure = procedures.find(std::string(text.substr(i + 5, space - i - 5)));
    if (procedure == procedures.end()) return {};
    const int64_t place = std::atoll(std::string(text.substr(space + 1, comma - space - 1)).c_str());
    i = comma;
    std::map<std::string, std::string> values;
    std::string list;
    for (const std::string& name : procedure->second.names) {
      std::string constant;
      if (text.substr(i, 1) != ",") return {};
      ++i;
      if (!ReadCallConstant(text, &i, &constant)) return {};
      list += (list.empty() ? "" : ",") + constant;
      values[name] = std::move(constant);
    }
    if (text.substr(i, 1) != "\n") return {};
    ++i;
    TdsRequest row;
    row.kind = TdsRequest::Kind::kRpc;
    row.text = WithConstants(procedure->second.statements, values);
    row.params = ValueConstants(list);
    row.place = place;
    calls.push_back(std::move(row));
  }
  if (text.substr(i) != kGroupTail) return {};
  return calls;
}

bool IsInsert(std::string_view statement) {
  size_t at = statement.find_first_not_of(" \t");
  if (at == std::string_view::npos || statement.size() - at < 6) return false;
  std::string head(statement.substr(at, 6));
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "insert";
}

}  // namespace mq::fixture::tds
