#include "platform/xbase/expr_parser.h"

#include <charconv>

#include "platform/xbase/ascii.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/expr_lexer.h"
#include "platform/xbase/sort_key.h"

namespace qr::xbase {
namespace {

constexpr int default_str_width = 10;
constexpr int max_str_width = 255;
constexpr int max_str_decimals = 15;

// The static type of a sub-expression.
struct operand {
  value_type type = value_type::logical;
  int width = 0;
};

class parser {
 public:
  parser(std::string_view text, const field_resolver& fields, expr_program& out)
      : lexer_(text), fields_(fields), out_(out) {}

  int run(size_t& error_offset) {
    advance();
    operand result;
    if (parse_or(result) && token_.kind != token_kind::end) fail(code::err_expr_syntax);
    if (rc_ == code::success) {
      out_.type = result.type;
      out_.width = result.type == value_type::character ? result.width : 0;
    }
    error_offset = error_offset_;
    return rc_;
  }

 private:
  // Counts nesting while a rule that may recurse is being parsed.
  class nesting {
   public:
    explicit nesting(parser& p) : p_(p) {
      if (++p_.depth_ > max_expression_depth) p_.fail(code::err_expr_complex);
    }
    ~nesting() { --p_.depth_; }
    bool ok() const { return p_.rc_ == code::success; }

   private:
    parser& p_;
  };

  bool fail(int rc) { return fail_at(rc, token_.offset); }
  bool fail_at(int rc, size_t offset) {
    if (rc_ == code::success) {
      rc_ = rc;
      error_offset_ = offset;
    }
    return false;
  }

  void advance() {
    token_ = lexer_.next();
    if (token_.kind == token_kind::error) fail(code::err_expr_syntax);
  }

  bool expect(token_kind kind) {
    if (token_.kind != kind) return fail(code::err_expr_syntax);
    advance();
    return rc_ == code::success;
  }

  bool emit(opcode op, int a = 0, int b = 0, double number = 0) {
    if (out_.code.size() >= max_expression_instructions) return fail(code::err_expr_complex);
    out_.code.push_back(instruction{op, a, b, number});
    return true;
  }

  bool parse_or(operand& out) {
    nesting guard(*this);
    return guard.ok() &&
           parse_logical_chain(token_kind::op_or, opcode::logical_or, &parser::parse_and, out);
  }

  bool parse_and(operand& out) {
    return parse_logical_chain(token_kind::op_and, opcode::logical_and, &parser::parse_not, out);
  }

  // operand { op operand } for the logical operators, whose operands must be logical.
  bool parse_logical_chain(token_kind op, opcode code, bool (parser::*operand_rule)(operand&),
                           operand& out) {
    if (!(this->*operand_rule)(out)) return false;
    while (token_.kind == op) {
      const size_t at = token_.offset;
      advance();
      operand right;
      if (!(this->*operand_rule)(right)) return false;
      if (out.type != value_type::logical || right.type != value_type::logical)
        return fail_at(code::err_expr_type, at);
      if (!emit(code)) return false;
    }
    return rc_ == code::success;
  }

  bool parse_not(operand& out) {
    if (token_.kind != token_kind::op_not) return parse_comparison(out);
    nesting guard(*this);
    if (!guard.ok()) return false;
    const size_t at = token_.offset;
    advance();
    if (!parse_not(out)) return false;
    if (out.type != value_type::logical) return fail_at(code::err_expr_type, at);
    return emit(opcode::logical_not);
  }

  static bool comparison_of(token_kind kind, comparison& out) {
    switch (kind) {
      case token_kind::equal:
        out = comparison::equal;
        return true;
      case token_kind::not_equal:
        out = comparison::not_equal;
        return true;
      case token_kind::less:
        out = comparison::less;
        return true;
      case token_kind::greater:
        out = comparison::greater;
        return true;
      case token_kind::less_equal:
        out = comparison::less_equal;
        return true;
      case token_kind::greater_equal:
        out = comparison::greater_equal;
        return true;
      default:
        return false;
    }
  }

  bool parse_comparison(operand& out) {
    if (!parse_sum(out)) return false;
    comparison how;
    if (!comparison_of(token_.kind, how)) return true;
    const size_t at = token_.offset;
    advance();
    operand right;
    if (!parse_sum(right)) return false;
    if (out.type != right.type || out.type == value_type::logical)
      return fail_at(code::err_expr_type, at);
    const bool text = out.type == value_type::character;
    out = operand{value_type::logical, 0};
    return emit(text ? opcode::compare_text : opcode::compare_number, int(how));
  }

  bool parse_sum(operand& out) {
    if (!parse_unary(out)) return false;
    while (token_.kind == token_kind::plus || token_.kind == token_kind::minus) {
      const bool plus = token_.kind == token_kind::plus;
      const size_t at = token_.offset;
      advance();
      operand right;
      if (!parse_unary(right)) return false;
      if (out.type != right.type) return fail_at(code::err_expr_type, at);
      if (out.type == value_type::character && plus) {
        out.width += right.width;
        if (!emit(opcode::concat)) return false;
      } else if (out.type == value_type::numeric) {
        if (!emit(plus ? opcode::add : opcode::subtract)) return false;
      } else {
        return fail_at(code::err_expr_type, at);
      }
    }
    return rc_ == code::success;
  }

