// The responder's reading of the T-SQL texts this program sends: a text's statements one
// a line, a batch of "exec sp_executesql" calls, and the grouped rows' requests (the
// table of refused rows, a row shape's procedure, the batch of rows), as tds_responder.h
// tells them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/tds_responder.h"

namespace mq::fixture::tds {

// The statements of a text, one a line: lines split outside quotes, brackets and
// comments, each with the line (from 1) it starts on; empty lines are left out.
std::vector<std::pair<std::string, uint32_t>> StatementLines(const std::string& text);

// The calls of a batch written as "exec sp_executesql ..." calls; empty when the batch
// is not one.
std::vector<TdsRequest> ExecCalls(std::string_view text);

// The grouped rows' requests (see tds_responder.h): the session's refused rows' table, a row
// shape's procedures, and the batch of rows.
inline constexpr std::string_view kRefusedTableText = "create table #mq_refused(r int,n int,s int,t int,m nvarchar(4000))";
inline constexpr std::string_view kProcedureHead = "create procedure #mq_row";
inline constexpr std::string_view kGroupHead = "set nocount on;delete #mq_refused\n";
inline constexpr std::string_view kGroupTail = "select r,n,s,t,m from #mq_refused order by r";

// What the session knows of a row shape's procedure: the statements it runs and the
// names of their parameters, in the order the procedure is called with their values.
struct RowProcedure {
  std::string statements;
  std::vector<std::string> names;
};
using RowProcedures = std::map<std::string, RowProcedure>;

// Keeps a row shape's procedure made by text; false when text is not one.
bool KeepRowProcedure(std::string_view text, RowProcedures* procedures);

// The rows of a group batch, each as the statements its procedure runs with its values
// written in, with the constants of its value list as params; empty when the batch is
// not one.
std::vector<TdsRequest> GroupCalls(std::string_view text, const RowProcedures& procedures);

// Whether a statement begins with INSERT (in any case).
bool IsInsert(std::string_view statement);

}  // namespace mq::fixture::tds
