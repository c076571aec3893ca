#include "platform/xbase/expression.h"

#include "platform/xbase/ascii.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/field_codec.h"
#include "platform/xbase/expr_eval.h"
#include "platform/xbase/expr_parser.h"
#include "platform/xbase/sort_key.h"
#include "platform/xbase/table.h"

namespace qr::xbase {

int expression::compile(std::string_view text, const field_resolver& fields) {
  return parse_expression(text, fields, program_, error_offset_);
}

int expression::compile(std::string_view text, const table& source) {
  if (!source.is_open()) return code::err_closed;
  return compile(text, table_resolver(source.layout(), source.alias()));
}

size_t expression::key_length() const {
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

bool expression::direct_key(const row_view& row, std::string& out, int& rc) const {
  const std::vector<instruction>& code = program_.code;
  if (code.empty() || code[0].op != opcode::push_field || code[0].a != 0) return false;
  if (row.layout == nullptr || code[0].b < 0 || code[0].b >= row.layout->field_count())
    return false;
  const field_info& f = row.layout->field(code[0].b);
  if (f.type == 'L') return false;
  // Only a column followed by steps that work on its key in place: text to upper case (for
  // texts), a number to its sort key (for numbers), every byte inverted (for texts).
  bool number = f.is_numeric();
  for (size_t i = 1; i < code.size(); ++i) {
    const opcode op = code[i].op;
    if (op == opcode::number_key ? !number
                                 : (op != opcode::upper && op != opcode::invert) || number)
      return false;
    if (op == opcode::number_key) number = false;
  }
  // A row not there (a join without a match) reads as blanks.
  const std::string_view bytes = row.bytes.size() >= size_t(f.offset) + f.length
                                     ? field_bytes(f, row.bytes)
                                     : std::string_view();
  double value = 0;
  if (f.is_numeric()) {
    if ((rc = parse_number(bytes, value)) != code::success) return true;
  } else {
    out.assign(bytes);
    if (out.size() < f.length) out.resize(f.length, ' ');
  }
  for (size_t i = 1; i < code.size(); ++i) {
    switch (code[i].op) {
      case opcode::upper:
        for (char& c : out) c = ascii_upper(c);
        break;
      case opcode::number_key:
        append_numeric_key(value, out);
        break;
      default:  // opcode::invert
        invert_key(out);
        break;
    }
  }
  if (program_.type == value_type::numeric)
    append_numeric_key(value, out);
  else
    out.resize(key_length(), ' ');
  rc = code::success;
  return true;
}

int expression::key(std::span<const row_view> rows, std::string& out) const {
  out.clear();
  int rc = code::success;
  if (!rows.empty() && direct_key(rows[0], out, rc)) return rc;
  rc = evaluate(rows, result_);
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
