#include "platform/xbase/expr_key.h"

#include "platform/xbase/ascii.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expr_eval.h"
#include "platform/xbase/field_codec.h"
#include "platform/xbase/sort_key.h"

namespace qr::xbase {
namespace {

size_t numbers_taken(opcode op) {
  switch (op) {
    case opcode::add:
    case opcode::subtract:
      return 2;
    case opcode::negate:
    case opcode::str:
    case opcode::number_key:
      return 1;
    default:
      return 0;
  }
}

size_t texts_taken(opcode op) {
  switch (op) {
    case opcode::concat:
      return 2;
    case opcode::alltrim:
    case opcode::upper:
    case opcode::invert:
      return 1;
    default:
      return 0;
  }
}

}  // namespace

bool key_runner::handles(const expr_program& program) {
  if (program.code.empty() || program.type == value_type::logical) return false;
  for (const instruction& in : program.code) {
    switch (in.op) {
      case opcode::push_field:
        if (in.a != 0) return false;  // a joined table's column
        break;
      case opcode::push_text:
      case opcode::push_number:
      case opcode::concat:
      case opcode::add:
      case opcode::subtract:
      case opcode::negate:
      case opcode::alltrim:
      case opcode::upper:
      case opcode::str:
      case opcode::number_key:
      case opcode::invert:
        break;
      default:
        return false;
    }
  }
  return true;
}

bool key_runner::run(const expr_program& program, const row_view& row, size_t key_length,
                     std::string& out) {
  // Texts live one after the other at the end of `out`, the top of the stack last: joining the
  // top two is forgetting where the second began, and a step on the top text works on the
  // tail of `out` in place.
  out.clear();
  text_starts_.clear();
  numbers_.clear();
  const auto top_number = [&] {
    const double n = numbers_.back();
    numbers_.pop_back();
    return n;
  };
  for (const instruction& in : program.code) {
    // The compiler settled the types; a program that would still take more values than the
    // stack holds is left to the general evaluator, which refuses it.
    if (numbers_.size() < numbers_taken(in.op) || text_starts_.size() < texts_taken(in.op))
      return false;
    switch (in.op) {
      case opcode::push_field: {
        if (row.layout == nullptr || in.b < 0 || in.b >= row.layout->field_count()) return false;
        const field_info& f = row.layout->field(in.b);
        // A row not there (a join without a match) reads as blanks.
        const std::string_view bytes = row.bytes.size() >= size_t(f.offset) + f.length
                                           ? field_bytes(f, row.bytes)
                                           : std::string_view();
        if (f.is_numeric()) {
          double number = 0;
          if (parse_number(bytes, number) != code::success) return false;
          numbers_.push_back(number);
        } else {
          if (f.type == 'L' || f.is_memo()) return false;
          text_starts_.push_back(out.size());
          out.append(bytes);
          if (bytes.size() < f.length) out.append(f.length - bytes.size(), ' ');
        }
        break;
      }
      case opcode::push_text:
        text_starts_.push_back(out.size());
        out.append(program.texts[size_t(in.a)]);
        break;
      case opcode::push_number:
        numbers_.push_back(in.number);
        break;
      case opcode::concat:
        text_starts_.pop_back();
        break;
      case opcode::add: {
        const double right = top_number();
        numbers_.back() += right;
        break;
      }
      case opcode::subtract: {
        const double right = top_number();
        numbers_.back() -= right;
        break;
      }
      case opcode::negate:
        numbers_.back() = -numbers_.back();
        break;
      case opcode::alltrim: {
        const size_t start = text_starts_.back();
        const size_t first = out.find_first_not_of(' ', start);
        if (first == std::string::npos) {
          out.resize(start);
          break;
        }
        out.resize(out.find_last_not_of(' ') + 1);
        out.erase(start, first - start);
        break;
      }
      case opcode::upper:
        for (size_t i = text_starts_.back(); i < out.size(); ++i) out[i] = ascii_upper(out[i]);
        break;
      case opcode::str: {
        const double number = top_number();
        text_starts_.push_back(out.size());
        append_str(number, in.a, in.b, out);
        break;
      }
      case opcode::number_key: {
        const double number = top_number();
        text_starts_.push_back(out.size());
        append_numeric_key(number, out);
        break;
      }
      case opcode::invert:
        invert_key(out, text_starts_.back());
        break;
      default:
        return false;
    }
  }
  if (program.type == value_type::numeric) {
    if (numbers_.size() != 1 || !text_starts_.empty()) return false;
    out.clear();
    append_numeric_key(numbers_.back(), out);
    return true;
  }
  if (text_starts_.size() != 1 || !numbers_.empty()) return false;
  out.resize(key_length, ' ');
  return true;
}

}  // namespace qr::xbase
