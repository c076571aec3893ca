#include "platform/xbase/expr_text.h"

#include <vector>

#include "platform/xbase/ascii.h"
#include "platform/xbase/expr_lexer.h"

namespace qr::xbase {

std::string canonical_expression(std::string_view text, std::string_view own_alias) {
  std::vector<token> tokens;
  expr_lexer lexer(text);
  for (token t = lexer.next(); t.kind != token_kind::end; t = lexer.next()) {
    if (t.kind == token_kind::error) return std::string();
    tokens.push_back(t);
  }
  std::string out;
  for (size_t i = 0; i < tokens.size(); ++i) {
    const token& t = tokens[i];
    if (t.kind == token_kind::name && i + 2 < tokens.size() &&
        tokens[i + 1].kind == token_kind::arrow && !own_alias.empty() &&
        ascii_iequal(t.text, own_alias)) {
      ++i;  // the arrow too
      continue;
    }
    switch (t.kind) {
      case token_kind::name:
        out += ascii_upper(t.text);
        break;
      case token_kind::number:
        out += t.text;
        break;
      case token_kind::text:
        // A text holding no single quote is written in single quotes, else in double ones.
        out += t.text.find('\'') == std::string_view::npos ? '\'' : '"';
        out += t.text;
        out += t.text.find('\'') == std::string_view::npos ? '\'' : '"';
        break;
      default:
        out += ascii_upper(text.substr(t.offset, (i + 1 < tokens.size() ? tokens[i + 1].offset
                                                                          : text.size()) -
                                                     t.offset));
        while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
        break;
    }
    out.push_back(' ');
  }
  return out;
}

}  // namespace qr::xbase
