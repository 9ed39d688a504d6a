// TdsResponder: a stand-in SQL Server on the loopback interface, for tests of the real
// ODBC driver. It accepts TDS 7.x clients, answers the login, records every request
// and answers each with DONE, a scripted ERROR, a one-value result, or (after a
// scripted delay interrupted by the client's ATTENTION) DONE with the attention bit.
// It listens on 127.0.0.1 only, on a port of the system's choosing, and stops when
// destroyed (or, standalone, after a quiet period).
// Counting mode (benchmarks): nothing is recorded and no rule applies; each request is
// only counted, with the rows it carries, and answered with DONE (sp_prepexec with its
// handle), so that the responder costs far less than the client it measures.
//
// The TDS bytes relied on (MS-TDS, the public protocol documentation):
// Packet header, 8 bytes: type (0x01 SQL batch, 0x03 RPC, 0x04 server reply,
//   0x06 attention, 0x10 LOGIN7, 0x12 PRELOGIN), status (bit 0x01 end of message),
//   length of the packet with its header (2, big-endian), SPID (2), packet id, window.
// PRELOGIN: option tokens {token, offset (2 BE), length (2 BE)} ended by 0xFF, then
//   their data. The reply gives VERSION (6 bytes) and ENCRYPTION 0x02 (not
//   supported), so the login and everything after it travel in the clear.
// LOGIN7: 36 fixed bytes (length, TDS version, packet size, ..., OptionFlags2 at 25
//   whose bit 0x80 asks for integrated security), then {offset, length in characters}
//   pairs (2 + 2 bytes LE) from byte 36: host, user, password, application, server,
//   extension, library, language, database; client id (6 bytes) at 72; SSPI {offset,
//   length} at 78. Strings are UTF-16LE; each password byte has its nibbles swapped
//   and is then XORed with 0xA5.
// Login reply tokens: ENVCHANGE 0xE3 {length (2), type, new B_VARCHAR, old B_VARCHAR}
//   (type 1 database), ENVCHANGE type 7 (collation, 5 bytes as B_VARBYTE), LOGINACK
//   0xAD {length (2), interface 1, TDS version 0x74000004 big-endian, program name
//   B_VARCHAR, version 4 bytes}, DONE.
// A login refused: ERROR, then DONE with the error bit.
// DONE 0xFD / DONEPROC 0xFE / DONEINPROC 0xFF: status (2; 0x01 more tokens follow,
//   0x02 error, 0x10 count, 0x20 attention), current command (2), row count (8).
// ERROR 0xAA: {length (2), number (4), state, class, message US_VARCHAR, server
//   B_VARCHAR, procedure B_VARCHAR, line (4)}.
// SQL batch and RPC start with ALL_HEADERS: its total length (4 LE) covers itself.
// A batch's text follows as UTF-16LE. An RPC gives 0xFFFF and a procedure number
//   (10 sp_executesql, 11 sp_prepare, 12 sp_execute, 13 sp_prepexec, 15 sp_unprepare)
//   or a name (B_VARCHAR with a 2-byte length), option flags (2), then parameters:
//   name B_VARCHAR, status flags, TYPE_INFO, value.
// TYPE_INFO and values read here: fixed-length types (no TYPE_INFO bytes); INTN
//   0x26, BITN 0x68, FLTN 0x6D, MONEYN 0x6E, DATETIMN 0x6F, GUID 0x24 {max length
//   byte; value: length byte + bytes}; DATEN 0x28 {value: length byte}; TIMEN 0x29,
//   DATETIME2N 0x2A, DATETIMEOFFSETN 0x2B {scale; value: length byte};
//   DECIMALN 0x6A / NUMERICN 0x6C {length, precision, scale; value: length byte};
//   BIGVARBIN 0xA5, BIGBINARY 0xAD {max length (2)}; BIGVARCHR 0xA7, BIGCHAR 0xAF,
//   NVARCHAR 0xE7, NCHAR 0xEF {max length (2), collation (5)}: value length (2),
//   0xFFFF NULL; max length 0xFFFF means PLP: total length (8; all ones NULL), then
//   chunks {length (4), bytes} ended by a zero length; TEXT 0x23, NTEXT 0x63 {max
//   length (4), collation (5)}, IMAGE 0x22 {max length (4)}: value length (4),
//   0xFFFFFFFF NULL.
// sp_prepexec is answered with RETURNSTATUS 0x79 (4 bytes), RETURNVALUE 0xAC {ordinal
//   (2), name B_VARCHAR, status 0x01, user type (4), flags (2), INTN 4, value 4 + the
//   handle}, DONEPROC.
// With AnswerEachStatement, a batch or sp_executesql text is run line by line (lines
//   split outside quotes, brackets and comments): each line gets its own DONE (a batch)
//   or DONEINPROC (an RPC, then RETURNSTATUS and DONEPROC), with the count bit and a
//   count of 1 for an INSERT; a refused line gets ERROR, whose line field is the line
//   the statement starts on, and DONE(INPROC) with the error bit.
// A batch of "exec sp_executesql" calls is answered call by call: each call's lines as
//   above (DONEINPROC each), then RETURNSTATUS and DONEPROC; an aborting error ends the
//   batch with that call's DONEPROC.
// A one-value result: COLMETADATA 0x81 {count (2), user type (4), flags (2), NVARCHAR
//   TYPE_INFO, name B_VARCHAR}, ROW 0xD1 {value}, DONE with the count bit.
// Reply shapes (TdsReplyShape): which of the ends above carry the count bit, whether a
//   procedure's DONEPROC carries the error bit after a refusal, and whether DONEINPROC
//   is sent at all, as servers and their options differ.
// The grouped rows (platform/odbc_row_group.cpp): the session's table of refused rows
//   and each row shape's procedure are answered with DONE, the procedure's statements
//   (the constant it gives sp_executesql) and its parameters' names kept for the session,
//   or, by a rule that matches their first line, refused (ERROR, DONE with the error bit),
//   delayed, or cut short with the connection; a batch of rows
//     set nocount on;delete #mq_refused
//     exec #mq_row<N> <k>,<value>,...          (one such line per row)
//     select r,n,s,t,m from #mq_refused order by r
//   is run row by row as the server would: the session's table of refused rows emptied
//   (or, by a rule matching "delete #mq_refused", refused: ERROR, DONE with the error
//   bit, the table keeping what it held and the batch going on), each row's statements
//   (its procedure's statements with its values written in place of their parameters)
//   as above, a refusal caught (the row ends, its k goes into the table, the batch goes
//   on) unless the rule says it escapes the CATCH, then one result set of the table's
//   rows: r (the row's k), n, s, t (INTN 4) and m (NVARCHAR), each ROW its values, DONE.
//   The last line alone, as a batch of its own, is answered with the same result set
//   (or, by a rule matching it, refused: ERROR, DONE with the error bit).
//   An error of class 20 or more is sent with a final DONE and the connection closed, as
//   a server ends the session.
// The rows a request stored (an INSERT that ran without a refusal) are kept, with their
// values. A constant in a request is read as the server reads it: "''" is "'", and a
// backslash followed by LF or CR LF is dropped with the break (server_text.h); its
// units are kept as they came, a lone surrogate included.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "platform/odbc_connection.h"

