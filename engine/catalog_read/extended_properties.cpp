// Extended properties (system table 49): a name and an optional sql_variant value
// attached to an object, column, parameter, schema, type or index.
#include <cstdio>

#include "engine/catalog_read/catalog_2005.h"
#include "engine/files/database_files.h"
#include "engine/system_rows/catalog_walk.h"
#include "engine/system_rows/extended_property_row_2005.h"
#include "values/code_page.h"
#include "values/sql_types.h"
#include "values/sql_variant.h"

namespace mq {
namespace {

// "00012.50" -> "12.50"; the sign stays in front.
std::string TrimLeadingZeros(const std::string& s) {
  size_t start = (!s.empty() && s[0] == '-') ? 1 : 0;
  size_t i = start;
  while (i + 1 < s.size() && s[i] == '0' && s[i + 1] != '.') ++i;
  return s.substr(0, start) + s.substr(i);
}

}  // namespace

// The value as its literal carries it, written as a person reads it: numbers without
// leading zeros, a GUID without braces, midnight as a time.
std::string ExtendedPropertyValueText(ByteView v) {
  SqlVariantValue d = DecodeSqlVariant(v);
  if (!d.known) return std::string();
  switch (static_cast<SqlTypeId>(d.baseType)) {
    case SqlTypeId::kDecimal: case SqlTypeId::kNumeric: return TrimLeadingZeros(d.text);
    case SqlTypeId::kUniqueIdentifier: return d.text.size() > 2 ? d.text.substr(1, d.text.size() - 2) : d.text;
    case SqlTypeId::kTime: return d.text.empty() ? "00:00:00" : d.text;
    default: return d.text;
  }
}

std::vector<StructExtProperty> ReadExtendedProperties(DatabaseFiles& files, const PageList& propertyPages,
                                                     bool simpleValues) {
  std::vector<StructExtProperty> properties;
  WalkCatalogPages(files, propertyPages, [&](const CatalogRecord& rec) {
    ExtendedPropertyRow2005 row;
    if (!DecodeExtendedPropertyRow2005(rec.bytes, &row).ok()) return RowVerdict::kCounted;
    const uint8_t cls = row.cls;
    if (cls != 1 && cls != 2 && cls != 3 && cls != 6 && cls != 7) return RowVerdict::kCounted;
    StructExtProperty p;
    p.m_nClass = cls;
    p.m_nMajorId = row.majorId;
    p.m_nMinorId = row.minorId;
    if (row.named) {
      p.m_strName = row.name;
      if (row.value.empty()) {
        p.m_bValueIsNull = true;
      } else if (!simpleValues) {
        p.m_strValue = ExtendedPropertyValueText(row.value);
      } else {
        uint8_t type = row.value[0];
        p.m_strValue = type == 167 ? DecodeCodePage(row.value.From(8), 1252) : Utf16LeToUtf8(row.value.From(8));
      }
    }
    properties.push_back(std::move(p));
    return RowVerdict::kCounted;
  });
  return properties;
}

}  // namespace mq
