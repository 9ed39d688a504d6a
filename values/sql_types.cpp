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
  // The lengths in bytes a column of the type is stored with (beside a (max) mark). A
  // text, ntext or image column's row holds a 16-byte pointer whatever length its column
  // row gives: a server writes others than 16 (3000, 6000), so any is the type's.
  struct { uint16_t low, high; } lengths;
  SizeForm forms[kTypeUseCount];  // by TypeUse
  const char* sequenceName = nullptr;  // the AS clause's own spelling, when it differs
};

// One row per system type, one column per use. A 7.0/2000 server has no date, time,
// xml or CLR types, so its statements and previews leave them out; the 7.0/2000
// catalog text still names them. The preview names time, datetime2 and
// datetimeoffset without their fraction digits, while the server and the catalog
// text get them. (max) is written only where the use's own rule finds the mark.
constexpr TypeRow kTypes[] = {
    //                                                 stored lengths    cat2000 cat2005 pre2000 pre2005 srv2000 srv2005 user seq
    {SqlTypeId::kImage, "image",                       {0, 0xFFFF},      {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kText, "text",                         {0, 0xFFFF},      {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kUniqueIdentifier, "uniqueidentifier", {16, 16},         {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kDate, "date",                         {3, 3},           {N, N, _, N, _, N, N, _}},
    {SqlTypeId::kTime, "time",                         {3, 5},           {N, S, _, N, _, S, S, _}},
    {SqlTypeId::kDateTime2, "datetime2",               {6, 8},           {N, S, _, N, _, S, S, _}},
    {SqlTypeId::kDateTimeOffset, "datetimeoffset",     {8, 10},          {N, S, _, N, _, S, S, _}},
    {SqlTypeId::kTinyInt, "tinyint",                   {1, 1},           {N, N, N, N, N, N, N, N}},
    {SqlTypeId::kSmallInt, "smallint",                 {2, 2},           {N, N, N, N, N, N, N, N}},
    {SqlTypeId::kInt, "int",                           {4, 4},           {N, N, N, N, N, N, N, N}},
    {SqlTypeId::kSmallDateTime, "smalldatetime",       {4, 4},           {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kReal, "real",                         {4, 4},           {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kMoney, "money",                       {8, 8},           {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kDateTime, "datetime",                 {8, 8},           {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kFloat, "float",                       {8, 8},           {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kSqlVariant, "sql_variant",            {8016, 8016},     {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kNText, "ntext",                       {0, 0xFFFF},      {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kBit, "bit",                           {1, 1},           {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kDecimal, "decimal",                   {5, 17},          {PS, PS, PS, PS, PS, PS, PS, PS}},
    {SqlTypeId::kNumeric, "numeric",                   {5, 17},          {PS, PS, PS, PS, PS, PS, PS, PS}},
    {SqlTypeId::kSmallMoney, "smallmoney",             {4, 4},           {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kBigInt, "bigint",                     {8, 8},           {N, N, N, N, N, N, N, N}, "Bigint"},
    {SqlTypeId::kVarBinary, "varbinary",               {1, 8000},        {B, BM, B, BM, B, BM, BM, _}},
    {SqlTypeId::kVarChar, "varchar",                   {1, 8000},        {B, BM, B, BM, B, BM, BM, _}},
    {SqlTypeId::kBinary, "binary",                     {1, 8000},        {B, B, B, B, B, B, B, _}},
    {SqlTypeId::kChar, "char",                         {1, 8000},        {B, B, B, B, B, B, B, _}},
    {SqlTypeId::kTimestamp, "timestamp",               {8, 8},           {N, N, N, N, N, N, N, _}},
    {SqlTypeId::kNVarChar, "nvarchar",                 {2, 8000},        {C, CM, C, CM, C, CM, CM, _}},
    {SqlTypeId::kNChar, "nchar",                       {2, 8000},        {C, C, C, C, C, C, C, _}},
    {SqlTypeId::kXml, "xml",                           {0xFFFF, 0xFFFF}, {N, N, _, N, _, N, N, _}},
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

bool StoredLengthFits(uint8_t typeId, uint16_t length) {
  const TypeRow* row = FindType(typeId);
  if (row == nullptr) return false;
  const SizeForm form = row->forms[int(TypeUse::kCatalog2005)];
  if (length == 0xFFFF && (form == SizeForm::kBytesOrMax || form == SizeForm::kCharsOrMax)) return true;
  if (length < row->lengths.low || length > row->lengths.high) return false;
  // Characters of two bytes each.
  return form != SizeForm::kChars && form != SizeForm::kCharsOrMax ? true : length % 2 == 0;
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

bool IsCharacterType(uint8_t typeId) {
  switch (static_cast<SqlTypeId>(typeId)) {
    case SqlTypeId::kText: case SqlTypeId::kNText: case SqlTypeId::kVarChar: case SqlTypeId::kChar:
    case SqlTypeId::kNVarChar: case SqlTypeId::kNChar:
      return true;
    default:
      return false;
  }
}

}  // namespace mq
