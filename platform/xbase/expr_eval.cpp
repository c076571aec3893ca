#include "platform/xbase/expr_eval.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "platform/xbase/ascii.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/field_codec.h"
#include "platform/xbase/sort_key.h"

namespace qr::xbase {
namespace {

bool holds(comparison how, int order) {
  switch (how) {
    case comparison::equal:
      return order == 0;
    case comparison::not_equal:
      return order != 0;
    case comparison::less:
      return order < 0;
    case comparison::greater:
      return order > 0;
    case comparison::less_equal:
      return order <= 0;
    case comparison::greater_equal:
      return order >= 0;
  }
  return false;
}

int read_field(const row_view& row, int field, value& out) {
  if (row.layout == nullptr || field < 0 || field >= row.layout->field_count())
    return code::err_expr_field;
  const field_info& f = row.layout->field(field);
  // A row not there (a join without a match) reads as blanks.
  std::string_view bytes = row.bytes.size() >= size_t(f.offset) + f.length
                               ? field_bytes(f, row.bytes)
                               : std::string_view();
  if (f.is_numeric()) {
    out.type = value_type::numeric;
    return parse_number(bytes, out.number);
  }
  if (f.type == 'L') {
    out.type = value_type::logical;
    const char c = bytes.empty() ? ' ' : ascii_upper(bytes[0]);
    out.logical = c == 'T' || c == 'Y';
    return code::success;
  }
  out.type = value_type::character;
  out.text.assign(bytes);
  if (out.text.size() < f.length) out.text.resize(f.length, ' ');
  return code::success;
}

void trim_blanks(std::string& s) {
  const size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) {
    s.clear();
    return;
  }
  s.erase(s.find_last_not_of(' ') + 1);
  s.erase(0, first);
}

}  // namespace

void put_str(double number, int width, int decimals, char* out) {
  const auto fill = [&](size_t length, char c) {
    std::memset(out, c, length);
    out += length;
  };
  // Whole numbers (identifiers, sizes, flags in keys like STR(FILE_ID)+REC_ID): their digits
  // straight, the same text as the general way below gives, without formatting a double.
  if (decimals == 0 && std::fabs(number) < 1e15) {
    // Halves away from zero; most numbers here are whole already and need no rounding.
    const double whole = double(int64_t(number));
    const double rounded = whole == number ? whole : std::round(number);
    char digits[24];
    char* const end = digits + sizeof digits;
    // Never a minus for -0, which prints as 0.
    const char* p = put_whole_digits(end, uint64_t(std::fabs(rounded)), rounded < 0);
    const size_t length = size_t(end - p);
    if (length > size_t(width)) return fill(size_t(width), '*');
    fill(size_t(width) - length, ' ');
    std::memcpy(out, p, length);
    return;
  }
  const double scale = std::pow(10.0, decimals);
  double rounded = std::round(number * scale) / scale;  // halves away from zero
  if (!std::isfinite(rounded)) rounded = number;
  char buf[400];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, rounded, std::chars_format::fixed, decimals);
  std::string_view text =
      ec == std::errc() ? std::string_view(buf, size_t(end - buf)) : std::string_view();
  if (!text.empty() && text[0] == '-' && text.find_first_not_of("-0.") == std::string_view::npos)
    text.remove_prefix(1);
  if (text.empty() || text.size() > size_t(width)) return fill(size_t(width), '*');
  fill(size_t(width) - text.size(), ' ');
  std::memcpy(out, text.data(), text.size());
}

void append_str(double number, int width, int decimals, std::string& out) {
  if (width <= 0) return;
  const size_t at = out.size();
  out.resize(at + size_t(width));
  put_str(number, width, decimals, out.data() + at);
}

std::string format_str(double number, int width, int decimals) {
  std::string text;
  append_str(number, width, decimals, text);
  return text;
}

int run_program(const expr_program& program, std::span<const row_view> rows,
                std::vector<value>& stack, value& out) {
  size_t n = 0;  // values on the stack
  auto push = [&]() -> value& {
    if (stack.size() <= n) stack.resize(n + 1);
    return stack[n++];
  };
  for (const instruction& in : program.code) {
    switch (in.op) {
      case opcode::push_field: {
        if (in.a < 0 || size_t(in.a) >= rows.size()) return code::err_expr_field;
        int rc = read_field(rows[size_t(in.a)], in.b, push());
        if (rc != code::success) return rc;
        break;
      }
      case opcode::push_text: {
        value& v = push();
        v.type = value_type::character;
        v.text = program.texts[size_t(in.a)];
        break;
      }
      case opcode::push_number: {
        value& v = push();
        v.type = value_type::numeric;
        v.number = in.number;
        break;
      }
      case opcode::push_logical: {
        value& v = push();
        v.type = value_type::logical;
        v.logical = in.a != 0;
        break;
      }
      case opcode::deleted: {
        if (rows.empty()) return code::err_expr_field;
        value& v = push();
        v.type = value_type::logical;
        v.logical = rows[0].deleted();
        break;
      }
      case opcode::concat:
        stack[n - 2].text += stack[n - 1].text;
        --n;
        break;
      case opcode::add:
        stack[n - 2].number += stack[n - 1].number;
        --n;
        break;
      case opcode::subtract:
        stack[n - 2].number -= stack[n - 1].number;
        --n;
        break;
      case opcode::negate:
        stack[n - 1].number = -stack[n - 1].number;
        break;
      case opcode::compare_text:
      case opcode::compare_number: {
        value& left = stack[n - 2];
        const value& right = stack[n - 1];
        const int order = in.op == opcode::compare_text ? compare_text(left.text, right.text)
                                                        : (left.number < right.number   ? -1
                                                           : left.number > right.number ? 1
                                                                                        : 0);
        left.type = value_type::logical;
        left.logical = holds(comparison(in.a), order);
        --n;
        break;
      }
      case opcode::logical_and:
        stack[n - 2].logical = stack[n - 2].logical && stack[n - 1].logical;
        --n;
        break;
      case opcode::logical_or:
        stack[n - 2].logical = stack[n - 2].logical || stack[n - 1].logical;
        --n;
        break;
      case opcode::logical_not:
        stack[n - 1].logical = !stack[n - 1].logical;
        break;
      case opcode::alltrim:
        trim_blanks(stack[n - 1].text);
        break;
      case opcode::upper:
        for (char& c : stack[n - 1].text) c = ascii_upper(c);
        break;
      case opcode::str: {
        value& v = stack[n - 1];
        v.text.clear();
        append_str(v.number, in.a, in.b, v.text);
        v.type = value_type::character;
        break;
      }
      case opcode::number_key: {
        value& v = stack[n - 1];
        v.text.clear();
        append_numeric_key(v.number, v.text);
        v.type = value_type::character;
        break;
      }
      case opcode::logical_key: {
        value& v = stack[n - 1];
        v.text.assign(1, v.logical ? 'T' : 'F');
        v.type = value_type::character;
        break;
      }
      case opcode::invert:
        invert_key(stack[n - 1].text);
        break;
    }
  }
  if (n != 1) return code::err_expr_syntax;  // an empty or unbalanced program
  // Swapped rather than copied: both keep their text buffers for the next row.
  std::swap(out, stack[0]);
  return code::success;
}

}  // namespace qr::xbase
