/*
 * Makes the name of each numbered set file from a base path, and takes such names and URLs apart.
 * name() removes the extension and an old suffix from the base, then adds the current span's
 * suffix and the extension; next_span() moves the number on. Empty, "tape:", .duv and .n0i bases
 * pass unchanged.
 */
#include "devices/set_file_namer.h"

#include <cstdio>

#include "foundation/path_names.h"

namespace qr::dev {
namespace {

constexpr size_t suffix_length = 4;  // "_" and three digits

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool ends_with_ignoring_case(std::u16string_view text, std::u16string_view tail) {
  // Keeps the subtraction below from wrapping around when the tail is longer.
  if (text.size() < tail.size()) return false;
  text = text.substr(text.size() - tail.size());
  for (size_t i = 0; i < tail.size(); ++i) {
    char16_t a = text[i], b = tail[i];
    if (a >= u'A' && a <= u'Z') a = char16_t(a - u'A' + u'a');
    if (b >= u'A' && b <= u'Z') b = char16_t(b - u'A' + u'a');
    if (a != b) return false;
  }
  return true;
}

}  // namespace

void set_file_namer::next_span() {
  ++span_number_;
  media_sequence_ = span_number_;
  ++media_count_;
}

bool set_file_namer::is_tape() const {
  const std::u16string_view v = base_.view();
  const size_t colon = v.find(u':');
  return colon != std::u16string_view::npos && v.substr(0, colon) == u"tape";
}

int set_file_namer::legacy_kind() const {
  if (ends_with_ignoring_case(base_.view(), u".duv")) return legacy_duv;
  if (ends_with_ignoring_case(base_.view(), u".n0i")) return legacy_n0i;
  return legacy_none;
}

unistr set_file_namer::name() {
  // Starting again from base_ keeps repeated calls from piling up suffixes.
  name_ = base_;
  if (base_.empty() || is_tape() || legacy_kind() != legacy_none) return name_;
  strip_extension(name_, set_file_extension);
  const std::u16string_view v = name_.view();
  // The stem must be longer than the suffix, so a file named just "_002" keeps its name. For span
  // 3, "a_002" becomes "a" and then "a_003"; for span 1 it stays "a".
  if (v.size() > suffix_length && has_span_suffix(v.data() + v.size() - suffix_length))
    name_ = unistr(v.substr(0, v.size() - suffix_length));
  if (span_number_ != 1) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%03d", span_number_);
    name_.append(unistr(suffix));
  }
  ensure_extension(name_, set_file_extension + 1);
  return name_;
}

// Looks at four characters only, so callers pass the last four of a stem.
bool has_span_suffix(const char16_t* text) {
  return text != nullptr && text[0] == u'_' && is_digit(text[1]) && is_digit(text[2]) &&
         is_digit(text[3]);
}

// Returns 0 when there is no suffix, and also for "_000"; "x_012" gives 0 + 10 + 2 = 12.
int span_suffix_number(const unistr& path) {
  unistr stem(path);
  strip_extension(stem, set_file_extension);
  const std::u16string_view v = stem.view();
  if (v.size() <= suffix_length || !has_span_suffix(v.data() + v.size() - suffix_length)) return 0;
  const char16_t* d = v.data() + v.size() - 3;
  return (d[0] - u'0') * 100 + (d[1] - u'0') * 10 + (d[2] - u'0');
}

// The result keeps the "://", so joined with url_rest it gives the whole URL. Without "//" after
// the first colon both return an empty string.
unistr url_scheme(const unistr& url) {
  const std::u16string_view v = url.view();
  const size_t colon = v.find(u':');
  if (colon == std::u16string_view::npos || v.substr(colon + 1, 2) != u"//") return unistr();
  return unistr(v.substr(0, colon + 3));
}

unistr url_rest(const unistr& url) {
  const std::u16string_view v = url.view();
  const size_t colon = v.find(u':');
  if (colon == std::u16string_view::npos || v.substr(colon + 1, 2) != u"//") return unistr();
  return unistr(v.substr(colon + 3));
}

// Case matters, and a text shorter than the prefix does not match.
bool has_prefix(const unistr& text, const char* prefix) {
  const unistr p(prefix);
  return text.view().substr(0, p.view().size()) == p.view();
}

unistr strip_prefix(const char* prefix, const unistr& text) {
  if (!has_prefix(text, prefix)) return text;
  return unistr(text.view().substr(unistr(prefix).view().size()));
}

}  // namespace qr::dev
