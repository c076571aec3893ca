#pragma once
// Compiles a dBASE expression into a program (expr_program.h).
//
// Grammar, loosest binding first:
//   or         := and { .OR. and }
//   and        := not { .AND. not }
//   not        := .NOT. not | comparison
//   comparison := sum [ (= # <> < > <= >=) sum ]
//   sum        := unary { (+ -) unary }
//   unary      := - unary | primary
//   primary    := number | 'text' | "text" | .T. | .F. | ( or ) | NAME | alias->NAME
//               | DELETED() | ALLTRIM(text) | UPPER(text) | STR(number [, width [, decimals]])
//               | ASCEND(any) | DESCEND(any)
// + joins texts or adds numbers, - subtracts numbers; comparisons take two texts or two
// numbers. STR's width (default 10) and decimals (default 0) are written as whole numbers,
// because a sort key's width must be known before any row is seen. Memo columns cannot be
// used. Nesting is limited (64 levels, 1024 instructions) so that no text can exhaust the
// stack.

#include <cstddef>
#include <string_view>

#include "platform/xbase/expr_fields.h"
#include "platform/xbase/expr_program.h"

namespace qr::xbase {

inline constexpr int max_expression_depth = 64;
inline constexpr size_t max_expression_instructions = 1024;

// code::success, or one of the code::err_expr_ codes with `error_offset` set to where the
// text went wrong.
int parse_expression(std::string_view text, const field_resolver& fields, expr_program& out,
                     size_t& error_offset);

}  // namespace qr::xbase
