#include "rows/large_value.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/app_state.h"
#include "engine/catalog.h"

namespace mq {

namespace {

bool NeedsValueFor(uint8_t type, ValueOutput output) {
  if (output != ValueOutput::kGrid) return true;
  // The grid shows fixed texts for binary large values without reading them.
  switch (static_cast<SqlTypeId>(type)) {
    case SqlTypeId::kImage:
    case SqlTypeId::kVarBinary:
    case SqlTypeId::kClr:
      return false;
    default:
      return true;
  }
}

uint8_t TypeByte(ByteView v) { return v.U8(0).value_or(0); }

}  // namespace

ValueFetcher::ValueFetcher(const DecoderInputs& in, LobLimits limits)
    : in_(in),
      rules_(TablePageRulesOf(in.app)),
      lob_([this](uint16_t fileId, uint32_t pageId, Page* out) { return ReadLargeValuePage(fileId, pageId, out); },
           limits) {}

Status ValueFetcher::ReadLargeValuePage(uint16_t fileId, uint32_t pageId, Page* out) {
  Status st = in_.largeValuePages(fileId, pageId, out);
  std::string name;
  if (!st.ok() || !CheckFails(out->header.check) || !in_.pageFailsCheck ||
      !in_.pageFailsCheck(fileId, pageId, out->header.check, &name) || name.empty())
    return st;
  const std::string line =
      FailingPageLine(name, saving_ ? FailingPageUse::kValuesSaved : FailingPageUse::kValuesRead,
                      valueTable_ ? valueTable_->m_strTableName : std::string());
  if (failingPageSink_)
    failingPageSink_->push_back(line);
  else if (in_.reportFailingPage)
    in_.reportFailingPage(line);
  return st;
}

void ValueFetcher::Damage(const std::string& what) {
  if (sink_)
    sink_->push_back(what);
  else
    in_.reportDamage(what);
}

StoredValue ValueFetcher::FromPointers(const StructColumn& column, const StructTable& table, ByteView value,
                                       size_t firstOffset, size_t uncounted) {
  buffer_.Clear();
  // A 16-byte header that leaves no room for a pointer inside the value is the 8-byte
  // one (a plain 16-byte text pointer whose first byte happens to look like a type).
  if (firstOffset == 16 && value.size() < 24 && !strictHeaders_) firstOffset = 8;
  if (uncounted > firstOffset) uncounted = firstOffset;
  // Behind an 8-byte header the pointer is a text pointer, the header its timestamp;
  // behind a 16-byte one they are the links of a root held in the row.
  std::vector<LobStart> starts;
  const uint64_t timestamp = value.U64(0).value_or(0);
  for (const TextPointer& p : ComplexValuePointers(value, firstOffset, uncounted))
    starts.push_back(firstOffset == 8 ? LobStart{p, LobStart::Kind::kTextPointer, timestamp}
                                      : LobStart{p, LobStart::Kind::kRootLink, 0});
  lob_.SetOwners(rules_.LargeValueUnits(table));
  valueTable_ = &table;
  Status st = lob_.FollowAll(starts, &buffer_);
  valueTable_ = nullptr;
  if (!st.ok()) Damage(table.m_strTableName + "." + column.m_strColumnName + ": " + st.message());
  StoredValue out;
  out.source = ValueSource::kLob;
  out.bytes = ByteView(reinterpret_cast<const uint8_t*>(buffer_.bytes.data()), buffer_.bytes.size());
  // A chain with a record that could not be read, or that is not the value's, does not
  // give the value: NULL (or the NOT NULL filler), never bytes the column did not hold.
  // A value longer than the limits is saved cut there. Nothing read at all is NULL too.
  const bool lost = buffer_.damaged || (!st.ok() && buffer_.fragmentEnds.empty());
  if (!st.ok()) ++(lost ? lost_.largeValuesLost : lost_.largeValuesCut);
  out.isNull = (buffer_.hasNullRecord && buffer_.bytes.empty()) || lost;
  if (lost) out.bytes = ByteView();
  return out;
}

StoredValue ValueFetcher::FromFileStream(const StructColumn& column, const StructTable& table, ByteView inRow) {
  StoredValue out;
  out.source = ValueSource::kFileStream;
  std::string name = FileStreamFileName(inRow);
  const std::string& folder = in_.app.m_strFileStreamFolder;
  fileBuffer_.clear();
  std::ifstream in;
  if (!name.empty() && !folder.empty())
    in.open(folder + "/" + table.m_strRowsetGuid + "/" + column.m_strColumnGuid + "/" + name, std::ios::binary);
  if (!in) {
    out.isNull = true;
    return out;
  }
  fileBuffer_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  out.bytes = ByteView(reinterpret_cast<const uint8_t*>(fileBuffer_.data()), fileBuffer_.size());
  return out;
}

StoredValue ValueFetcher::Fetch(const StructColumn& column, const StructTable& table, ByteView inRow, bool complex,
                                const ValueContext& ctx) {
  StoredValue in;
  in.bytes = inRow;
  const uint8_t type = column.m_nSystemTypeId;
  if (!NeedsValueFor(type, ctx.output)) return in;
  const size_t len = inRow.size();
  switch (static_cast<SqlTypeId>(type)) {
    case SqlTypeId::kVarChar:
      if (!complex) return in;
      if (column.m_nMaxLengthRaw != 0xFFFF && column.m_nMaxLength != 0 && len > column.m_nMaxLength) return in;
      if (ctx.style == ValueStyle::kCompressed) {
        // A compressed row's pointer has the header its kind byte says.
        if (!ctx.sql2005Plus) return in;
        size_t h = ComplexHeaderSize(TypeByte(inRow), false);
        return FromPointers(column, table, inRow, h, h);
      }
      if (ctx.sql2005Plus && len >= 16) return FromPointers(column, table, inRow, 16, 16);
      return FromPointers(column, table, inRow, 8, 8);
    case SqlTypeId::kNVarChar: {
      if (!complex || !ctx.sql2005Plus) return in;
      size_t h = ComplexHeaderSize(TypeByte(inRow), false);
      return FromPointers(column, table, inRow, h, h);
    }
    case SqlTypeId::kVarBinary: {
      if (ctx.sql2008Plus && column.m_bIsFileStream) return FromFileStream(column, table, inRow);
      if (!complex || !ctx.sql2005Plus) return in;
      if (len == 0) {
        StoredValue empty;
        empty.source = ValueSource::kLob;
        return empty;
      }
      size_t h = ComplexHeaderSize(TypeByte(inRow), false);
      return FromPointers(column, table, inRow, h, h);
    }
    case SqlTypeId::kText:
    case SqlTypeId::kNText:
    case SqlTypeId::kXml: {
      if (!complex) return in;
      size_t h = ctx.sql2005Plus ? ComplexHeaderSize(TypeByte(inRow), true) : 8;
      return FromPointers(column, table, inRow, h, 8);
    }
    case SqlTypeId::kImage: {
      // A short value is a pointer structure, a longer one the data itself.
      if (len > 24) return in;
      size_t h = ctx.sql2005Plus ? ComplexHeaderSize(TypeByte(inRow), false) : 8;
      if (h + 8 > len && !strictHeaders_) h = 8;
      auto one = inRow.Sub(0, std::min(len, h + 8));
      return FromPointers(column, table, one ? *one : ByteView(), h, h);
    }
    case SqlTypeId::kClr: {
      if (!complex || !ctx.sql2005Plus) return in;
      size_t h = ComplexHeaderSize(TypeByte(inRow), false);
      return FromPointers(column, table, inRow, h, h);
    }
    default:
      return in;
  }
}

}  // namespace mq