namespace mq::fixture {

struct TdsLogin {
  uint32_t tdsVersion = 0;
  bool integrated = false;  // OptionFlags2 0x80
  size_t sspiBytes = 0;
  std::string host, user, password, application, server, library, language, database;  // UTF-8
};

struct TdsParam {
  std::string name;  // UTF-8, "@P1"
  uint8_t status = 0;
  uint8_t type = 0;        // TDS type byte
  uint32_t maxLength = 0;  // from TYPE_INFO (0xFFFF: PLP)
  std::string collation;   // 5 bytes for character types
  bool isNull = false;
  std::string bytes;  // the value as sent
};

struct TdsRequest {
  enum class Kind { kBatch, kRpc, kAttention } kind = Kind::kBatch;
  std::string text;      // batch text (UTF-8); for an RPC the statement text when one is sent
  uint16_t procId = 0;   // RPC by number, else 0
  std::string procName;  // RPC by name (UTF-8)
  std::vector<TdsParam> params;
  // A batch of "exec sp_executesql N'...',N'...',value..." calls (a parameter array as
  // the driver writes it): each call as an RPC whose text is its statements and whose
  // params are its values (N'...' as UTF-16LE of type 0xE7, 0x... of type 0xA5, NULL).
  // A group batch: each row as the statements its procedure runs, whose params are the
  // constants of its value list, in the same forms.
  std::vector<TdsRequest> calls;
  // The calls each ran in a TRY of their own, the refused ones returned as a result set.
  bool eachInTry = false;
  // A call of a group batch: the row's place, the number its CATCH names it by.
  int64_t place = 0;
  // A batch: the bytes of the message that carried it, its packets' headers included.
  size_t bytes = 0;
};

// How the server ends what it answers (see the header).
enum class TdsReplyShape : uint8_t {
  kCountError,      // DONEPROC with the count, and the error bit after a refusal
  kCountNoError,    // DONEPROC with the count; only the DONEINPROC has the error bit
  kNoCountError,    // DONEPROC without the count bit, the error bit after a refusal
  kNoCountNoError,  // DONEPROC without the count bit or the error bit
  kNocountOn,       // SET NOCOUNT ON: no DONEINPROC, no count bit anywhere
};
const char* ShapeName(TdsReplyShape shape);
inline constexpr TdsReplyShape kAllReplyShapes[] = {TdsReplyShape::kCountError, TdsReplyShape::kCountNoError,
                                                    TdsReplyShape::kNoCountError, TdsReplyShape::kNoCountNoError,
                                                    TdsReplyShape::kNocountOn};

// An INSERT that ran: its text and its markers' values in order.
struct TdsStoredRow {
  std::string statement;
  std::vector<TdsParam> values;
};

// What to do with a request whose batch or statement text contains `contains`.
struct TdsRule {
  std::string contains;
  int delayMs = 0;                     // before answering; an attention ends the wait
  std::optional<int32_t> errorNumber;  // answer with ERROR (class 16)
  std::string errorMessage;
  bool resultValue = false;          // answer with a one-column, one-row result
  std::optional<std::string> value;  // its text; nullopt: NULL
  // Answering each statement: the error ends the request, the later statements do not
  // run (a batch-aborting error).
  bool abortsBatch = false;
  // Answering each statement: the answers of the earlier statements are sent, then
  // the connection is closed.
  bool closeConnection = false;
  // The error's class; 20 or more: the error is sent, then a final DONE, and the
  // connection is closed, as a server ends the session.
  uint8_t severity = 16;
  // In a group batch: the row's CATCH does not take the error, which reaches the client;
  // the batch goes on (or ends there, with abortsBatch).
  bool escapesCatch = false;
  // No reply at all, an attention included, until the client closes the connection or
  // the responder stops.
  bool holdsReply = false;
  // The error of a group batch's "delete #mq_refused" comes after a DONE with a count
  // (of 0) for the SET before it, so that it is not the reply's first result.
  bool leadingCount = false;
};

// What a counting responder has seen. Rows: the INSERT statements ("insert into")
// in the requests' texts, and those of a prepared statement each time it runs.
struct TdsCounts {
  uint64_t requests = 0;  // batches and RPCs
  uint64_t batches = 0;
  uint64_t executeSql = 0, prepExec = 0, execute = 0, unprepare = 0, otherRpcs = 0;
  uint64_t rows = 0;
  uint64_t bytes = 0;  // of the requests, packet headers included
  // Statement texts a server compiles (in both modes): each batch, each procedure made (and
  // the constant text it runs through sp_executesql), each text sp_executesql, sp_prepare
  // or sp_prepexec brings the first time, and each
  // text run dynamically; `dynamic` counts the last alone: each EXEC(...) run, in a batch
  // or in a procedure a batch calls.
  uint64_t compiled = 0, dynamic = 0;
};

// A SQL Server login to a responder listening on the loopback port.
ServerLogin LoopbackLogin(uint16_t port, const std::string& password = "secret");

class TdsResponder {
 public:
  TdsResponder();
  ~TdsResponder();
  TdsResponder(const TdsResponder&) = delete;
  TdsResponder& operator=(const TdsResponder&) = delete;

