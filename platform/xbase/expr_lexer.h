#pragma once
// Tokens of dBASE expressions: names, numbers, texts in '...' or "...", parentheses, commas,
// "->", the operators + - = # <> < > <= >=, and the dotted words .AND. .OR. .NOT. .T. .F.
// (in any letter case). A dot directly followed by a digit begins a number, so "0.AND.X"
// reads as 0 .AND. X.

#include <cstddef>
#include <string_view>

namespace qr::xbase {

enum class token_kind {
  end,
  error,
  name,
  number,
  text,
  open_paren,
  close_paren,
  comma,
  arrow,
  plus,
  minus,
  equal,
  not_equal,
  less,
  greater,
  less_equal,
  greater_equal,
  op_and,
  op_or,
  op_not,
  literal_true,
  literal_false,
};

struct token {
  token_kind kind = token_kind::end;
  std::string_view text;  // a name, a number's digits, a text's content (without quotes)
  size_t offset = 0;      // where the token begins in the expression
};

class expr_lexer {
 public:
  explicit expr_lexer(std::string_view source) : source_(source) {}
  token next();

 private:
  std::string_view source_;
  size_t at_ = 0;
};

}  // namespace qr::xbase
