#include "tests/support/tds_session.h"

#include <algorithm>
#include <functional>
#include <mutex>

namespace mq::fixture {

using namespace tds;

void TdsSession::CountCompiled(uint8_t type, std::string_view body) {
  static const std::string kCreate = Utf8ToUtf16("create procedure "), kDynamic = Utf8ToUtf16("exec("),
                           kExec = Utf8ToUtf16("exec "), kExecuteSql = Utf8ToUtf16("exec sp_executesql N'");
  auto occurrences = [](std::string_view text, const std::string& what) {
    uint64_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
  };
  // A name in UTF-16LE at text[at], to the next blank, comma or line break.
  auto nameAt = [](std::string_view text, size_t at) {
    size_t end = at;
    auto ends = [&](size_t i) { return text[i + 1] == '\0' && (text[i] == ' ' || text[i] == ',' || text[i] == '\n'); };
    while (end + 1 < text.size() && !ends(end)) end += 2;
    return Utf16ToUtf8(text.substr(at, end - at));
  };
  Reader r(body);
  uint64_t headers = r.Le(4);
  if (headers >= 4) r.Take(headers - 4);
  uint64_t compiled = 0, dynamic = 0;
  std::lock_guard<std::mutex> lock(owner.mutex_);
  if (type == kBatch) {
    std::string_view text = body.substr(std::min(r.pos(), body.size()));
    ++compiled;
    if (text.substr(0, kCreate.size()) == kCreate) {
      // The procedure, and the one text it gives sp_executesql, each compiled once.
      compiled += 1 + (text.find(kExecuteSql) != std::string_view::npos);
      if (text.find(kDynamic) != std::string_view::npos)
        owner.dynamicProcedures_.insert(nameAt(text, kCreate.size()));
    } else {
      dynamic += occurrences(text, kDynamic);
      if (!owner.dynamicProcedures_.empty())
        for (size_t at = text.find(kExec); at != std::string_view::npos; at = text.find(kExec, at + kExec.size()))
          dynamic += owner.dynamicProcedures_.count(nameAt(text, at + kExec.size()));
    }
  } else {
    uint64_t nameLength = r.Le(2);
    std::string name = nameLength == 0xFFFF ? std::string() : Utf16ToUtf8(r.Take(nameLength * 2));
    uint64_t procId = nameLength == 0xFFFF ? r.Le(2) : 0;
    r.Le(2);  // option flags
    const bool executeSql = procId == 10 || name == "sp_executesql";
    const bool prepare = procId == 11 || procId == 13 || name == "sp_prepare" || name == "sp_prepexec";
    if (executeSql || prepare) {
      TdsParam p;
      for (size_t i = 0; i <= (executeSql ? 0u : 2u) && r.ok(); ++i) ReadParam(r, &p);
      if (r.ok() && owner.compiledTexts_.insert(std::hash<std::string>()(p.bytes)).second) ++compiled;
      dynamic += occurrences(p.bytes, kDynamic);
    }
  }
  owner.counts_.compiled += compiled + dynamic;
  owner.counts_.dynamic += dynamic;
}

void TdsSession::Count(uint8_t type, std::string_view body) {
  // "insert into " as UTF-16LE.
  static const std::string kInsert = Utf8ToUtf16("insert into ");
  auto inserts = [&] {
    uint64_t n = 0;
    for (size_t at = body.find(kInsert); at != std::string_view::npos; at = body.find(kInsert, at + kInsert.size()))
      ++n;
    return n;
  };
  ++counts.requests;
  counts.bytes += messageBytes;
  if (type == kBatch) {
    ++counts.batches;
    // A row shape's procedure holds the INSERT's text but runs no row by itself.
    static const std::string kProcedure = Utf8ToUtf16(kProcedureHead);
    if (body.find(kProcedure) != std::string_view::npos) {
      Send(kReply, Done(0xFD, 0));
      return;
    }
    // A group batch: a row a line, then each row's end and an empty set of refused rows.
    static const std::string kRow = Utf8ToUtf16("\nexec #mq_row");
    size_t rows = 0;
    for (size_t at = body.find(kRow); at != std::string_view::npos; at = body.find(kRow, at + kRow.size())) ++rows;
    if (rows > 0) {
      counts.rows += rows;
      std::string o;
      for (size_t i = 0; i < rows; ++i) PutProcEnd(o, false, false, 1, 0x01);
      PutRefusedRows(o, 0, [](std::string&, size_t) {});
      Send(kReply, o);
      return;
    }
    counts.rows += inserts();
    // A batch of "exec sp_executesql" calls (rows in a group): each call's end, with
    // its count, as the driver reads one per row.
    static const std::string kCall = Utf8ToUtf16("exec sp_executesql ");
    size_t calls = 0;
    for (size_t at = body.find(kCall); at != std::string_view::npos; at = body.find(kCall, at + kCall.size()))
      ++calls;
    if (calls == 0) {
      Send(kReply, Done(0xFD, 0));
      return;
    }
    std::string o;
    for (size_t i = 0; i < calls; ++i) PutProcEnd(o, false, false, 1, i + 1 < calls ? 0x01 : 0x00);
    Send(kReply, o);
    return;
  }
  Reader r(body);
  uint64_t headers = r.Le(4);
  if (headers >= 4) r.Take(headers - 4);
  uint64_t nameLength = r.Le(2);
  uint64_t procId = 0;
  if (nameLength == 0xFFFF) {
    procId = r.Le(2);
  } else {
    std::string_view name = r.Take(nameLength * 2);
    static const std::pair<std::string, uint64_t> kByName[] = {{Utf8ToUtf16("sp_executesql"), 10},
                                                               {Utf8ToUtf16("sp_prepexec"), 13},
                                                               {Utf8ToUtf16("sp_execute"), 12},
                                                               {Utf8ToUtf16("sp_unprepare"), 15}};
    for (const auto& [utf16, id] : kByName)
      if (name == utf16) procId = id;
  }
  r.Le(2);  // option flags
  switch (procId) {
    case 10:
      ++counts.executeSql;
      counts.rows += inserts();
      break;
    case 13: {
      ++counts.prepExec;
      uint64_t n = inserts();
      counts.rows += n;
      int32_t handle = NextHandle();
      handleRows[handle] = n;
      Send(kReply, PrepExecReply(handle, "@handle"));
      return;
    }
    case 12:
    case 15: {
      // The handle: the first parameter, an INTN.
      TdsParam p;
      int32_t handle = ReadParam(r, &p) && p.bytes.size() == 4 ? static_cast<int32_t>(Reader(p.bytes).Le(4)) : 0;
      if (procId == 12) {
        ++counts.execute;
        auto it = handleRows.find(handle);
        if (it != handleRows.end()) counts.rows += it->second;
      } else {
        ++counts.unprepare;
        handleRows.erase(handle);
      }
      break;
    }
    default:
      ++counts.otherRpcs;
      break;
  }
  Send(kReply, RpcDone());
}

}  // namespace mq::fixture
