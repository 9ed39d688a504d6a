// The checks a text read from the data file passes before the save puts it into a
// statement. The catalog keeps some objects only as their T-SQL text, which the
// writers paste into statements of their own or send whole; a damaged or hostile file
// could otherwise make the save run a statement the database never held. A text that
// passes is sent unchanged; one that does not is not sent at all (the writer reports
// it), so nothing is ever repaired or guessed here.
//
// Each check returns Ok or a Corrupt status whose message says what is wrong and where
// ("a \")\" that closes more than was opened at offset 5"). All of them read the text
// with SqlTokenizer, so a text it cannot split for certain fails every check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace mq {

// A CHECK, DEFAULT or computed-column expression as the writers embed it
// ("CHECK (" + text + ")", "default " + text + " For [c]", "AS " + text + ","): one
// expression and nothing else. Literals, names and comments are closed; parentheses,
// braces and CASE ... END are balanced and none closes more than it opened; there is
// no ";" and no ","; outside parentheses operands and operators alternate (the
// operators include AND, OR, NOT, LIKE, IN, IS, BETWEEN, ESCAPE, COLLATE), so that no
// clause or statement can follow the expression; after its last token only blanks.
Status CheckOneExpression(std::string_view text);

enum class ModuleKind : uint8_t { kView, kProcedure, kFunction, kTrigger };
// "VIEW", "PROCEDURE", "FUNCTION", "TRIGGER".
const char* ModuleKeyword(ModuleKind kind);
// A module text, sent whole as its own statement: after blanks and comments it begins
// with CREATE and the kind's keyword (PROC also for a procedure), letters in any case.
// Only the start is checked, and that the text holds no NUL: a module's body may hold
// statements of its own, and a CREATE of these kinds takes the rest of the text as its body.
Status CheckModuleStart(std::string_view text, ModuleKind kind);

enum class BoundObjectKind : uint8_t { kRule, kDefault };
// The stored text of a rule or a default object, sent whole: CREATE RULE (CREATE
// DEFAULT), a name of one or two parts, AS and one expression as CheckOneExpression
// takes it, then nothing but blanks, comments and one ";".
Status CheckRuleOrDefaultText(std::string_view text, BoundObjectKind kind);

// A stored multi-part object name ("[Sales].[dbo].[Customer]", "dbo.Orders",
// "\"my db\" . dbo . T"): one to four parts separated by ".", blanks around the dots
// allowed; each part a bracketed name ("]]" inside), a double-quoted one (two double
// quotes inside) or a plain identifier; a middle part may be left out ("db..T"). On Ok,
// *quoted is the name with every part bracketed and escaped ("[db]..[T]").
Status QuoteObjectName(std::string_view stored, std::string* quoted);

}  // namespace mq
