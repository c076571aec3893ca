#pragma once
// A dBASE expression of a filter or a sort order, compiled once and run over many rows.
// The language is described in platform/xbase/expr_parser.h; values and text comparison in
// platform/xbase/expr_value.h.
//
// Keys: key() turns a result into bytes that sort with memcmp in the order of the values. A
// text is blank-padded to key_length() (the longest text the expression can give), so keys of
// one expression all have the same length; a number is its 8-byte sort key; a logical is "T"
// or "F". ASCEND() and DESCEND() give such keys as text, DESCEND() inverting every byte, so
// that they can be joined with + into keys of several parts.
//
// An expression object is used by one thread at a time (it keeps scratch space).

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/codes.h"
#include "platform/xbase/expr_fields.h"
#include "platform/xbase/expr_key.h"
#include "platform/xbase/expr_program.h"
#include "platform/xbase/expr_value.h"
#include "platform/xbase/row_view.h"
#include "platform/xbase/sort_key.h"

namespace qr::xbase {

class table;

class expression {
 public:
  // code::success, or a code::err_expr_ code (the expression is then empty and
  // error_offset() tells where the text went wrong).
  int compile(std::string_view text, const field_resolver& fields);
  // Over the columns of one table (its alias allowed as "alias->NAME").
  int compile(std::string_view text, const table& source);

  bool compiled() const { return !program_.code.empty(); }
  value_type type() const { return program_.type; }
  size_t error_offset() const { return error_offset_; }
  // Bytes of every key of this expression.
  size_t key_length() const {
    switch (program_.type) {
      case value_type::character:
        return size_t(program_.width);
      case value_type::numeric:
        return numeric_key_size;
      case value_type::logical:
        return 1;
    }
    return 0;
  }

  // Rows: one per source of the resolver, the expression's own table first.
  int evaluate(std::span<const row_view> rows, value& out) const;
  // A filter's verdict; code::err_expr_type when the expression is not logical.
  int test(std::span<const row_view> rows, bool& out) const;
  int key(std::span<const row_view> rows, std::string& out) const;

  int evaluate(const row_view& row, value& out) const { return evaluate({&row, 1}, out); }
  int test(const row_view& row, bool& out) const { return test({&row, 1}, out); }
  // Every tag of a table is keyed on every row written: a key of one column is made here
  // without a call.
  int key(const row_view& row, std::string& out) const {
    if (runnable_ && runner_.run_column(row, key_length(), out)) return code::success;
    return key({&row, 1}, out);
  }
  // Whether two images of a row have the same key for certain: a key of one column is the
  // same when the column's bytes are. A changed row keeps most of its keys, and comparing
  // bytes costs far less than making both keys.
  bool same_key_for_certain(const row_view& a, const row_view& b) const {
    const int c = runnable_ ? runner_.one_column() : -1;
    if (c < 0 || a.layout == nullptr || c >= a.layout->field_count()) return false;
    const field_info& f = a.layout->field(c);
    const size_t end = size_t(f.offset) + f.length;
    return a.bytes.size() >= end && b.bytes.size() >= end &&
           std::equal(a.bytes.begin() + f.offset, a.bytes.begin() + std::ptrdiff_t(end),
                      b.bytes.begin() + f.offset);
  }

 private:
  expr_program program_;
  size_t error_offset_ = 0;
  // Keys of the common shapes are made straight from the row (expr_key.h).
  bool runnable_ = false;
  mutable key_runner runner_;
  mutable std::vector<value> stack_;
  mutable value result_;
};

// A text literal for `text` to put into an expression: in single quotes, or double quotes
// when the text holds a single quote. Empty when the text holds both quote characters and so
// cannot be written as a literal; callers must then not build the expression, because the
// text would change what it means.
std::string quote_literal(std::string_view text);

}  // namespace qr::xbase
