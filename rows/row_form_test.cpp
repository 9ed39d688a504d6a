// The form of a row that goes in a group: which type each value's parameter has, which
// rows cannot go in a group, and the bytes a row adds to its request.
#include "rows/row_form.h"

#include <gtest/gtest.h>

#include "platform/group_batch_text.h"
#include "rows/insert_statement.h"

namespace mq {
namespace {

using namespace param_type;

SqlParam Param(std::string bytes, bool text) {
  SqlParam p;
  p.type = text ? SqlParamType::kLongVarWChar : SqlParamType::kVarBinary;
  p.bytes = std::move(bytes);
  return p;
}

// One column of a row: its value's text and the type its column's values go as.
struct Column {
  std::string value;
  uint16_t type = kNullValue;
};

// The form of the row of these columns as a decoder builds it (places and types told),
// or read from the INSERT's text alone; the parameter type of each value ("" for a NULL
// written in the statements), or "alone" when the row cannot go in a group.
std::vector<std::string> TypesOf(const std::vector<Column>& columns, const std::vector<SqlParam>& params,
                                 bool told = true, GroupRowForm* out = nullptr) {
  InsertBuilder b;
  b.Reset();
  for (size_t i = 0; i < columns.size(); ++i) b.Add("[c" + std::to_string(i) + "]", columns[i].value, columns[i].type);
  const std::string insert = b.Statement("[dbo].[T]");
  GroupRowForm form;
  if (told) b.Places("[dbo].[T]", &form);
  if (!ReadRowForm(insert, params, &form)) return {"alone"};
  std::vector<std::string> types;
  for (const GroupRowForm::Value& v : form.values) types.push_back(ParamTypeText(v.type));
  if (out) *out = form;
  return types;
}

TEST(RowFormTest, EachValueGoesAsItsColumnsTypeWhereThatTakesItWholeElseAsItsOwn) {
  struct Case {
    const char* name;
    std::vector<Column> columns;
    std::vector<std::string> types;
  };
  const std::string longText(4001, 'y');
  const Case cases[] = {
      {"constants of no column type",
       {{"1"}, {"-2147483648"}, {"2147483648"}, {"-1.50"}, {"1e5"}, {".5"}},
       {"int", "numeric(38,0)", "numeric(38,0)", "numeric(38,2)", "float", "numeric(38,1)"}},
      {"texts and bytes",
       {{"N'x'"}, {"N'" + longText + "'"}, {"'abc'"}, {"'" + std::string(8001, 'a') + "'"}, {"0x0A"}, {"0x"}},
       {"nvarchar(4000)", "nvarchar(max)", "varchar(8000)", "varchar(max)", "varbinary(8000)", "varbinary(8000)"}},
      {"a NULL of a column without a type is written", {{"NULL"}, {"1"}}, {"", "int"}},
      {"a NULL of a typed column goes as its type", {{"NULL", kFloat}, {"NULL", Numeric(4)}}, {"float", "numeric(38,4)"}},
      {"bigint takes what fits",
       {{"5", kBigInt}, {"9223372036854775807", kBigInt}, {"-9223372036854775808", kBigInt},
        {"9223372036854775808", kBigInt}, {"1.5", kBigInt}},
       {"bigint", "bigint", "bigint", "numeric(38,0)", "numeric(38,1)"}},
      {"numeric takes a scale up to its own and digits that fit",
       {{"14.0000", Numeric(4)}, {"7", Numeric(4)}, {"1.23456", Numeric(4)}, {std::string(35, '9'), Numeric(4)},
        {"1e5", Numeric(4)}},
       {"numeric(38,4)", "numeric(38,4)", "numeric(38,5)", "numeric(38,0)", "float"}},
      {"float takes every number but its own exponent form",
       {{"0", kFloat}, {"5.000000075e-002", kFloat}, {"-12.5", kFloat}}, {"float", "float", "float"}},
      {"the wider texts take the narrower",
       {{"'abc'", kNVarChar}, {"'" + longText + "'", kNVarChar}, {"N'x'", kNVarCharMax}, {"'a'", kVarCharMax},
        {"0x01", kVarBinaryMax}, {"N'x'", kVarChar}},
       {"nvarchar(4000)", "varchar(8000)", "nvarchar(max)", "varchar(max)", "varbinary(max)", "nvarchar(4000)"}},
      {"an expression goes alone", {{"1"}, {"convert(int,1)"}}, {"alone"}},
      {"a text that is not ASCII between plain quotes goes alone", {{"'caf\xC3\xA9'"}}, {"alone"}},
      {"a number of more than 38 digits goes alone", {{std::string(39, '1')}}, {"alone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TypesOf(c.columns, {}), c.types);
  }
}

TEST(RowFormTest, MarkersGoAsTheDriverBindsTheirValuesAndMustMatchTheParameters) {
  const std::vector<SqlParam> two = {Param("a\0", true), Param("\x01", false)};
  EXPECT_EQ(TypesOf({{"?"}, {"?", kVarBinaryMax}}, two), (std::vector<std::string>{"nvarchar(4000)", "varbinary(max)"}));
  EXPECT_EQ(TypesOf({{"?"}}, two), (std::vector<std::string>{"alone"}));
  EXPECT_EQ(TypesOf({{"?"}, {"?"}, {"?"}}, two), (std::vector<std::string>{"alone"}));
}

// Read from the text alone, the places are the builder's and no column has a type.
TEST(RowFormTest, AnInsertWithoutToldPlacesIsReadFromItsText) {
  const std::vector<Column> columns = {{"N'a,b)'"}, {"NULL", kFloat}, {"-1.5", kFloat}, {"'it''s'"}};
  EXPECT_EQ(TypesOf(columns, {}, false), (std::vector<std::string>{"nvarchar(4000)", "", "numeric(38,1)", "varchar(8000)"}));
  EXPECT_EQ(TypesOf(columns, {}, true), (std::vector<std::string>{"nvarchar(4000)", "float", "float", "varchar(8000)"}));
}

// A call passes @k and the typed values, its sp_executesql call those and two texts: a
// row of more than 2,097 typed values goes alone, and NULLs of typed columns that would
// pass the limit are written in the statements instead.
TEST(RowFormTest, ARowStaysWithinTheParametersOfItsCall) {
  struct Case {
    size_t values, nulls;
    bool grouped;
    size_t typedNulls;
  };
  const Case cases[] = {{kMostTypedValues, 0, true, 0}, {kMostTypedValues + 1, 0, false, 0},
                        {kMostTypedValues - 2, 2, true, 2}, {kMostTypedValues - 1, 2, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.values) + " values, " + std::to_string(c.nulls) + " NULLs");
    std::vector<Column> columns(c.values, Column{"1", kBigInt});
    columns.resize(c.values + c.nulls, Column{"NULL", kBigInt});
    GroupRowForm form;
    const std::vector<std::string> types = TypesOf(columns, {}, true, &form);
    ASSERT_EQ(types != std::vector<std::string>{"alone"}, c.grouped);
    if (!c.grouped) continue;
    size_t typedNulls = 0;
    for (const GroupRowForm::Value& v : form.values) typedNulls += v.own == kNullValue && v.type != kNullValue;
    EXPECT_EQ(typedNulls, c.typedNulls);
  }
}

// The bytes of a row's line at its longest: "exec #mq_row<N> <k>" at their widest, then
// each value after a comma as the batch writes it.
TEST(RowFormTest, ARowCountsTheBytesOfItsLineAtItsLongest) {
  GroupRowForm form;
  ASSERT_EQ(TypesOf({{"1"}, {"NULL"}, {"?"}, {"N'x'"}}, {Param(std::string("a\0b\0", 4), true)}, true, &form).size(), 4u);
  const size_t line = std::u16string_view(u"exec #mq_row2147483647 2147483647").size();
  EXPECT_EQ(form.sentBytes, 2 * (line + 1 + std::string_view(",1,NULL,N'ab',N'x'").size()));
}

}  // namespace
}  // namespace mq
