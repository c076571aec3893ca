#include "platform/xbase/expr_key.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "platform/xbase/ascii.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/column_bytes.h"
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

// Whether `text` is a whole number as a column holds it when written from its value: blanks,
// then an optional minus and up to fifteen digits without leading zeros, filling the rest
// (not blank, not "-0", not "+1" or "007"). STR() of its value gives the same digits.
bool is_whole_number_text(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  const bool negative = i < text.size() && text[i] == '-';
  const size_t first = i + (negative ? 1 : 0);
  const size_t digits = text.size() - first;
  if (first >= text.size() || digits > 15) return false;
  if (text[first] == '0' && (digits > 1 || negative)) return false;
  for (size_t d = first; d < text.size(); ++d)
    if (text[d] < '0' || text[d] > '9') return false;
  return true;
}

// The bytes of column `f` of `row`: none, read as blanks, for a row not there (a join without
// a match).
std::string_view column_of(const row_view& row, const field_info& f) {
  return row.bytes.size() >= size_t(f.offset) + f.length ? field_bytes(f, row.bytes)
                                                         : std::string_view();
}

// Writes STR() of whole-number column `f` at `width`, as wide as the column or wider, at `at`
// with `room` bytes left: the stored text itself, when that is the text a number is written
// as. False when it is not (the number is then read and written) or there is no room.
bool put_stored_number(const field_info& f, std::string_view bytes, size_t width, char* at,
                       size_t room) {
  if (!f.is_numeric() || f.decimals != 0 || width < f.length || bytes.size() != f.length ||
      width > room || !is_whole_number_text(bytes))
    return false;
  blank_column_bytes(at, width - f.length);
  copy_column_bytes(at + width - f.length, bytes.data(), f.length);
  return true;
}

