#include "platform/xbase/expression.h"

#include "platform/xbase/codes.h"
#include "platform/xbase/expr_eval.h"
#include "platform/xbase/expr_parser.h"
#include "platform/xbase/sort_key.h"
#include "platform/xbase/table.h"

namespace qr::xbase {

int expression::compile(std::string_view text, const field_resolver& fields) {
  const int rc = parse_expression(text, fields, program_, error_offset_);
  runnable_ = rc == code::success && key_runner::handles(program_);
  if (runnable_) runner_.prepare(program_);
  return rc;
}

int expression::compile(std::string_view text, const table& source) {
  if (!source.is_open()) return code::err_closed;
  return compile(text, table_resolver(source.layout(), source.alias()));
}

int expression::evaluate(std::span<const row_view> rows, value& out) const {
  if (!compiled()) return code::err_expr_syntax;
  return run_program(program_, rows, stack_, out);
}

int expression::test(std::span<const row_view> rows, bool& out) const {
  out = false;
  if (compiled() && program_.type != value_type::logical) return code::err_expr_type;
  int rc = evaluate(rows, result_);
  if (rc == code::success) out = result_.logical;
  return rc;
}

int expression::key(std::span<const row_view> rows, std::string& out) const {
  if (runnable_ && !rows.empty() && runner_.run(program_, rows[0], key_length(), out))
    return code::success;
  out.clear();
  const int rc = evaluate(rows, result_);
  if (rc != code::success) return rc;
  switch (result_.type) {
    case value_type::character:
      out.swap(result_.text);  // the caller's buffer is kept for the next key
      out.resize(key_length(), ' ');
      break;
    case value_type::numeric:
      append_numeric_key(result_.number, out);
      break;
    case value_type::logical:
      out.assign(1, result_.logical ? 'T' : 'F');
      break;
  }
  return code::success;
}

std::string quote_literal(std::string_view text) {
  std::string out;
  for (const char quote : {'\'', '"'}) {
    if (text.find(quote) != std::string_view::npos) continue;
    out.reserve(text.size() + 2);
    out.push_back(quote);
    out.append(text);
    out.push_back(quote);
    break;
  }
  return out;
}

}  // namespace qr::xbase
