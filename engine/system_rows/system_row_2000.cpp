/*
 * Locates the variable values of a system row and turns names into UTF-8. DecodeSystemRowVarPart
 * has to succeed first, because End, Start and Value work from the positions it stores and must be
 * given the same record. Offsets that point outside the value area give no value, and the name
 * functions turn that into an empty string.
 */
#include "engine/system_rows/system_row_2000.h"

#include "engine/system_rows/catalog_walk.h"
#include "values/code_page.h"

namespace mq {

Status DecodeSystemRowVarPart(ByteView record, size_t columnCountOffset, SystemRowVarPart* out) {
  auto columns = record.U16(columnCountOffset);
  if (!columns) return Status::Corrupt("column count outside the row");
  out->columnCount = *columns;
  // For 25 columns counted at byte 42 the bitmap takes 4 bytes, so this is 48, the end offsets
  // start at 50, and with one variable value the data starts at 52.
  out->varCountOffset = columnCountOffset + 2 + (size_t(*columns) + 7) / 8;
  auto varCount = record.U16(out->varCountOffset);
  if (!varCount) return Status::Corrupt("variable-column count outside the row");
  out->varCount = *varCount;
  out->endsOffset = out->varCountOffset + 2;
  out->dataStart = out->endsOffset + 2 * size_t(*varCount);
  if (out->dataStart > record.size()) return Status::Corrupt("variable-column offsets run past the row");
  return Status::Ok();
}

std::optional<size_t> SystemRowVarPart::End(ByteView record, size_t i) const {
  if (i >= varCount) return std::nullopt;
  auto e = record.U16(endsOffset + 2 * i);
  if (!e) return std::nullopt;
  size_t end = *e & 0x7FFF;
  if (end < dataStart || end > record.size()) return std::nullopt;
  return end;
}

std::optional<size_t> SystemRowVarPart::Start(ByteView record, size_t i) const {
  if (i >= varCount) return std::nullopt;
  if (i == 0) return dataStart;
  return End(record, i - 1);
}

std::optional<ByteView> SystemRowVarPart::Value(ByteView record, size_t i) const {
  auto start = Start(record, i);
  auto end = End(record, i);
  // A value starts where the one before it ends, so one damaged offset can cost two values. Equal
  // offsets give an empty value, not a missing one.
  if (!start || !end || *end < *start) return std::nullopt;
  return record.Sub(*start, *end - *start);
}

std::string SystemRowName(ByteView record, const SystemRowVarPart& part, size_t i) {
  auto v = part.Value(record, i);
  return v ? Utf16LeToUtf8(*v) : std::string();
}

std::string OnlyNameAfter(ByteView record, size_t fixedEnd, ByteView* units) {
  SystemRowVarPart part;
  if (!DecodeSystemRowVarPart(record, fixedEnd, &part).ok() || part.varCount != 1) return std::string();
  auto v = part.Value(record, 0);
  if (!v) return std::string();
  *units = *v;
  return Utf16LeToUtf8(*v);
}

std::string FixedEndFault(const char* row, const std::string& name, int32_t id, uint16_t stored, uint16_t expected) {
  return std::string("the ") + row + " row of " + name + " (id " + std::to_string(id) + "): its fixed part ends at byte " +
         std::to_string(stored) + ", not at " + std::to_string(expected);
}

}  // namespace mq