// Writes text column `f` as the key holds it, padded with blanks to its length, at `at` with
// `room` bytes left; false for a column of no text or too little room.
bool put_text_column(const field_info& f, std::string_view bytes, char* at, size_t room) {
  if (f.is_numeric() || f.type == 'L' || f.is_memo() || f.length > room) return false;
  copy_column_bytes(at, bytes.data(), bytes.size());
  blank_column_bytes(at + bytes.size(), f.length - bytes.size());
  return true;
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

void key_runner::prepare(const expr_program& program) {
  shape_ = shape::steps;
  prepare_pieces(program);
  const std::vector<instruction>& code = program.code;
  if (code.empty() || code.size() > 3 || code[0].op != opcode::push_field || code[0].a != 0)
    return;
  auto ops = [&](std::initializer_list<opcode> list) {
    return code.size() == list.size() && std::equal(list.begin(), list.end(), code.begin(),
                                                    [](opcode op, const instruction& in) {
                                                      return in.op == op;
                                                    });
  };
  const bool numeric = program.type == value_type::numeric;
  const bool character = program.type == value_type::character;
  if (numeric && ops({opcode::push_field}))
    shape_ = shape::number;
  else if (character && ops({opcode::push_field, opcode::number_key}))
    shape_ = shape::number_key;
  else if (character && ops({opcode::push_field, opcode::number_key, opcode::invert}))
    shape_ = shape::inverted_number_key;
  else if (character && ops({opcode::push_field}))
    shape_ = shape::text;
  else if (character && ops({opcode::push_field, opcode::upper}))
    shape_ = shape::upper_text;
  column_ = code[0].b;
}

void key_runner::prepare_pieces(const expr_program& program) {
  pieces_.clear();
  if (program.type != value_type::character) return;
  const std::vector<instruction>& code = program.code;
  std::vector<piece> pieces;
  size_t texts = 0;
  for (size_t step = 0; step < code.size(); ++step) {
    const instruction& in = code[step];
    if (in.op == opcode::push_field && in.a == 0) {
      const instruction* next = step + 1 < code.size() ? &code[step + 1] : nullptr;
      if (next != nullptr && next->op == opcode::str) {
        if (next->b != 0 || next->a <= 0) return;
        pieces.push_back({piece::kind::number_column, in.b, size_t(next->a), 0});
        ++step;
      } else {
        pieces.push_back({piece::kind::text_column, in.b, 0, 0});
      }
      ++texts;
    } else if (in.op == opcode::push_text && in.a >= 0 && size_t(in.a) < program.texts.size()) {
      pieces.push_back({piece::kind::literal, 0, 0, size_t(in.a)});
      ++texts;
    } else if (in.op == opcode::concat && texts >= 2) {
      --texts;  // the texts already lie one after the other
    } else {
      return;
    }
  }
  // One piece is a one-column key, or a literal: the shapes above and the steps make those.
  if (texts == 1 && pieces.size() > 1) pieces_ = std::move(pieces);
}

bool key_runner::run_pieces(const expr_program& program, const row_view& row, size_t key_length,
                            std::string& out) const {
  if (row.layout == nullptr) return false;
  // As the steps size it, so that a key too wide for it goes to them (and is refused) alike.
  out.resize(std::max(size_t(program.width), numeric_key_size));
  char* const key = out.data();
  size_t end = 0;
  for (const piece& p : pieces_) {
    if (p.what == piece::kind::literal) {
      const std::string& text = program.texts[p.text];
      if (end + text.size() > out.size()) return false;
      std::memcpy(key + end, text.data(), text.size());
      end += text.size();
      continue;
    }
    if (p.column < 0 || p.column >= row.layout->field_count()) return false;
    const field_info& f = row.layout->field(p.column);
    const std::string_view bytes = column_of(row, f);
    if (p.what == piece::kind::number_column) {
      if (!put_stored_number(f, bytes, p.width, key + end, out.size() - end)) return false;
      end += p.width;
      continue;
    }
    if (!put_text_column(f, bytes, key + end, out.size() - end)) return false;
    end += f.length;
  }
  out.resize(end);
  out.resize(key_length, ' ');
  return true;
}

bool key_runner::run_one_column(const row_view& row, size_t key_length,
                                std::string& out) const {
  if (row.layout == nullptr || column_ < 0 || column_ >= row.layout->field_count()) return false;
  const field_info& f = row.layout->field(column_);
  if (row.bytes.size() < size_t(f.offset) + f.length) return false;
  const std::string_view bytes = field_bytes(f, row.bytes);
  switch (shape_) {
    case shape::number:
    case shape::number_key:
    case shape::inverted_number_key: {
      double number = 0;
      if (!f.is_numeric() || parse_number(bytes, number) != code::success) return false;
      out.resize(numeric_key_size);
      put_numeric_key(number, out.data());
      if (shape_ == shape::inverted_number_key)
        for (char& c : out) c = char(~uint8_t(c));
      // A text key as long as the expression's keys, as the steps pad or cut it.
      if (shape_ != shape::number) out.resize(key_length, ' ');
      return true;
    }
    case shape::text:
    case shape::upper_text: {
      if (f.is_numeric() || f.type == 'L' || f.is_memo() || bytes.size() > key_length) return false;
      out.resize(key_length);
      char* const key = out.data();
      copy_column_bytes(key, bytes.data(), bytes.size());
      blank_column_bytes(key + bytes.size(), key_length - bytes.size());
      if (shape_ == shape::upper_text)
        for (size_t i = 0; i < bytes.size(); ++i) key[i] = ascii_upper(key[i]);
      return true;
    }
    case shape::steps:
      break;
  }
  return false;
}

bool key_runner::run_steps(const expr_program& program, const row_view& row, size_t key_length,
                           std::string& out) {
  // Texts live one after the other in `out`, the top of the stack last: joining the top two
  // is forgetting where the second began, and a step on the top text works on the tail in
  // place. Every text a program of these steps makes ends up in its result, so they never
  // take more than the result's width; the stacks never hold more values than there are
  // steps. Both are sized once, so the steps below need no checks of room.
  const size_t steps = program.code.size();
  if (text_starts_.size() < steps) text_starts_.resize(steps);
  if (numbers_.size() < steps) numbers_.resize(steps);
  out.resize(std::max(size_t(program.width), numeric_key_size));
  char* const key = out.data();
  size_t end = 0;
  size_t texts = 0, numbers = 0;
  for (size_t step = 0; step < steps; ++step) {
    const instruction& in = program.code[step];
    // The compiler settled the types; a program that would still take more values than the
    // stack holds is left to the general evaluator, which refuses it.
    if (numbers < numbers_taken(in.op) || texts < texts_taken(in.op)) return false;
    switch (in.op) {
      case opcode::push_field: {
        if (row.layout == nullptr || in.b < 0 || in.b >= row.layout->field_count()) return false;
        const field_info& f = row.layout->field(in.b);
        const std::string_view bytes = column_of(row, f);
        if (f.is_numeric()) {
          const instruction* next = step + 1 < steps ? &program.code[step + 1] : nullptr;
          if (next != nullptr && next->op == opcode::str && next->b == 0 && next->a >= 0 &&
              put_stored_number(f, bytes, size_t(next->a), key + end, out.size() - end)) {
            text_starts_[texts++] = end;
            end += size_t(next->a);
            ++step;
            break;
          }
          if (parse_number(bytes, numbers_[numbers]) != code::success) return false;
          ++numbers;
          break;
        }
        if (!put_text_column(f, bytes, key + end, out.size() - end)) return false;
        text_starts_[texts++] = end;
        end += f.length;
        break;
      }
      case opcode::push_text: {
        const std::string& text = program.texts[size_t(in.a)];
        if (end + text.size() > out.size()) return false;
        text_starts_[texts++] = end;
        std::memcpy(key + end, text.data(), text.size());
        end += text.size();
        break;
      }
      case opcode::push_number:
        numbers_[numbers++] = in.number;
        break;
      case opcode::concat:
        --texts;
        break;
      case opcode::add:
        numbers_[numbers - 2] += numbers_[numbers - 1];
        --numbers;
        break;
      case opcode::subtract:
        numbers_[numbers - 2] -= numbers_[numbers - 1];
        --numbers;
        break;
      case opcode::negate:
        numbers_[numbers - 1] = -numbers_[numbers - 1];
        break;
      case opcode::alltrim: {
        const size_t start = text_starts_[texts - 1];
        size_t first = start, last = end;
        while (first < last && key[first] == ' ') ++first;
        while (last > first && key[last - 1] == ' ') --last;
        std::memmove(key + start, key + first, last - first);
        end = start + (last - first);
        break;
      }
      case opcode::upper:
        for (size_t i = text_starts_[texts - 1]; i < end; ++i) key[i] = ascii_upper(key[i]);
        break;
      case opcode::str:
      case opcode::number_key: {
        const size_t width = in.op == opcode::str ? size_t(in.a) : numeric_key_size;
        if (end + width > out.size()) return false;
        const double number = numbers_[--numbers];
        if (in.op == opcode::str)
          put_str(number, in.a, in.b, key + end);
        else
          put_numeric_key(number, key + end);
        text_starts_[texts++] = end;
        end += width;
        break;
      }
      case opcode::invert:
        for (size_t i = text_starts_[texts - 1]; i < end; ++i) key[i] = char(~uint8_t(key[i]));
        break;
      default:
        return false;
    }
  }
  if (program.type == value_type::numeric) {
    if (numbers != 1 || texts != 0) return false;
    put_numeric_key(numbers_[0], key);
    out.resize(numeric_key_size);
    return true;
  }
  if (texts != 1 || numbers != 0) return false;
  out.resize(end);
  out.resize(key_length, ' ');
  return true;
}

}  // namespace qr::xbase
