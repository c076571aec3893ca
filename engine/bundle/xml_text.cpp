/*
 * Feeds a text to the XML reader as bytes and converts between escaped and plain text.
 */
#include "engine/bundle/xml_text.h"

#include <algorithm>
#include <cstring>

#include "foundation/xml_escape.h"

namespace qr::bundle {

size_t text_source::read(void* buffer, size_t length) {
  // At the end this is 0, which leaves the position unchanged.
  const size_t n = std::min(length, bytes_.size() - at_);
  std::memcpy(buffer, bytes_.data() + at_, n);
  at_ += n;
  return n;
}

unistr attribute_text(const unistr& raw) {
  std::string bytes;
  // Keeps the low byte: unit FFC3 becomes byte C3.
  for (char16_t unit : raw.view()) bytes.push_back(char(uint8_t(unit)));
  unistr text;
  text.assign_utf8(bytes.c_str());
  return xml_unescape(text);
}

unistr element_text(const unistr& collected) {
  unistr text(collected);
  // Trimmed before unescaping, so blanks that come from references stay.
  text.trim(" \t\n\r");
  return xml_unescape(text);
}

unistr escaped(const unistr& text) {
  unistr copy(text);
  return xml_escape_value(copy);
}

}  // namespace qr::bundle
