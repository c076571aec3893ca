#include "platform/xbase/expr_lexer.h"

#include "platform/xbase/ascii.h"

namespace qr::xbase {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_name_char(char c) { return is_letter(c) || is_digit(c) || c == '_'; }

}  // namespace

token expr_lexer::next() {
  while (at_ < source_.size() && (source_[at_] == ' ' || source_[at_] == '\t' ||
                                  source_[at_] == '\r' || source_[at_] == '\n'))
    ++at_;
  token t;
  t.offset = at_;
  if (at_ >= source_.size()) return t;

  const char c = source_[at_];
  const char after = at_ + 1 < source_.size() ? source_[at_ + 1] : '\0';
  auto single = [&](token_kind kind, size_t length) {
    t.kind = kind;
    t.text = source_.substr(at_, length);
    at_ += length;
    return t;
  };

  if (is_digit(c) || (c == '.' && is_digit(after))) {
    size_t end = at_;
    while (end < source_.size() && is_digit(source_[end])) ++end;
    if (end + 1 < source_.size() && source_[end] == '.' && is_digit(source_[end + 1])) {
      ++end;
      while (end < source_.size() && is_digit(source_[end])) ++end;
    }
    return single(token_kind::number, end - at_);
  }
  if (is_letter(c) || c == '_') {
    size_t end = at_;
    while (end < source_.size() && is_name_char(source_[end])) ++end;
    return single(token_kind::name, end - at_);
  }
  if (c == '\'' || c == '"') {
    const size_t close = source_.find(c, at_ + 1);
    if (close == std::string_view::npos) {
      t.kind = token_kind::error;
      return t;
    }
    t.kind = token_kind::text;
    t.text = source_.substr(at_ + 1, close - at_ - 1);
    at_ = close + 1;
    return t;
  }
  if (c == '.') {
    const size_t close = source_.find('.', at_ + 1);
    if (close != std::string_view::npos) {
      const std::string_view word = source_.substr(at_ + 1, close - at_ - 1);
      static constexpr struct {
        std::string_view word;
        token_kind kind;
      } words[] = {{"AND", token_kind::op_and},
                   {"OR", token_kind::op_or},
                   {"NOT", token_kind::op_not},
                   {"T", token_kind::literal_true},
                   {"F", token_kind::literal_false}};
      for (const auto& w : words)
        if (ascii_iequal(word, w.word)) return single(w.kind, close + 1 - at_);
    }
    t.kind = token_kind::error;
    return t;
  }
  switch (c) {
    case '(':
      return single(token_kind::open_paren, 1);
    case ')':
      return single(token_kind::close_paren, 1);
    case ',':
      return single(token_kind::comma, 1);
    case '+':
      return single(token_kind::plus, 1);
    case '-':
      return after == '>' ? single(token_kind::arrow, 2) : single(token_kind::minus, 1);
    case '=':
      return single(token_kind::equal, 1);
    case '#':
      return single(token_kind::not_equal, 1);
    case '<':
      if (after == '=') return single(token_kind::less_equal, 2);
      if (after == '>') return single(token_kind::not_equal, 2);
      return single(token_kind::less, 1);
    case '>':
      return after == '=' ? single(token_kind::greater_equal, 2) : single(token_kind::greater, 1);
    default:
      t.kind = token_kind::error;
      return t;
  }
}

}  // namespace qr::xbase
