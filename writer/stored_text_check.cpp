#include "writer/stored_text_check.h"

#include <algorithm>
#include <vector>

#include "values/sql_names.h"
#include "writer/sql_tokenizer.h"

namespace mq {
namespace {

using Kind = SqlTokenKind;

// The word operators between two operands; NOT also stands before LIKE, IN and BETWEEN.
constexpr std::string_view kBinaryWords[] = {"AND", "OR", "LIKE", "IN", "IS", "BETWEEN", "ESCAPE", "COLLATE"};
constexpr std::string_view kNegatedWords[] = {"LIKE", "IN", "BETWEEN"};
// Words that may stand before an operand.
constexpr std::string_view kPrefixWords[] = {"NOT", "EXISTS", "ALL", "ANY", "SOME"};

template <size_t N>
bool IsOneOf(const SqlToken& t, const std::string_view (&words)[N]) {
  return std::any_of(std::begin(words), std::end(words), [&](std::string_view w) { return t.IsWord(w); });
}

std::string At(size_t offset) { return " at offset " + std::to_string(offset); }

// The token as a message shows it: in double quotes, at most 20 bytes, cut before a
// character.
std::string Shown(const SqlToken& t) {
  size_t n = std::min<size_t>(t.text.size(), 20);
  while (n < t.text.size() && n > 0 && (static_cast<unsigned char>(t.text[n]) & 0xC0) == 0x80) --n;
  return "\"" + std::string(t.text.substr(0, n)) + (n < t.text.size() ? "...\"" : "\"");
}

Status Refuse(const std::string& what) { return Status::Corrupt(what); }

enum class Frame : uint8_t { kParen, kBrace, kCase };
// What the expression needs next, outside every frame.
enum class Want : uint8_t { kOperand, kOperator, kNegatedOperator, kMemberName };
// Where the expression stands: inside a statement the writers compose (nothing may
// follow it), or at the end of a stored statement (one ";" and comments may).
enum class ExpressionEnd : uint8_t { kEmbedded, kStatement };

// A token inside a frame: only the nesting counts there, since nothing inside an open
// parenthesis, brace or CASE can end the statement.
Status Nest(std::vector<Frame>& frames, const SqlToken& t) {
  auto close = [&](Frame want, const char* what) {
    if (frames.back() != want) return Refuse(std::string(what) + " that closes what it did not open" + At(t.offset));
    frames.pop_back();
    return Status::Ok();
  };
  switch (t.kind) {
    case Kind::kOpenParen: frames.push_back(Frame::kParen); break;
    case Kind::kOpenBrace: frames.push_back(Frame::kBrace); break;
    case Kind::kCloseParen: return close(Frame::kParen, "a \")\"");
    case Kind::kCloseBrace: return close(Frame::kBrace, "a \"}\"");
    case Kind::kWord:
      if (t.IsWord("CASE")) frames.push_back(Frame::kCase);
      if (t.IsWord("END")) return close(Frame::kCase, "an END");
      break;
    default: break;
  }
  return Status::Ok();
}

// One step outside every frame: operands and operators alternate.
Status Step(std::vector<Frame>& frames, Want& want, bool& afterName, const SqlToken& t) {
  if (t.kind == Kind::kCloseParen || t.kind == Kind::kCloseBrace)
    return Refuse("a " + Shown(t) + " that closes more than was opened" + At(t.offset));
  auto operand = [&](bool name) {
    want = Want::kOperator;
    afterName = name;
    return Status::Ok();
  };
  auto open = [&](Frame f) {
    frames.push_back(f);  // the closed frame is the operand
    return Status::Ok();
  };
  switch (want) {
    case Want::kOperand:
      switch (t.kind) {
        case Kind::kOperator:
          if (t.text == "+" || t.text == "-" || t.text == "~") return Status::Ok();
          break;
        case Kind::kWord:
          if (IsOneOf(t, kPrefixWords)) return Status::Ok();
          if (t.IsWord("CASE")) return open(Frame::kCase);
          if (IsOneOf(t, kBinaryWords) || t.IsWord("END")) break;
          return operand(true);
        case Kind::kBracketName:
        case Kind::kQuotedName: return operand(true);
        case Kind::kString:
        case Kind::kNumber: return operand(false);
        case Kind::kOpenParen: return open(Frame::kParen);
        case Kind::kOpenBrace: return open(Frame::kBrace);
        default: break;
      }
      return Refuse(Shown(t) + " where an operand belongs" + At(t.offset));
    case Want::kNegatedOperator:
      if (IsOneOf(t, kNegatedWords)) {
        want = Want::kOperand;
        return Status::Ok();
      }
      return Refuse(Shown(t) + " after NOT where LIKE, IN or BETWEEN belongs" + At(t.offset));
    case Want::kMemberName:
      if (t.kind == Kind::kWord || t.kind == Kind::kBracketName || t.kind == Kind::kQuotedName) return operand(true);
      return Refuse(Shown(t) + " where a name belongs" + At(t.offset));
    case Want::kOperator:
      switch (t.kind) {
        case Kind::kOperator:
          if (t.text == "~") break;
          want = Want::kOperand;
          return Status::Ok();
        case Kind::kWord:
          if (t.IsWord("NOT")) {
            want = Want::kNegatedOperator;
            return Status::Ok();
          }
          if (!IsOneOf(t, kBinaryWords)) break;
          want = Want::kOperand;
          return Status::Ok();
        case Kind::kDot:
        case Kind::kScope: want = Want::kMemberName; return Status::Ok();
        case Kind::kOpenParen:
          if (afterName) return open(Frame::kParen);  // a function's arguments
          break;
        default: break;
      }
      return Refuse(Shown(t) + " where an operator belongs" + At(t.offset));
  }
  return Status::Ok();
}

Status ScanExpression(SqlTokenizer& tokens, ExpressionEnd end) {
  std::vector<Frame> frames;
  Want want = Want::kOperand;
  bool afterName = false;
  bool any = false;
  bool ended = false;  // a final ";" was read
  size_t comment = 0;  // offset + 1 of a comment after the last token, 0 when none
  for (;;) {
    const SqlToken t = tokens.Next();
    if (!tokens.ok()) return Refuse(tokens.error());
    if (t.kind == Kind::kEnd) break;
    if (t.kind == Kind::kBlank) continue;
    if (t.IsComment()) {
      if (comment == 0) comment = t.offset + 1;
      continue;
    }
    comment = 0;
    any = true;
    if (ended) return Refuse(Shown(t) + " after the end of the statement" + At(t.offset));
    if (t.kind == Kind::kSemicolon) {
      if (end == ExpressionEnd::kStatement && frames.empty() && want == Want::kOperator) {
        ended = true;
        continue;
      }
      return Refuse("a \";\"" + At(t.offset));
    }
    const bool nested = !frames.empty();
    Status s = nested ? Nest(frames, t) : Step(frames, want, afterName, t);
    if (!s.ok()) return s;
    if (nested && frames.empty()) {
      want = Want::kOperator;  // the group or CASE just closed is an operand
      afterName = false;
    }
  }
  if (!frames.empty())
    return Refuse(frames.back() == Frame::kCase ? "a CASE without its END" : "a parenthesis or brace that is never closed");
  if (!any) return Refuse("no expression");
  if (want != Want::kOperator) return Refuse("an expression that ends where an operand belongs");
  if (end == ExpressionEnd::kEmbedded && comment != 0)
    return Refuse("a comment after the end of the expression" + At(comment - 1));
  return Status::Ok();
}

bool IsNameToken(const SqlToken& t) {
  return t.kind == Kind::kWord || t.kind == Kind::kBracketName || t.kind == Kind::kQuotedName;
}

// The name inside a bracketed or double-quoted token, its doubled closing character
// made single.
std::string Undelimited(std::string_view token) {
  const char close = token.back();
  std::string out;
  for (size_t i = 1; i + 1 < token.size(); ++i) {
    out += token[i];
    if (token[i] == close) ++i;
  }
  return out;
}

}  // namespace

Status CheckOneExpression(std::string_view text) {
  SqlTokenizer tokens(text);
  return ScanExpression(tokens, ExpressionEnd::kEmbedded);
}

const char* ModuleKeyword(ModuleKind kind) {
  switch (kind) {
    case ModuleKind::kView: return "VIEW";
    case ModuleKind::kProcedure: return "PROCEDURE";
    case ModuleKind::kFunction: return "FUNCTION";
    case ModuleKind::kTrigger: return "TRIGGER";
  }
  return "";
}

Status CheckModuleStart(std::string_view text, ModuleKind kind) {
  SqlTokenizer tokens(text);
  bool fits = tokens.NextSignificant().IsWord("CREATE");
  if (fits) {
    const SqlToken t = tokens.NextSignificant();
    fits = t.IsWord(ModuleKeyword(kind)) || (kind == ModuleKind::kProcedure && t.IsWord("PROC"));
  }
  // The body is the server's to read, but a NUL in it is no text the module held.
  if (size_t nul = text.find('\0'); fits && nul != std::string_view::npos)
    return Refuse("a NUL character" + At(nul));
  if (fits) return Status::Ok();
  if (!tokens.ok()) return Refuse(tokens.error());
  return Refuse(std::string("its text does not begin with CREATE ") + ModuleKeyword(kind));
}

Status CheckRuleOrDefaultText(std::string_view text, BoundObjectKind kind) {
  const char* keyword = kind == BoundObjectKind::kRule ? "RULE" : "DEFAULT";
  SqlTokenizer tokens(text);
  auto refuse = [&](const std::string& why) { return Refuse(tokens.ok() ? why : tokens.error()); };
  if (!tokens.NextSignificant().IsWord("CREATE") || !tokens.NextSignificant().IsWord(keyword))
    return refuse(std::string("its text does not begin with CREATE ") + keyword);
  SqlToken t = tokens.NextSignificant();
  if (!IsNameToken(t)) return refuse("no name after CREATE " + std::string(keyword));
  t = tokens.NextSignificant();
  if (t.kind == Kind::kDot) {
    if (!IsNameToken(tokens.NextSignificant())) return refuse("no name after the schema");
    t = tokens.NextSignificant();
  }
  if (!t.IsWord("AS")) return refuse("no AS after the name");
  return ScanExpression(tokens, ExpressionEnd::kStatement);
}

Status QuoteObjectName(std::string_view stored, std::string* quoted) {
  SqlTokenizer tokens(stored);
  std::vector<std::string> parts(1);
  bool partRead = false;
  for (;;) {
    const SqlToken t = tokens.Next();
    if (!tokens.ok()) return Refuse(tokens.error());
    if (t.kind == Kind::kEnd) break;
    if (t.kind == Kind::kBlank) continue;
    if (t.kind == Kind::kDot) {
      if (parts.size() == 4) return Refuse("more than four parts" + At(t.offset));
      if (!partRead && parts.size() == 1) return Refuse("no name before the first \".\"");
      parts.emplace_back();
      partRead = false;
      continue;
    }
    if (partRead) return Refuse(Shown(t) + " where a \".\" belongs" + At(t.offset));
    if (t.kind == Kind::kBracketName || t.kind == Kind::kQuotedName) {
      parts.back() = Undelimited(t.text);
      if (parts.back().empty()) return Refuse("an empty name" + At(t.offset));
    } else if (t.kind == Kind::kWord && t.text[0] != '@' && t.text[0] != '$') {
      parts.back() = std::string(t.text);
    } else {
      return Refuse(Shown(t) + " in the name" + At(t.offset));
    }
    partRead = true;
  }
  if (!partRead) return Refuse(parts.size() == 1 ? "no name" : "no name after the last \".\"");
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i != 0) out += '.';
    if (!parts[i].empty()) out += BracketName(parts[i]);
  }
  *quoted = std::move(out);
  return Status::Ok();
}

}  // namespace mq
