#include "platform/xbase/query_plan.h"

#include <algorithm>
#include <limits>

#include "platform/xbase/codes.h"
#include "platform/xbase/expr_lexer.h"
#include "platform/xbase/expr_text.h"
#include "platform/xbase/expression.h"

namespace qr::xbase {
namespace {

// Names no column: what compiles against it is a constant.
class no_fields : public field_resolver {
 public:
  int resolve(std::string_view, std::string_view, field_ref&) const override {
    return code::err_expr_field;
  }
};


std::vector<token> tokens_of(std::string_view text) {
  std::vector<token> out;
  expr_lexer lexer(text);
  for (token t = lexer.next(); t.kind != token_kind::end; t = lexer.next()) {
    if (t.kind == token_kind::error) return {};
    out.push_back(t);
  }
  return out;
}

size_t end_of(const std::vector<token>& all, size_t i, std::string_view text) {
  return i + 1 < all.size() ? all[i + 1].offset : text.size();
}

// Splits at the outermost tokens of `kind`, dropping parentheses around the whole.
std::vector<std::string_view> split(std::string_view text, token_kind kind) {
  std::vector<token> all = tokens_of(text);
  // Parentheses around everything.
  while (all.size() >= 2 && all.front().kind == token_kind::open_paren &&
         all.back().kind == token_kind::close_paren) {
    int depth = 0;
    bool wraps = true;
    for (size_t i = 0; i < all.size(); ++i) {
      depth += all[i].kind == token_kind::open_paren ? 1 : all[i].kind == token_kind::close_paren ? -1 : 0;
      if (depth == 0 && i + 1 < all.size()) wraps = false;
    }
    if (!wraps) break;
    text = text.substr(all[1].offset, all.back().offset - all[1].offset);
    all = tokens_of(text);
  }
  std::vector<std::string_view> out;
  int depth = 0;
  size_t start = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    if (all[i].kind == token_kind::open_paren) ++depth;
    if (all[i].kind == token_kind::close_paren) --depth;
    if (depth == 0 && all[i].kind == kind) {
      out.push_back(text.substr(start, all[i].offset - start));
      start = end_of(all, i, text);
    }
  }
  out.push_back(text.substr(start));
  return out;
}

bool constant_value(std::string_view text, value& out) {
  expression e;
  if (e.compile(text, no_fields()) != code::success) return false;
  return e.evaluate(std::span<const row_view>(), out) == code::success;
}

// One comparison `expression op constant` as a range of a tag; false when it is not one.
bool comparison_range(std::string_view text, const compound_index& index, std::string_view alias,
                      std::vector<key_range>& out) {
  const std::vector<token> all = tokens_of(text);
  size_t op = all.size();
  int depth = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const token_kind k = all[i].kind;
    if (k == token_kind::open_paren) ++depth;
    if (k == token_kind::close_paren) --depth;
    if (depth != 0) continue;
    if (k == token_kind::op_and || k == token_kind::op_or || k == token_kind::op_not) return false;
    if (k == token_kind::equal || k == token_kind::not_equal || k == token_kind::less ||
        k == token_kind::greater || k == token_kind::less_equal ||
        k == token_kind::greater_equal) {
      if (op != all.size()) return false;
      op = i;
    }
  }
  if (op == all.size() || op == 0 || op + 1 == all.size()) return false;
  std::string_view left = text.substr(0, all[op].offset);
  std::string_view right = text.substr(end_of(all, op, text));
  token_kind how = all[op].kind;
  value constant;
  if (!constant_value(right, constant)) {
    if (!constant_value(left, constant)) return false;
    std::swap(left, right);
    how = how == token_kind::less            ? token_kind::greater
          : how == token_kind::greater       ? token_kind::less
          : how == token_kind::less_equal    ? token_kind::greater_equal
          : how == token_kind::greater_equal ? token_kind::less_equal
                                             : how;
  }
  const int tag = tag_of_expression(index, left, alias);
  if (tag < 0 || index.tag_type(tag) != constant.type || constant.type == value_type::logical)
    return false;
  std::string key;
  if (index.key_of(tag, constant, false, key) != code::success) return false;
  if (constant.type == value_type::character) {
    const size_t used = constant.text.find_last_not_of(' ') + 1;
    if (used > index.key_length(tag)) {
      // Longer than any value of the expression: nothing equals it, and a cut key would
      // wrongly bound "less than".
      if (how == token_kind::equal) return true;  // an empty part: no range
      if (how == token_kind::not_equal) return false;  // every row
      if (how == token_kind::less || how == token_kind::less_equal) return false;
      how = token_kind::greater_equal;
    }
  }
  key_range r;
  r.tag = tag;
  if (how == token_kind::not_equal) {
    // The two ranges either side of the key.
    r.has_high = true;
    r.high = key;
    r.high_inclusive = false;
    out.push_back(r);
    r = key_range();
    r.tag = tag;
    r.has_low = true;
    r.low = std::move(key);
    r.low_inclusive = false;
    out.push_back(std::move(r));
    return true;
  }
  const bool low = how == token_kind::equal || how == token_kind::greater ||
                   how == token_kind::greater_equal;
  const bool high = how == token_kind::equal || how == token_kind::less ||
                    how == token_kind::less_equal;
  if (low) {
    r.has_low = true;
    r.low = key;
    r.low_inclusive = how != token_kind::greater;
  }
  if (high) {
    r.has_high = true;
    r.high = key;
    r.high_inclusive = how != token_kind::less;
  }
  out.push_back(std::move(r));
  return true;
}

}  // namespace

