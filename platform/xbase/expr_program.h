#pragma once
// A compiled expression: instructions for a stack machine in postfix order, so that running
// one needs no recursion however the expression nests. Types are settled when compiling; the
// instructions trust them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/xbase/expr_value.h"

namespace qr::xbase {

enum class opcode : uint8_t {
  push_field,      // a: source row, b: column
  push_text,       // a: index into texts
  push_number,     // number
  push_logical,    // a: 0 or 1
  deleted,         // the deletion mark of source row 0
  concat,          // text + text
  add,             // number + number
  subtract,        // number - number
  negate,          // - number
  compare_text,    // a: comparison
  compare_number,  // a: comparison
  logical_and,
  logical_or,
  logical_not,
  alltrim,
  upper,
  str,          // a: width, b: decimals
  number_key,   // a number as its 8-byte sort key (ASCEND and DESCEND of numbers)
  logical_key,  // a logical as "T" or "F" (ASCEND and DESCEND of logicals)
  invert,       // every byte of a text inverted (DESCEND)
};

enum class comparison : uint8_t { equal, not_equal, less, greater, less_equal, greater_equal };

struct instruction {
  opcode op = opcode::push_logical;
  int a = 0;
  int b = 0;
  double number = 0;
};

struct expr_program {
  std::vector<instruction> code;
  std::vector<std::string> texts;
  value_type type = value_type::logical;
  int width = 0;  // the longest character result; 0 for other types
};

}  // namespace qr::xbase