  bool parse_unary(operand& out) {
    if (token_.kind != token_kind::minus) return parse_primary(out);
    nesting guard(*this);
    if (!guard.ok()) return false;
    const size_t at = token_.offset;
    advance();
    if (!parse_unary(out)) return false;
    if (out.type != value_type::numeric) return fail_at(code::err_expr_type, at);
    return emit(opcode::negate);
  }

  bool parse_primary(operand& out) {
    const token t = token_;
    switch (t.kind) {
      case token_kind::number: {
        double number = 0;
        auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), number,
                                         std::chars_format::fixed);
        if (ec != std::errc() || end != t.text.data() + t.text.size())
          return fail(code::err_expr_syntax);
        advance();
        out = operand{value_type::numeric, 0};
        return emit(opcode::push_number, 0, 0, number);
      }
      case token_kind::text:
        advance();
        out = operand{value_type::character, int(t.text.size())};
        out_.texts.emplace_back(t.text);
        return emit(opcode::push_text, int(out_.texts.size() - 1));
      case token_kind::literal_true:
      case token_kind::literal_false:
        advance();
        out = operand{value_type::logical, 0};
        return emit(opcode::push_logical, t.kind == token_kind::literal_true ? 1 : 0);
      case token_kind::open_paren: {
        advance();
        if (!parse_or(out)) return false;
        return expect(token_kind::close_paren);
      }
      case token_kind::name:
        advance();
        if (token_.kind == token_kind::open_paren) return parse_function(t, out);
        if (token_.kind == token_kind::arrow) {
          advance();
          const token name = token_;
          if (!expect(token_kind::name)) return false;
          return parse_field(t.text, name, out);
        }
        return parse_field({}, t, out);
      default:
        return fail(code::err_expr_syntax);
    }
  }

  bool parse_field(std::string_view alias, const token& name, operand& out) {
    field_ref ref;
    if (fields_.resolve(alias, name.text, ref) != code::success || ref.info == nullptr)
      return fail_at(code::err_expr_field, name.offset);
    const field_info& f = *ref.info;
    if (f.is_memo()) return fail_at(code::err_expr_type, name.offset);
    if (f.is_numeric())
      out = operand{value_type::numeric, 0};
    else if (f.type == 'L')
      out = operand{value_type::logical, 0};
    else
      out = operand{value_type::character, f.length};
    return emit(opcode::push_field, ref.source, ref.field);
  }

  // A whole number written as an argument (STR's width and decimals).
  bool parse_count(int limit, int& out) {
    const token t = token_;
    if (t.kind != token_kind::number) return fail(code::err_expr_function);
    auto [end, ec] = std::from_chars(t.text.data(), t.text.data() + t.text.size(), out);
    if (ec != std::errc() || end != t.text.data() + t.text.size() || out > limit)
      return fail(code::err_expr_function);
    advance();
    return rc_ == code::success;
  }

  bool parse_function(const token& name, operand& out) {
    nesting guard(*this);
    if (!guard.ok()) return false;
    advance();  // the opening parenthesis
    auto is = [&](std::string_view function) { return ascii_iequal(name.text, function); };

    if (is("DELETED")) {
      out = operand{value_type::logical, 0};
      return expect(token_kind::close_paren) && emit(opcode::deleted);
    }
    if (!is("ALLTRIM") && !is("UPPER") && !is("STR") && !is("ASCEND") && !is("DESCEND"))
      return fail_at(code::err_expr_function, name.offset);
    if (token_.kind == token_kind::close_paren) return fail(code::err_expr_function);
    operand arg;
    if (!parse_or(arg)) return false;

    if (is("STR")) {
      if (arg.type != value_type::numeric) return fail_at(code::err_expr_type, name.offset);
      int width = default_str_width, decimals = 0;
      if (token_.kind == token_kind::comma) {
        advance();
        if (!parse_count(max_str_width, width)) return false;
        if (width < 1) return fail(code::err_expr_function);
        if (token_.kind == token_kind::comma) {
          advance();
          if (!parse_count(max_str_decimals, decimals)) return false;
        }
      }
      out = operand{value_type::character, width};
      return expect_close() && emit(opcode::str, width, decimals);
    }
    if (token_.kind == token_kind::comma) return fail(code::err_expr_function);
    if (is("ALLTRIM") || is("UPPER")) {
      if (arg.type != value_type::character) return fail_at(code::err_expr_type, name.offset);
      out = arg;
      return expect_close() && emit(is("UPPER") ? opcode::upper : opcode::alltrim);
    }
    // ASCEND and DESCEND give text whatever they are given.
    if (arg.type == value_type::numeric) {
      out = operand{value_type::character, int(numeric_key_size)};
      if (!emit(opcode::number_key)) return false;
    } else if (arg.type == value_type::logical) {
      out = operand{value_type::character, 1};
      if (!emit(opcode::logical_key)) return false;
    } else {
      out = arg;
    }
    return expect_close() && (is("ASCEND") || emit(opcode::invert));
  }

  bool expect_close() {
    if (token_.kind != token_kind::close_paren) return fail(code::err_expr_function);
    advance();
    return rc_ == code::success;
  }

  expr_lexer lexer_;
  token token_;
  const field_resolver& fields_;
  expr_program& out_;
  int depth_ = 0;
  int rc_ = code::success;
  size_t error_offset_ = 0;
};

}  // namespace

int parse_expression(std::string_view text, const field_resolver& fields, expr_program& out,
                     size_t& error_offset) {
  out = expr_program();
  error_offset = 0;
  int rc = parser(text, fields, out).run(error_offset);
  if (rc != code::success) out = expr_program();
  return rc;
}

}  // namespace qr::xbase
