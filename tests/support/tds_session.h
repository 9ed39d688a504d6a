// One client connection of the loopback responder: its messages and packets, the login,
// and the answers its requests get (tds_session.cpp reads and sends, tds_replies.cpp
// answers by the rules and the reply shape, tds_counting.cpp counts in counting mode).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tests/support/tds_responder.h"
#include "tests/support/tds_wire.h"
#include "tests/support/tsql_text_reader.h"

namespace mq::fixture {

// One client connection.
struct TdsSession {
  TdsResponder& owner;
  int fd;
  std::string pending;  // bytes read past the current message, from pendingAt
  size_t pendingAt = 0;
  TdsCounts counts;                                  // counting mode
  std::unordered_map<int32_t, uint64_t> handleRows;  // rows of each prepared handle
  std::unordered_map<int32_t, std::string> handleTexts;  // the statement of each prepared handle
  bool closed = false;                               // a rule closed the connection
  size_t messageBytes = 0;                           // of the last message, with its packet headers
  // The row shapes' procedures the session made.
  tds::RowProcedures procedures;
  // The session's table of refused rows: what the CATCH of each row put in it since the
  // last group batch emptied it.
  struct Refusal {
    int64_t row;
    int32_t number;
    uint8_t severity;
    std::string message;
  };
  std::vector<Refusal> refusedRows;

  // The connection: messages in, packets out, the login, the run loop.
  // Reads one whole message (all packets up to end-of-message); false at the end.
  bool ReadMessage(uint8_t* type, std::string* body, int timeoutMs);
  bool ReadExact(size_t n, std::string* out, int timeoutMs);
  size_t PendingBytes() const { return pending.size() - pendingAt; }
  // endOfMessage false: the reply goes on in later packets.
  void Send(uint8_t type, const std::string& payload, bool endOfMessage = true);
  std::string PreloginReply();
  std::string LoginReply(const TdsLogin& login);
  // A batch, or the RPCs of one request (each ended by the batch flag 0xFF or 0xFE
  // but the last).
  std::vector<TdsRequest> ParseRequests(uint8_t type, std::string_view body);
  // Waits up to ms; true when an attention arrived meanwhile (it is consumed).
  bool WaitOrAttention(int ms);
  void Run();
  void Record(TdsRequest q);
  // Sends the answer of one RPC or batch; when more RPCs of the request follow, its
  // last DONE says so and the message goes on.
  void Reply(std::string& o, bool last);
  // Sends what is ready and closes the connection.
  void CloseAfter(const std::string& o);
  // Sends what is ready and waits; true when the client's ATTENTION ended the wait
  // (answered: the request is over).
  bool DelayAfter(std::string& o, int ms);
  // Sends a class-20 error and the reply's final DONE, then closes the connection, as a
  // server ends the session.
  void EndSession(std::string& o, const TdsRule& rule, uint32_t line);
  // Answers nothing, an attention included, until the client goes or the responder stops.
  void Hold();
  int32_t NextHandle();

  // The answers (tds_replies.cpp).
  std::optional<TdsRule> RuleFor(const TdsRequest& q);
  std::optional<TdsRule> RuleForStatement(const std::string& statement);
  TdsReplyShape Shape() const { return owner.shape_.load(); }
  // A statement's end: DONEINPROC in a procedure (none under NOCOUNT), DONE in a batch
  // (without its count under NOCOUNT).
  void PutStatementEnd(std::string& o, bool inProc, uint16_t status, uint64_t rows);
  // A procedure's end: RETURNSTATUS and DONEPROC as the shape has it; refused: one of its
  // statements was, aborted: it ended at an error.
  void PutProcEnd(std::string& o, bool refused, bool aborted, uint64_t rows, uint16_t more = 0);
  // An INSERT that ran: its text, and the values of its markers: q's parameters from
  // `first` on (those before are the procedure's own: handle, statement, declarations).
  void Keep(const std::string& statement, const TdsRequest& q, size_t first);
  // What a rule does before its statement runs: closes the connection, waits (an
  // attention ends the request), or ends the session at a class-20 error. True when
  // the request ends here.
  bool EndsBefore(const std::optional<TdsRule>& rule, std::string& o, uint32_t line);
  // Each line of the text as a statement of its own, as tds_responder.h tells.
  // False when the request ends here (an aborting error, an attention, a close).
  bool AnswerStatements(const TdsRequest& q, bool rpc, bool last);
  // The grouped rows' batch (see tds_responder.h): each row's statements in their TRY, then
  // the refused rows as one result set. False when the request ends here.
  bool AnswerTryBatch(const TdsRequest& q);
  // The session's table of refused rows as the group batch's last line selects it.
  void PutRefusedTable(std::string& o);

  // The result set of refused rows: COLMETADATA of r, n, s, t (INTN 4) and m (NVARCHAR),
  // n ROWs written by putRow, and the batch's last DONE.
  template <typename PutRow>
  void PutRefusedRows(std::string& o, size_t n, PutRow&& putRow) {
    o.push_back(static_cast<char>(0x81));
    tds::PutLe(o, 5, 2);
    for (const char* name : {"r", "n", "s", "t"}) {
      tds::PutLe(o, 0, 4);
      tds::PutLe(o, 0x0001, 2);
      o.push_back(0x26);
      o.push_back(4);
      tds::PutBVarChar(o, name);
    }
    tds::PutLe(o, 0, 4);
    tds::PutLe(o, 0x0001, 2);
    o.push_back(static_cast<char>(0xE7));
    tds::PutLe(o, 8000, 2);
    o += tds::kCollation;
    tds::PutBVarChar(o, "m");
    for (size_t i = 0; i < n; ++i) {
      o.push_back(static_cast<char>(0xD1));
      putRow(o, i);
    }
    const bool count = Shape() != TdsReplyShape::kNocountOn;
    tds::PutDone(o, 0xFD, count ? 0x10 : 0x00, count ? n : 0);
  }

  // Answers one batch or RPC; last: no RPC of the request follows. False when the
  // request ends here.
  bool Answer(const TdsRequest& q, bool rpc, bool last);

  // What is counted (tds_counting.cpp).
  // What a server compiles of a request (TdsCounts::compiled, dynamic), read from its
  // bytes in both modes: a batch; a procedure it makes (compiled at its first run), and
  // the constant text it runs through sp_executesql (compiled once, its plan kept); a
  // text run by EXEC(...) each time it runs, in a batch or in a procedure called from
  // one; a statement of sp_executesql, sp_prepare or sp_prepexec the first time it comes.
  void CountCompiled(uint8_t type, std::string_view body);
  // Counting mode: the kind of request and its rows, read from the raw bytes without
  // decoding the texts; answered at once.
  void Count(uint8_t type, std::string_view body);
};

}  // namespace mq::fixture