int tag_of_expression(const compound_index& index, std::string_view text, std::string_view alias) {
  const std::string wanted = canonical_expression(text, alias);
  if (wanted.empty()) return -1;
  for (int i = 0; i < index.tag_count(); ++i)
    if (canonical_expression(index.tag_expression(i), alias) == wanted) return i;
  return -1;
}

std::vector<indexed_condition> plan_filter(std::string_view filter, const compound_index& index,
                                           std::string_view alias) {
  std::vector<indexed_condition> out;
  if (!index.is_open()) return out;
  for (std::string_view part : split(filter, token_kind::op_and)) {
    indexed_condition c;
    bool usable = true;
    for (std::string_view alternative : split(part, token_kind::op_or)) {
      // An alternative in parentheses of its own.
      const std::vector<std::string_view> inner = split(alternative, token_kind::op_or);
      if (inner.size() != 1 || !comparison_range(inner.front(), index, alias, c.ranges)) {
        usable = false;
        break;
      }
    }
    if (usable) out.push_back(std::move(c));
  }
  return out;
}

int collect_rows(compound_index& index, const indexed_condition& condition, size_t limit,
                 std::vector<uint32_t>& recnos, bool& complete) {
  recnos.clear();
  complete = false;
  for (const key_range& r : condition.ranges) {
    std::string key;
    uint32_t recno = 0;
    // An open lower bound starts after every entry of its key, found in one descent.
    const uint32_t from = r.low_inclusive ? 0 : std::numeric_limits<uint32_t>::max();
    int rc = r.has_low ? index.seek(r.tag, r.low, from, key, recno) : index.first(r.tag, key, recno);
    while (rc == code::success) {
      if (r.has_low && !r.low_inclusive && key == r.low) {
        rc = index.step(r.tag, true, key, recno);
        continue;
      }
      if (r.has_high) {
        const int c = key.compare(r.high);
        if (c > 0 || (c == 0 && !r.high_inclusive)) break;
      }
      if (recnos.size() >= limit) return code::success;
      recnos.push_back(recno);
      rc = index.step(r.tag, true, key, recno);
    }
    if (rc != code::success && rc != code::eof) return rc;
  }
  std::sort(recnos.begin(), recnos.end());
  recnos.erase(std::unique(recnos.begin(), recnos.end()), recnos.end());
  complete = true;
  return code::success;
}

}  // namespace qr::xbase
