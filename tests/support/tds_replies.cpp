#include "tests/support/tds_session.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace mq::fixture {

using namespace tds;

std::optional<TdsRule> TdsSession::RuleFor(const TdsRequest& q) {
  std::lock_guard<std::mutex> lock(owner.mutex_);
  for (const TdsRule& rule : owner.rules_)
    if (!rule.contains.empty() && q.text.find(rule.contains) != std::string::npos) return rule;
  return std::nullopt;
}

std::optional<TdsRule> TdsSession::RuleForStatement(const std::string& statement) {
  TdsRequest one;
  one.text = statement;
  return RuleFor(one);
}

void TdsSession::PutStatementEnd(std::string& o, bool inProc, uint16_t status, uint64_t rows) {
  if (Shape() == TdsReplyShape::kNocountOn) {
    if (inProc) return;
    status &= static_cast<uint16_t>(~0x10);
    rows = 0;
  }
  PutDone(o, inProc ? 0xFF : 0xFD, status, rows);
}

void TdsSession::PutProcEnd(std::string& o, bool refused, bool aborted, uint64_t rows, uint16_t more) {
  o.push_back(static_cast<char>(0x79));
  PutLe(o, 0, 4);
  uint16_t status = 0;
  switch (Shape()) {
    case TdsReplyShape::kCountError:
      status = aborted ? 0x02 : 0x10;
      break;
    case TdsReplyShape::kCountNoError:
      status = 0x10;
      break;
    case TdsReplyShape::kNoCountError:
    case TdsReplyShape::kNocountOn:
      status = refused || aborted ? 0x02 : 0x00;
      break;
    case TdsReplyShape::kNoCountNoError:
      break;
  }
  PutDone(o, 0xFE, static_cast<uint16_t>(status | more), status & 0x10 ? rows : 0);
}

void TdsSession::Keep(const std::string& statement, const TdsRequest& q, size_t first) {
  TdsStoredRow row{statement, {}};
  if (first < q.params.size()) row.values.assign(q.params.begin() + static_cast<std::ptrdiff_t>(first), q.params.end());
  std::lock_guard<std::mutex> lock(owner.mutex_);
  owner.inserted_.push_back(statement);
  owner.stored_.push_back(std::move(row));
}

bool TdsSession::EndsBefore(const std::optional<TdsRule>& rule, std::string& o, uint32_t line) {
  if (!rule) return false;
  if (rule->holdsReply) {
    Hold();
    return true;
  }
  if (rule->closeConnection) {
    CloseAfter(o);
    return true;
  }
  if (rule->delayMs > 0 && DelayAfter(o, rule->delayMs)) return true;
  if (rule->errorNumber && rule->severity >= 20) {
    EndSession(o, *rule, line);
    return true;
  }
  return false;
}

bool TdsSession::AnswerStatements(const TdsRequest& q, bool rpc, bool last) {
  std::vector<std::pair<std::string, uint32_t>> lines = StatementLines(q.text);
  std::string o;
  bool aborted = false, refused = false;
  uint64_t inserted = 0;
  for (size_t i = 0; i < lines.size() && !aborted; ++i) {
    const auto& [statement, line] = lines[i];
    // After the last statement of a batch no DONE follows.
    const uint16_t more = rpc || i + 1 < lines.size() ? 0x01 : 0x00;
    std::optional<TdsRule> rule = RuleForStatement(statement);
    if (EndsBefore(rule, o, line)) return false;
    if (rule && rule->errorNumber) {
      PutError(o, *rule->errorNumber, rule->errorMessage, line, rule->severity);
      aborted = rule->abortsBatch;
      refused = true;
      PutStatementEnd(o, rpc, static_cast<uint16_t>(0x02 | (aborted && !rpc ? 0 : more)), 0);
    } else if (IsInsert(statement)) {
      Keep(statement, q, q.procId == 10 ? 2 : 0);  // sp_executesql: statement, declarations
      PutStatementEnd(o, rpc, static_cast<uint16_t>(0x10 | more), 1);
      inserted = 1;
    } else {
      PutStatementEnd(o, rpc, more, 0);
    }
  }
  if (rpc) {
    // The procedure's end carries the count of its last counted statement.
    PutProcEnd(o, refused, aborted, inserted);
  } else if (lines.empty() || (o.empty() && !aborted)) {
    PutDone(o, 0xFD, 0);
  }
  Reply(o, last || aborted);
  return !aborted;
}

bool TdsSession::AnswerTryBatch(const TdsRequest& q) {
  std::string o;
  // The first line empties the session's table, unless a rule refuses its delete (the
  // batch goes on); with leadingCount that error is not the reply's first result.
  std::optional<TdsRule> empty = RuleForStatement(std::string(kGroupHead.substr(0, kGroupHead.size() - 1)));
  if (EndsBefore(empty, o, 1)) return false;
  if (empty && empty->errorNumber) {
    if (empty->leadingCount) PutDone(o, 0xFD, 0x11, 0);
    PutError(o, *empty->errorNumber, empty->errorMessage, 1, empty->severity);
    PutDone(o, 0xFD, 0x03);
  } else {
    refusedRows.clear();
  }
  for (size_t k = 0; k < q.calls.size(); ++k) {
    uint64_t inserted = 0;
    bool caught = false, escaped = false;
    for (const auto& [statement, line] : StatementLines(q.calls[k].text)) {
      std::optional<TdsRule> rule = RuleForStatement(statement);
      if (EndsBefore(rule, o, line)) return false;
      if (rule && rule->errorNumber && rule->escapesCatch) {
        // Past the CATCH: the client gets the error; the row's statements end here.
        PutError(o, *rule->errorNumber, rule->errorMessage, line, rule->severity);
        if (rule->abortsBatch) {
          PutDone(o, 0xFD, 0x02);
          Send(kReply, o);
          return false;
        }
        escaped = true;
        break;
      }
      if (rule && rule->errorNumber) {
        // The CATCH takes it: the rest of the row's statements do not run.
        refusedRows.push_back({q.calls[k].place, *rule->errorNumber, rule->severity, rule->errorMessage});
        caught = true;
        break;
      }
      if (IsInsert(statement)) {
        Keep(statement, q.calls[k], 0);
        inserted = 1;
        PutStatementEnd(o, true, 0x11, 1);
      } else {
        PutStatementEnd(o, true, 0x01, 0);
      }
    }
    if (caught)
      PutStatementEnd(o, false, 0x11, 1);  // the CATCH's insert
    else if (escaped)
      PutProcEnd(o, true, true, 0, 0x01);
    else
      PutProcEnd(o, false, false, inserted, 0x01);
  }
  PutRefusedTable(o);
  Send(kReply, o);
  return true;
}

