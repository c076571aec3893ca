#include "foundation/ini_text.h"

#include <string>

#include "foundation/hex_digit.h"

namespace qr {
namespace {

bool is_white(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

constexpr const char* blanks = " \t";

}  // namespace

unistr& ini_strip_comment(unistr& text) {
  const std::u16string_view in = text.view();
  std::u16string out;
  bool quoted = false, after_quote = false;
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    if (c == u'"') {
      out.push_back(c);
      quoted = !quoted;
      after_quote = !quoted;
    } else if (c == u'\\') {
      out.push_back(c);
      if (i + 1 < in.size()) out.push_back(in[++i]);
    } else if (quoted) {
      out.push_back(c);
    } else if (after_quote && is_white(c)) {
      // dropped
    } else {
      after_quote = false;
      if (c == u'#' || c == u';') break;
      out.push_back(c);
    }
  }
  return text.assign(out);
}

unistr& ini_unquote(unistr& text) {
  const std::u16string_view in = text.view();
  std::u16string out;
  bool quoted = false, after_quote = false;
  for (size_t i = 0; i < in.size(); ++i) {
    const char16_t c = in[i];
    if (c == u'\\') {
      if (i + 1 < in.size() && in[i + 1] == u'"') {
        out.push_back(u'"');
      } else {
        out.push_back(c);
        if (i + 1 < in.size()) out.push_back(in[i + 1]);
      }
      ++i;
      after_quote = false;
    } else if (c == u'"') {
      quoted = !quoted;
      after_quote = !quoted;
    } else if (quoted) {
      out.push_back(c);
    } else if (after_quote && is_white(c)) {
      // dropped
    } else {
      after_quote = false;
      out.push_back(c);
    }
  }
  return text.assign(out);
}

unistr& ini_unescape(unistr& text, bool keep_escaped_quote) {
  const std::u16string_view in = text.view();
  std::u16string out;
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != u'\\') {
      out.push_back(in[i]);
      continue;
    }
    if (++i == in.size()) break;  // a backslash at the very end is dropped
    const char16_t c = in[i];
    switch (c) {
      case u'"':
        if (keep_escaped_quote) out.push_back(u'\\');
        out.push_back(c);
        break;
      case u'a':
        out.push_back(7);
        break;
      case u'b':
        out.push_back(8);
        break;
      case u'f':
        out.push_back(12);
        break;
      case u'n':
        out.push_back(10);
        break;
      case u'r':
        out.push_back(13);
        break;
      case u't':
        out.push_back(9);
        break;
      case u'v':
        out.push_back(11);
        break;
      case u'x':
      case u'X': {
        char16_t unit = 0;
        int digits = 0;
        for (int d; digits < 4 && i + 1 < in.size() && (d = hex_digit_value(in[i + 1])) >= 0;
             ++digits, ++i)
          unit = char16_t(unit * 16 + d);
        out.push_back(unit);
        break;
      }
      default:  // \' \\ and any other character stand for themselves
        out.push_back(c);
        break;
    }
  }
  return text.assign(out);
}

bool is_section_header(const unistr& line) {
  for (const char16_t c : line.view())
    if (!is_white(c)) return c == u'[';
  return false;
}

int ini_split_entry(const unistr& line, unistr& key, unistr* value, int options) {
  unistr copy(line);
  if (options & ini_strip_comments) ini_strip_comment(copy);
  const std::u16string_view text = copy.view();
  size_t split = std::u16string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      ++i;
    } else if (text[i] == u'=') {
      split = i;
      break;
    }
  }
  if (split == std::u16string_view::npos) {
    key = line;
    if (value) *value = u"";
    return 0;
  }
  unistr name(text.substr(0, split));
  name.trim(blanks);
  ini_unescape(ini_unquote(name), true);
  if (value) {
    unistr v(text.substr(split + 1));
    if (options & ini_trim_value) v.trim(blanks);
    if (options & ini_unquote_value) ini_unquote(v);
    if (options & ini_unescape_value) ini_unescape(v, false);
    *value = v;
  }
  key = name;
  return 1;
}

}  // namespace qr