  // Listens on 127.0.0.1; 0 picks a free port. False when it cannot listen.
  bool Start(uint16_t port = 0);
  void Stop();
  uint16_t port() const { return port_; }

  // Scripts (set before the client connects; guarded for later changes).
  void AddRule(TdsRule rule);
  // Counts instead of recording (set before Start).
  void SetCountOnly(bool on) { countOnly_ = on; }
  TdsCounts counts() const;
  // Refuses every login with this error (e.g. 18456, "Login failed for user 'x'.").
  void RefuseLogins(int32_t number, std::string message);
  // Runs a batch or sp_executesql text line by line, each line answered as a statement
  // of its own (see above); rules then apply to lines.
  void AnswerEachStatement(bool on) { eachStatement_ = on; }
  // How the ends of statements and procedures are answered (default kCountError).
  void SetReplyShape(TdsReplyShape shape) { shape_ = shape; }
  // The major version the login announces (default 15, SQL Server 2019; 8 is 2000).
  void SetServerVersion(uint8_t major) { serverMajor_ = major; }

  // The INSERT statements that ran and were not refused, in order (each a row stored).
  std::vector<std::string> inserted() const;
  // The same with the values of their markers, as the server would store them.
  std::vector<TdsStoredRow> stored() const;

  // What arrived so far.
  std::vector<TdsLogin> logins() const;
  std::vector<TdsRequest> requests() const;
  int attentions() const;
  // Waits until `n` requests have arrived or the timeout passes.
  bool WaitForRequests(size_t n, std::chrono::milliseconds timeout) const;

  // Stops by itself when no client has been connected for this long (standalone use).
  void SetIdleLimit(std::chrono::milliseconds limit) { idleLimit_ = limit; }
  bool running() const { return running_.load(); }

 private:
  void AcceptLoop();
  void Serve(int fd);
  friend struct TdsSession;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<TdsRule> rules_;
  std::optional<std::pair<int32_t, std::string>> loginRefusal_;
  std::vector<TdsLogin> logins_;
  std::vector<TdsRequest> requests_;
  int attentions_ = 0;
  int32_t nextHandle_ = 1;
  bool countOnly_ = false;
  TdsCounts counts_;  // sessions add theirs when they end; what is compiled, as it comes
  std::set<std::string> dynamicProcedures_;        // procedures that run a text by EXEC(...)
  std::unordered_set<size_t> compiledTexts_;       // hashes of the statements compiled once

  int listenFd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> running_{false};
  std::atomic<int> sessions_{0};
  std::chrono::milliseconds idleLimit_{0};
  std::atomic<bool> eachStatement_{false};
  std::atomic<TdsReplyShape> shape_{TdsReplyShape::kCountError};
  std::atomic<uint8_t> serverMajor_{15};
  std::vector<std::string> inserted_;
  std::vector<TdsStoredRow> stored_;
  std::thread acceptThread_;
  std::vector<std::thread> sessionThreads_;
};

}  // namespace mq::fixture
