#include "foundation/cmprlist_entry.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "foundation/hex_digit.h"
#include "foundation/path_names.h"

namespace qr {

int parse_hex_escape(const char16_t* text, size_t length) {
  if (!text || length < 4 || text[0] != u'\\' || text[1] != u'x') return -1;
  if (text[2] == u'?' && text[3] == u'?') return cmprlist_any_byte;
  const int high = hex_digit_value(text[2]);
  const int low = hex_digit_value(text[3]);
  return high < 0 || low < 0 ? -1 : high * 16 + low;
}

cmprlist_entry cmprlist_entry::parse(const unistr& text) {
  cmprlist_entry entry;
  const std::u16string_view t = text.view();
  const size_t colon = t.find(u':');
  entry.scheme_.assign(t.substr(0, std::min<size_t>(colon, cmprlist_scheme_length)));
  if (colon == std::u16string_view::npos) return entry;

  // Offsets count from the ':', so "://" leaves 29 characters of pattern text.
  size_t offset = 1;
  while (colon + offset < t.size() && t[colon + offset] == u'/') ++offset;
  while (offset < size_t(cmprlist_max_positions) && colon + offset < t.size() &&
         entry.count_ < cmprlist_max_positions) {
    const size_t at = colon + offset;
    const int escaped = parse_hex_escape(t.data() + at, t.size() - at);
    if (escaped >= 0) {
      entry.pattern_[entry.count_++] = escaped;
      offset += 4;
    } else {
      entry.pattern_[entry.count_++] = t[at];
      offset += 1;
    }
  }
  return entry;
}

unistr cmprlist_entry::text() const {
  unistr out(scheme_, unistr("://"));
  for (int i = 0; i < count_; ++i) {
    const int value = pattern_[i];
    if (value == cmprlist_any_byte) {
      out.append(u"\\x??");
    } else if (value >= 33 && value <= 126) {
      out.append(char16_t(value));
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", unsigned(value) & 0xFFu);
      out.append(escaped);
    }
  }
  return out;
}

bool cmprlist_entry::matches(const unistr& file_name, const uint8_t* data) const {
  for (int j = 0; j < count_; ++j) {
    // Only the mark matches any byte: a pattern byte FF asks for the byte FF.
    if (pattern_[j] != cmprlist_any_byte && pattern_[j] != data[j]) return false;
  }
  const unistr extension = path_extension(file_name);
  if (extension.stored_length() < 2) return false;  // no extension, or a bare dot
  return extension.substr(1).compare(scheme_, true) == 0;
}

}  // namespace qr
