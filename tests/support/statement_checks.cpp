/*
 * Walks a statement once, character by character, with a state that tells plain text from
 * bracketed names and the two kinds of quoted text. Parentheses and commas count in plain text
 * alone. A fault met on the way is returned at once with its zero-based offset; what is still open
 * is judged at the end.
 */
#include "tests/support/statement_checks.h"

namespace mq::fixture {

std::string StatementShapeFault(const std::string& sql) {
  enum { kPlain, kBracket, kQuote, kDoubleQuote } state = kPlain;
  int depth = 0;
  for (size_t i = 0; i < sql.size(); ++i) {
    char c = sql[i];
    switch (state) {
      case kPlain:
        if (c == '[') state = kBracket;
        else if (c == '\'') state = kQuote;
        else if (c == '"') state = kDoubleQuote;
        else if (c == ']') return "']' outside a bracketed name at " + std::to_string(i);
        else if (c == '(') ++depth;
        else if (c == ')') {
          // Testing at each ')' rejects ")(", whose totals would balance.
          if (--depth < 0) return "')' without '(' at " + std::to_string(i);
          size_t j = i;
          while (j > 0 && sql[j - 1] == ' ') --j;
          // In "(a, )" the step back over the blank stops behind the comma, and the fault is
          // reported at 4.
          if (j > 0 && sql[j - 1] == ',') return "', )' at " + std::to_string(i);
        }
        break;
      case kBracket:
        if (c == ']') {
          // A doubled bracket belongs to the name, so "[a]]b]" closes at its last character.
          if (i + 1 < sql.size() && sql[i + 1] == ']') ++i;
          else state = kPlain;
        }
        break;
      case kQuote:
        if (c == '\'') {
          if (i + 1 < sql.size() && sql[i + 1] == '\'') ++i;
          else state = kPlain;
        }
        break;
      case kDoubleQuote:
        if (c == '"') {
          if (i + 1 < sql.size() && sql[i + 1] == '"') ++i;
          else state = kPlain;
        }
        break;
    }
  }
  if (state == kBracket) return "unclosed '['";
  if (state == kQuote) return "unclosed quote";
  if (state == kDoubleQuote) return "unclosed double quote";
  if (depth != 0) return "unbalanced parentheses";
  return "";
}

}  // namespace mq::fixture
