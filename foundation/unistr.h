#pragma once
// unistr: the wide string of the foundation library. It holds UTF-16 units in a buffer of its
// own (never shared), keeps a 16-bit length, and converts on demand to UTF-8, which is the
// narrow ("ANSI") encoding of this system.
//
// Capacity grows in steps of 32 units: a text of n units gets ((n + 1) & ~31) + 32, so that
// building a string by appends reallocates once per 32 units. The 16-bit length limits a
// string to max_length units; longer texts are cut there (never in the middle of a surrogate
// pair), and nothing is ever written past the buffer.
//
// Conversions return pointers into a cache owned by the string; a pointer stays valid until
// the next conversion, the next change of the string, or its destruction.
//
// A unistr belongs to one thread at a time.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>

namespace qr {

class unistr {
 public:
  static constexpr size_t max_length = 65502;
  // The value of `count` in substr that means "up to the end".
  static constexpr size_t to_end = 0x7FFF;

  // The capacity the growth rule gives a text of n units (in 16-bit arithmetic).
  static constexpr uint16_t capacity_for(size_t n) {
    return static_cast<uint16_t>(((n + 1) & ~size_t(31)) + 32);
  }

  unistr();
  unistr(const char* text);                      // UTF-8; null gives an empty string
  unistr(const char16_t* text);                  // UTF-16; null gives an empty string
  explicit unistr(std::u16string_view text);
  unistr(const unistr& other);
  unistr(const unistr& a, const unistr& b);
  unistr(const unistr& a, const unistr& b, const unistr& c);
  unistr& operator=(const unistr& other) { assign(other); return *this; }
  unistr& operator=(const char* text) { return assign(text); }
  unistr& operator=(const char16_t* text);
  virtual ~unistr();

  // Units before the first NUL, counted by scanning the buffer.
  size_t length() const;
  size_t size() const { return length(); }
  // The length kept by the string's own operations.
  size_t stored_length() const { return length_; }
  size_t capacity() const { return capacity_; }
  bool empty() const { return length_ == 0; }

  // The live, writable buffer. A caller that writes into it stays within capacity(); the kept
  // length is not updated by such writes.
  char16_t* buffer() { return buffer_.get(); }
  char16_t* chars() { return buffer_.get(); }
  const char16_t* c_str() const { return buffer_.get(); }
  std::u16string_view view() const { return {buffer_.get(), length_}; }
  char16_t operator[](size_t i) const { return buffer_[i]; }

  // Copies the other string's kept length of units; assigning a string to itself does nothing.
  virtual unistr& assign(const unistr& other);
  unistr& assign(const char* text);  // UTF-8
  unistr& assign_utf8(const char* text);
  unistr& assign(std::u16string_view text);

  // Appends narrow text byte by byte, each byte widened with its sign (E9 becomes FFE9);
  // no conversion takes place.
  unistr& append(const char* text);
  unistr& append(const unistr& other);
  unistr& append(char16_t ch);
  unistr& append(std::u16string_view text);
  unistr& append(const char16_t* text) { return append(std::u16string_view(text ? text : u"")); }

  // Removes leading and trailing units found in the narrow set (units up to 128 only).
  unistr& trim(const char* set);
  // `count` units from `start`; to_end means up to the end. Out-of-range parts are clipped.
  unistr substr(size_t start, size_t count) const;
  unistr substr(size_t start) const { return substr(start, to_end); }
  // Keeps the units before start and, for count >= 0, those from start + count on (0 removes
  // nothing); a negative count cuts the text at start.
  unistr& erase(size_t start, int count);

  // The difference of the first unequal units; ignore_case folds ASCII only.
  int compare(const unistr& other, bool ignore_case) const;

  // The text in the narrow encoding (UTF-8 here) and in UTF-8; pointers into the cache.
  virtual const char* ansi() const;
  const char* utf8() const;
  // A UTF-16 copy of the text in the cache.
  const char16_t* wide() const;
  const char16_t* wide_copy() const { return wide(); }
  // Convenience: the UTF-8 text as a std::string (no cache involved).
  std::string str() const;

  // printf-style formatting of narrow arguments into target; returns target.
  static unistr& format(unistr& target, const char* format, ...)
      __attribute__((format(printf, 2, 3)));
  static unistr& vformat(unistr& target, const char* format, va_list args);

 private:
  void replace_text(const char16_t* text, size_t count);
  void append_units(const char16_t* text, size_t count);
  void reserve_for(size_t count);
  void drop_cache() const;

  std::unique_ptr<char16_t[]> buffer_;
  uint16_t length_ = 0;
  size_t capacity_ = 0;

  struct conversion_cache {
    std::string narrow;
    std::u16string wide;
  };
  mutable std::unique_ptr<conversion_cache> cache_;
};

// A new string holding left followed by right.
unistr unistr_concat(const unistr& left, const unistr& right);

// Looks for the first narrow character ch (below 128) in source. Found: first gets the text
// before it, second the text after it, result 1. Otherwise first gets the whole source, second
// is emptied, result 0. Source may be the same object as first or second.
int split_at(const unistr& source, char ch, unistr& first, unistr& second);

// The buffer size the formatter tries first: the estimate of the format's output length.
size_t format_estimate(const char* format, va_list args);

bool operator==(const unistr& a, const unistr& b);
inline bool operator==(const unistr& a, const char16_t* b) { return a == unistr(b); }
inline bool operator==(const unistr& a, const char* b) { return a == unistr(b); }
void PrintTo(const unistr& s, std::ostream* os);  // readable test output

}  // namespace qr
