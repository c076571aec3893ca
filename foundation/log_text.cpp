#include "foundation/log_text.h"

#include <algorithm>
#include <cstdio>

namespace qr {

unistr normalize_log_prefix(const unistr& prefix) {
  const std::u16string_view text = prefix.view();
  if (text.empty() || text.ends_with(u": ")) return prefix;
  return unistr(prefix, unistr(text.back() == u':' ? " " : ": "));
}

bool log_prefix_stack::push(const unistr& prefix) {
  if (size_t(depth_) >= prefixes_.size()) return false;
  prefixes_[size_t(depth_++)] = normalize_log_prefix(prefix).str();
  return true;
}

void log_prefix_stack::pop() {
  if (depth_ > 0) --depth_;
}

const std::string& log_prefix_stack::top() const {
  static const std::string none;
  return depth_ > 0 ? prefixes_[size_t(depth_ - 1)] : none;
}

unistr substitute_log_arguments(const unistr& format, const unistr* const* arguments, int count,
                                size_t limit) {
  std::u16string out;
  const auto put = [&](std::u16string_view piece) {
    out.append(piece.substr(0, limit - out.size()));
  };
  const std::u16string_view text = format.view();
  int next = 0;
  for (size_t i = 0; i < text.size() && out.size() < limit;) {
    const char16_t follower = i + 1 < text.size() ? text[i + 1] : u'\0';
    if (text[i] == u'%' && follower == u's') {
      const unistr* argument = next < count ? arguments[next] : nullptr;
      ++next;
      const std::u16string_view value = argument ? argument->view() : std::u16string_view();
      put(out.size() + value.size() <= limit ? value : u"%s");
      i += 2;
    } else if (text[i] == u'%' && follower == u'%') {
      put(u"%%");
      i += 2;
    } else {
      out += text[i++];
    }
  }
  return unistr(std::u16string_view(out));
}

void render_log_text(std::u16string_view text, size_t limit, const std::string& prefix,
                     bool& line_start, std::string& out) {
  text = text.substr(0, std::min({text.size(), limit, text.find(u'\0')}));
  const auto begin_line = [&] {
    if (line_start) out += prefix;
    line_start = false;
  };
  begin_line();
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit == u'\n') {
      const bool line_follows = i + 1 < text.size() && text[i + 1] != u'\n';
      if (line_follows) begin_line();
      out += '\n';
      if (line_follows) line_start = true;
      continue;
    }
    begin_line();
    if (unit < 128) {
      out += char(unit);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%04X", unsigned(unit));
      out += escaped;
    }
  }
}

}  // namespace qr
