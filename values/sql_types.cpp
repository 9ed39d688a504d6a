#include "values/sql_types.h"

namespace mq {
namespace {

constexpr SizeForm _ = SizeForm::kAbsent;
constexpr SizeForm N = SizeForm::kName;
constexpr SizeForm B = SizeForm::kBytes;
constexpr SizeForm C = SizeForm::kChars;
constexpr SizeForm BM = SizeForm::kBytesOrMax;
constexpr SizeForm CM = SizeForm::kCharsOrMax;
constexpr SizeForm PS = SizeForm::kPrecisionScale;
constexpr SizeForm S = SizeForm::kScale;

struct TypeRow {
  SqlTypeId id;
  const char* name;
  SizeForm forms[kTypeUseCount];  // by TypeUse
  const char* sequenceName = nullptr;  // the AS clause's own spelling, when it differs
};

// One row per system type, one column per use. A 7.0/2000 server has no date, time,
// xml or CLR types, so its statements and previews leave them out; the 7.0/2000
// catalog text still names them. The preview names time, datetime2 and
// datetimeoffset without their fraction digits, while the server and the catalog
// text get them. (max) is written only where the use's own rule finds the mark.
constexpr TypeRow kTypes[] = {
    //                                         cat2000 cat2005 pre2000 pre2005 srv2000 srv2005 user seq
    {SqlTypeId::kImage, "image",                       {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kText, "text",                         {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kUniqueIdentifier, "uniqueidentifier", {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kDate, "date",                         {N, N, _, N, _, N, N, _}},
    {SqlTypeId::kTime, "time",                         {N, S, _, N, _, S, S, _}},
    {SqlTypeId::kDateTime2, "datetime2",               {N, S, _, N, _, S, S, _}},
    {SqlTypeId::kDateTimeOffset, "datetimeoffset",     {N, S, _, N, _, S, S, _}},
    {SqlTypeId::kTinyInt, "tinyint",                   {N, N, N, N, N, N, N, N}},
    {SqlTypeId::kSmallInt, "smallint",                 {N, N, N, N, N, N, N, N}},
    {SqlTypeId::kInt, "int",                           {N, N, N, N, N, N, N, N}},
    {SqlTypeId::kSmallDateTime, "smalldatetime",       {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kReal, "real",                         {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kMoney, "money",                       {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kDateTime, "datetime",                 {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kFloat, "float",                       {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kSqlVariant, "sql_variant",            {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kNText, "ntext",                       {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kBit, "bit",                           {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kDecimal, "decimal",                   {PS, PS, PS, PS, PS, PS, PS, PS}},
    {SqlTypeId::kNumeric, "numeric",                   {PS, PS, PS, PS, PS, PS, PS, PS}},
    {SqlTypeId::kSmallMoney, "smallmoney",             {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kBigInt, "bigint",                     {N, N, N, N, N, N, N, N}, "Bigint"},
    {SqlTypeId::kVarBinary, "varbinary",               {B, BM, B, BM, B, BM, BM, _}},
    {SqlTypeId::kVarChar, "varchar",                   {B, BM, B, BM, B, BM, BM, _}},
    {SqlTypeId::kBinary, "binary",                     {B, B, B, B, B, B, B, _}},
    {SqlTypeId::kChar, "char",                         {B, B, B, B, B, B, B, _}},
    {SqlTypeId::kTimestamp, "timestamp",               {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kNVarChar, "nvarchar",                 {C, CM, C, CM, C, CM, CM, _}},
    {SqlTypeId::kNChar, "nchar",                       {C, C, C, C, C, C, C, _}},
    {SqlTypeId::kXml, "xml",                           {N, N, _, N, _, N, N, _}},
};

const TypeRow* FindType(uint8_t typeId) {
  for (const TypeRow& row : kTypes)
    if (uint8_t(row.id) == typeId) return &row;
  return nullptr;
}

std::string Sized(const char* name, const std::string& inside) { return std::string(name) + "(" + inside + ")"; }

}  // namespace

const char* SqlTypeName(uint8_t typeId) {
  const TypeRow* row = FindType(typeId);
  return row != nullptr ? row->name : nullptr;
}

SizeForm SqlTypeSizeForm(uint8_t typeId, TypeUse use) {
  const TypeRow* row = FindType(typeId);
  return row != nullptr ? row->forms[int(use)] : SizeForm::kAbsent;
}

std::string SqlTypeText(uint8_t typeId, TypeUse use, const TypeSizes& sizes) {
  const TypeRow* row = FindType(typeId);
  if (row == nullptr) return std::string();
  const char* name = use == TypeUse::kSequence && row->sequenceName != nullptr ? row->sequenceName : row->name;
  const SizeForm form = row->forms[int(use)];
  const bool maxed = form == SizeForm::kBytesOrMax || form == SizeForm::kCharsOrMax;
  if (maxed && sizes.max == MaxMark::kMax) return Sized(name, "max");
  if (maxed && sizes.max == MaxMark::kHalfLength) return Sized(name, std::to_string(sizes.length / 2));
  switch (form) {
    case SizeForm::kAbsent: return std::string();
    case SizeForm::kName: return name;
    case SizeForm::kBytes: case SizeForm::kBytesOrMax: return Sized(name, std::to_string(sizes.length));
    case SizeForm::kChars: case SizeForm::kCharsOrMax: return Sized(name, std::to_string(sizes.length / 2));
    case SizeForm::kPrecisionScale:
      return Sized(name, std::to_string(sizes.precision) + "," + std::to_string(sizes.scale));
    case SizeForm::kScale: return Sized(name, std::to_string(sizes.scale));
  }
  return std::string();
}

const char* ClrTypeName(uint8_t userTypeId) {
  switch (userTypeId) {
    case 128: return "HIERARCHYID";
    case 129: case 131: return "GEOMETRY";
    case 130: return "GEOGRAPHY";
    default: return nullptr;
  }
}

bool IsIdentityCapableType(uint8_t typeId) {
  switch (static_cast<SqlTypeId>(typeId)) {
    case SqlTypeId::kTinyInt: case SqlTypeId::kSmallInt: case SqlTypeId::kInt: case SqlTypeId::kBigInt:
    case SqlTypeId::kDecimal: case SqlTypeId::kNumeric:
      return true;
    default:
      return false;
  }
}

}  // namespace mq
