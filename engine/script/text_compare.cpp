/*
 * Compares texts unit by unit with ASCII case folded; equality is the prefix test on texts of
 * equal length.
 */
#include "engine/script/text_compare.h"

#include "foundation/wtext.h"

namespace qr::engine {

bool begins_with_folded(std::u16string_view text, std::u16string_view prefix) {
  // Keeps text[i] within bounds below.
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (ascii_lower(text[i]) != ascii_lower(prefix[i])) return false;
  }
  return true;
}

bool equals_folded(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && begins_with_folded(a, b);
}

}  // namespace qr::engine
