#pragma once
// Runs a compiled expression over one row per source.

#include <span>
#include <string>
#include <vector>

#include "platform/xbase/expr_program.h"
#include "platform/xbase/row_view.h"

namespace qr::xbase {

// code::success with the result in `out`; code::err_expr_field when a source row is missing;
// code::err_field_value when a stored number cannot be read. `stack` is scratch space that a
// caller may keep between runs to spare allocations.
int run_program(const expr_program& program, std::span<const row_view> rows,
                std::vector<value>& stack, value& out);

// STR(): the number rounded to `decimals`, right-aligned in `width`, or `width` asterisks
// when it does not fit. append_str appends that text to `out`; put_str writes its `width`
// bytes (at least 1) at `out`.
std::string format_str(double number, int width, int decimals);
void append_str(double number, int width, int decimals, std::string& out);
void put_str(double number, int width, int decimals, char* out);

}  // namespace qr::xbase
