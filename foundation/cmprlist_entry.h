#pragma once
// One entry of the compression exclusion list: a file-name extension (the scheme) and a
// pattern of leading bytes, written as "scheme://pattern". In the pattern text "\x" with two
// hexadecimal digits is one byte, "\x??" is any byte, and any other character is its own code.

#include <cstddef>
#include <cstdint>

#include "foundation/unistr.h"

namespace qr {

inline constexpr int cmprlist_max_positions = 32;
inline constexpr int cmprlist_scheme_length = 3;
// The pattern value that matches any byte.
inline constexpr int cmprlist_any_byte = 4095;
// The fewest leading bytes a file must offer before any entry can match it.
inline constexpr size_t cmprlist_min_data = 32;

// The four characters at `text` ("\x" and two hexadecimal digits of either case, or "\x??"):
// the byte value, cmprlist_any_byte for "\x??", -1 for anything else (fewer than four
// characters left included). `length` is how many characters are readable at `text`.
int parse_hex_escape(const char16_t* text, size_t length);

class cmprlist_entry {
 public:
  // Reads "scheme://pattern": the scheme is the text before the first ':' cut to three
  // characters; the pattern starts after the ':' and the '/' characters right after it, and
  // is read while its offset from the ':' is below 32. A text without ':' is a scheme alone
  // and its entry has no positions.
  static cmprlist_entry parse(const unistr& text);

  // The entry's text as the list file keeps it: printable ASCII (33 to 126) as itself, the
  // any-byte mark as "\x??", anything else as "\x" and two upper-case digits of its low byte.
  unistr text() const;

  // True when every position of the pattern is the any-byte mark or equals the byte at its
  // place in `data` (which holds at least as many bytes as the pattern has positions), and the
  // name's extension equals the scheme ignoring case. A name without an extension never
  // matches.
  bool matches(const unistr& file_name, const uint8_t* data) const;

  const unistr& scheme() const { return scheme_; }
  int count() const { return count_; }
  int position(int i) const { return pattern_[i]; }

 private:
  unistr scheme_;
  int pattern_[cmprlist_max_positions] = {};
  int count_ = 0;
};

}  // namespace qr
