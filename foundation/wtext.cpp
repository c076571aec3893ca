#include "foundation/wtext.h"

namespace qr {

size_t wtext_len(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

char16_t* wtext_copy(char16_t* dst, const char16_t* src) {
  size_t i = 0;
  do dst[i] = src[i];
  while (src[i++]);
  return dst;
}

const char16_t* wtext_chr(const char16_t* text, char16_t ch) {
  for (; *text; ++text)
    if (*text == ch) return text;
  return ch == 0 ? text : nullptr;
}

int wtext_ncompare(const char16_t* a, const char16_t* b, size_t n, bool ignore_case) {
  for (size_t i = 0; i < n; ++i) {
    char16_t x = a[i], y = b[i];
    if (ignore_case && x < 128 && y < 128) x = ascii_lower(x), y = ascii_lower(y);
    if (x != y) return int(x) - int(y);
    if (x == 0) break;
  }
  return 0;
}

int wtext_cmp(const char16_t* a, const char16_t* b) { return wtext_ncompare(a, b, size_t(-1), false); }
int wtext_icmp(const char16_t* a, const char16_t* b) { return wtext_ncompare(a, b, size_t(-1), true); }
int wtext_ncmp(const char16_t* a, const char16_t* b, size_t n) { return wtext_ncompare(a, b, n, false); }

}  // namespace qr