void TdsSession::PutRefusedTable(std::string& o) {
  std::stable_sort(refusedRows.begin(), refusedRows.end(),
                   [](const Refusal& a, const Refusal& b) { return a.row < b.row; });
  PutRefusedRows(o, refusedRows.size(), [&](std::string& row, size_t i) {
    const Refusal& r = refusedRows[i];
    for (int32_t v : {int32_t(r.row), r.number, int32_t(r.severity), 1}) {
      row.push_back(4);
      PutLe(row, static_cast<uint32_t>(v), 4);
    }
    std::string u = Utf8ToUtf16(r.message);
    PutLe(row, u.size(), 2);
    row += u;
  });
}

bool TdsSession::Answer(const TdsRequest& q, bool rpc, bool last) {
  Record(q);
  if (q.eachInTry) return AnswerTryBatch(q);
  if (!rpc && q.text == kGroupTail) {
    // The refused rows read again, by a request of their own.
    std::optional<TdsRule> rule = RuleFor(q);
    std::string o;
    if (EndsBefore(rule, o, 1)) return false;
    if (rule && rule->errorNumber) {
      PutError(o, *rule->errorNumber, rule->errorMessage, 1, rule->severity);
      PutDone(o, 0xFD, 0x02);
    } else {
      PutRefusedTable(o);
    }
    Reply(o, last);
    return true;
  }
  if (!rpc && (q.text == kRefusedTableText || q.text.rfind(kProcedureHead, 0) == 0)) {
    // Only the first line: the INSERT in a procedure's body runs no row.
    std::optional<TdsRule> rule = RuleForStatement(q.text.substr(0, q.text.find('\n')));
    std::string o;
    if (EndsBefore(rule, o, 1)) return false;
    if (rule && rule->errorNumber) {
      PutError(o, *rule->errorNumber, rule->errorMessage, 1, rule->severity);
      PutDone(o, 0xFD, 0x02);
    } else {
      o = Done(0xFD, 0);
    }
    Reply(o, last);
    return true;
  }
  for (size_t i = 0; i < q.calls.size(); ++i)
    if (!AnswerStatements(q.calls[i], true, last && i + 1 == q.calls.size())) return false;
  if (!q.calls.empty()) return true;
  if (owner.eachStatement_.load() && (!rpc || q.procId == 10 || q.procName == "sp_executesql"))
    return AnswerStatements(q, rpc, last);
  std::optional<TdsRule> rule = RuleFor(q);
  uint16_t procId = q.procId;
  std::string o;
  if (EndsBefore(rule, o, 1)) return false;
  uint8_t doneToken = rpc ? 0xFE : 0xFD;
  if (rule && rule->errorNumber) {
    PutError(o, *rule->errorNumber, rule->errorMessage, 1, rule->severity);
    PutDone(o, doneToken, 0x02);
    Reply(o, last || rule->abortsBatch);
    return !rule->abortsBatch;
  }
  if (rule && rule->resultValue) {
    o.push_back(static_cast<char>(0x81));
    PutLe(o, 1, 2);
    PutLe(o, 0, 4);
    PutLe(o, 0x0001, 2);  // nullable
    o.push_back(static_cast<char>(0xE7));
    PutLe(o, 8000, 2);
    o += kCollation;
    PutBVarChar(o, "");
    o.push_back(static_cast<char>(0xD1));
    if (rule->value) {
      std::string u = Utf8ToUtf16(*rule->value);
      PutLe(o, u.size(), 2);
      o += u;
    } else {
      PutLe(o, 0xFFFF, 2);
    }
    PutDone(o, 0xFD, 0x10, 1);
    Reply(o, last);
    return true;
  }
  if (rpc && procId == 13) {  // sp_prepexec: the handle as output parameter 1
    const int32_t handle = NextHandle();
    handleTexts[handle] = q.text;
    if (IsInsert(q.text)) Keep(q.text, q, 3);
    std::string reply = PrepExecReply(handle, q.params.empty() ? "@handle" : q.params[0].name);
    Reply(reply, last);
    return true;
  }
  if (rpc && (procId == 12 || q.procName == "sp_execute") && !q.params.empty() && q.params[0].bytes.size() == 4) {
    int32_t handle = 0;
    std::memcpy(&handle, q.params[0].bytes.data(), 4);
    auto text = handleTexts.find(handle);
    if (text != handleTexts.end() && IsInsert(text->second)) Keep(text->second, q, 1);
  }
  std::string reply = rpc ? RpcDone() : Done(0xFD, 0);
  Reply(reply, last);
  return true;
}

}  // namespace mq::fixture
