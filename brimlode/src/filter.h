// The dBASE filter expressions a cursor is filtered by: field names, string literals in single or
// double quotes, numbers, .T. and .F., = == <> # != < <= > >=, $ (contained in), + and -,
// .AND. .OR. .NOT., parentheses and the functions UPPER, LOWER, TRIM, RTRIM, LTRIM, ALLTRIM,
// SUBSTR, LEFT, RIGHT, LEN, EMPTY and AT. Every field is a character field, so an expression's
// types are known once it is parsed: anything that does not parse, names an unknown field or
// function, mixes types or does not end in a logical value is refused before any record is seen.
//
// String comparisons follow dBASE with exact matching off: the left side is cut to the length of
// the right side before it is compared, so CITY = 'Bos' holds for "Boston" and CITY = '' for every
// record. == compares whole strings.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "schema.h"

namespace brimlode {

class FilterExpression {
 public:
  // nullptr with a message in *error when the expression cannot be used on that table.
  static std::unique_ptr<FilterExpression> Parse(std::string_view text, const TableDef& table, std::string* error);
  ~FilterExpression();

  // The fields the expression reads, as indexes into the table's fields; Matches takes their
  // values in this order.
  const std::vector<int>& Fields() const { return fields_; }
  bool Matches(const std::vector<std::string>& values) const;

  struct Node;

 private:
  FilterExpression() = default;
  std::unique_ptr<Node> root_;
  std::vector<int> fields_;
};

}  // namespace brimlode
