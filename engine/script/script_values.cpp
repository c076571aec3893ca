/*
 * Turns the stored attribute values of a script into bytes, text and numbers.
 * decode_script_references runs over the loaded tree first; the attribute readers then rebuild the
 * UTF-8 bytes, and the decimal functions share one clamping parser that differs only in its
 * bounds.
 */
#include "engine/script/script_values.h"

#include <cstring>
#include <limits>

#include "foundation/name_hash.h"
#include "foundation/xml_escape.h"
#include "foundation/xml_search.h"

namespace qr::engine {

std::string attribute_bytes(xml_node& node, const char* name) {
  const dict_entry* entry = node.find(name);
  if (!entry) return {};
  std::string bytes;
  for (const char16_t unit : entry->value().view()) {
    // Units FFC3 FFA9 are the raw bytes C3 A9 and are narrowed back to them. A unit between the
    // two ranges, such as 00E9 from a decoded "&#233;", is a real character and is encoded by
    // str() instead.
    if (unit < 0x80 || unit >= 0xFF80) {
      bytes.push_back(char(unit & 0xFF));
    } else {
      bytes += unistr(std::u16string_view(&unit, 1)).str();
    }
  }
  return bytes;
}

unistr attribute_text(xml_node& node, const char* name) {
  return unistr(attribute_bytes(node, name).c_str());
}

void decode_script_references(xml_node* root) {
  for (xml_node* node = root; node != nullptr;) {
    for (dict_entry* entry = node->first(); entry != nullptr; entry = node->next(entry)) {
      if (entry->value().view().find(u'&') == std::u16string_view::npos) continue;
      xml_unescape(entry->value());
      // Children are found by their text through its hash.
      if (std::strcmp(entry->name(), xml_text_key) == 0)
        node->text_hash() = wtext_hash(entry->value().c_str());
    }
    node = next_in_document_order(node, root);
  }
}

namespace {

bool is_blank(char ch) { return ch == ' ' || (ch >= '\t' && ch <= '\r'); }

// The value of the text's leading decimal number, clamped to [low, high].
int64_t clamped_decimal(const std::string& text, int64_t low, int64_t high) {
  size_t i = 0;
  while (i < text.size() && is_blank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // Accumulated as a negative number, whose range holds every int64 value.
  int64_t value = 0;
  const int64_t floor = std::numeric_limits<int64_t>::min();
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    const int digit = text[i] - '0';
    // Tested before multiplying, so nothing overflows: after 922337203685477580 a digit 8 gives
    // exactly the minimum, while a 9 is held there, as are further digits.
    value = (value < (floor + digit) / 10) ? floor : value * 10 - digit;
  }
  // The minimum has no positive counterpart, so it becomes the maximum instead of being negated.
  if (!negative) value = (value == floor) ? std::numeric_limits<int64_t>::max() : -value;
  return value < low ? low : (value > high ? high : value);
}

}  // namespace

int decimal_int(const std::string& text) {
  return int(clamped_decimal(text, std::numeric_limits<int>::min(),
                             std::numeric_limits<int>::max()));
}

int64_t decimal_int64(const std::string& text) {
  return clamped_decimal(text, std::numeric_limits<int64_t>::min(),
                         std::numeric_limits<int64_t>::max());
}

uint32_t decimal_uint32(const std::string& text) {
  return uint32_t(clamped_decimal(text, 0, std::numeric_limits<uint32_t>::max()));
}

std::string scheme_part(const std::string& text) {
  const size_t at = text.find("://");
  return at == std::string::npos ? text.substr(0, 2) : text.substr(0, at + 3);
}

}  // namespace qr::engine
