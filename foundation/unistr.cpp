#include "foundation/unistr.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "foundation/utf8.h"
#include "foundation/wtext.h"

namespace qr {
namespace {

// Decodes `length` bytes of UTF-8 text (NUL-terminated there) into `out`, which has room for
// `length` units: no byte gives more than one unit (a 4-byte sequence gives two). Runs of
// ASCII, which most names and paths are, are widened without a decode a character.
size_t decode_utf8_into(const char* text, size_t length, char16_t* out) {
  const char* const end = text + length;
  size_t units = 0;
  while (text < end) {
    const auto byte = static_cast<unsigned char>(*text);
    if (byte < 0x80) {
      out[units++] = byte;
      ++text;
      continue;
    }
    const utf8_decoded d = utf8_decode_char(text);
    for (int i = 0; i < d.units; ++i) out[units++] = d.unit[i];
    text += d.bytes;
  }
  return units;
}

// The number of units that fit the 16-bit length, never splitting a surrogate pair.
size_t clip_length(const char16_t* text, size_t count) {
  if (count <= unistr::max_length) return count;
  size_t n = unistr::max_length;
  if (is_high_surrogate(text[n - 1]) && is_low_surrogate(text[n])) --n;
  return n;
}

}  // namespace

unistr::unistr() { replace_text(nullptr, 0); }
unistr::unistr(const char* text) { assign(text); }
unistr::unistr(const char16_t* text) {
  if (text)
    replace_text(text, wtext_len(text));
  else
    replace_text(nullptr, 0);
}
unistr::unistr(std::u16string_view text) { replace_text(text.data(), text.size()); }
unistr::unistr(const unistr& other) { replace_text(other.buffer_.get(), other.length_); }
unistr::unistr(const unistr& a, const unistr& b) : unistr(a) { append(b); }
unistr::unistr(const unistr& a, const unistr& b, const unistr& c) : unistr(a) {
  append(b);
  append(c);
}
unistr::~unistr() = default;

unistr& unistr::operator=(const char16_t* text) {
  return assign(text ? std::u16string_view(text) : std::u16string_view());
}

size_t unistr::length() const { return wtext_len(buffer_.get()); }

void unistr::drop_cache() const { cache_.reset(); }

// Gives the string a fresh buffer holding `count` units of `text` (which may point into the
// old buffer).
void unistr::replace_text(const char16_t* text, size_t count) {
  count = clip_length(text, count);
  const size_t capacity = capacity_for(count);
  auto fresh = std::make_unique<char16_t[]>(capacity);
  if (count) std::memcpy(fresh.get(), text, count * sizeof(char16_t));
  fresh[count] = 0;
  buffer_ = std::move(fresh);
  capacity_ = capacity;
  length_ = static_cast<uint16_t>(count);
  drop_cache();
}

void unistr::reserve_for(size_t count) {
  if (capacity_ >= capacity_for(count)) return;
  const size_t capacity = capacity_for(count);
  auto fresh = std::make_unique<char16_t[]>(capacity);
  std::memcpy(fresh.get(), buffer_.get(), (length_ + 1) * sizeof(char16_t));
  buffer_ = std::move(fresh);
  capacity_ = capacity;
}

void unistr::append_units(const char16_t* text, size_t count) {
  size_t room = std::min(count, max_length - length_);
  if (room && room < count && is_high_surrogate(text[room - 1]) && is_low_surrogate(text[room]))
    --room;
  // Copy first: text may lie inside our own buffer, which reserve_for may free.
  const std::u16string tail(text, room);
  reserve_for(length_ + room);
  std::memcpy(buffer_.get() + length_, tail.data(), room * sizeof(char16_t));
  length_ = static_cast<uint16_t>(length_ + room);
  buffer_[length_] = 0;
  drop_cache();
}

unistr& unistr::assign(const unistr& other) {
  if (&other != this) replace_text(other.buffer_.get(), other.length_);
  return *this;
}

unistr& unistr::assign(const char* text) { return assign_utf8(text); }

unistr& unistr::assign_utf8(const char* text) {
  const size_t bytes = text ? std::strlen(text) : 0;
  if (bytes > max_length) {
    // Decoded whole first, then cut to the length limit by replace_text.
    std::u16string units(bytes, u'\0');
    units.resize(decode_utf8_into(text, bytes, units.data()));
    replace_text(units.data(), units.size());
    return *this;
  }
  // Decoded straight into the new buffer: its capacity for `bytes` units holds every unit.
  auto fresh = std::make_unique<char16_t[]>(capacity_for(bytes));
  const size_t count = decode_utf8_into(text, bytes, fresh.get());
  buffer_ = std::move(fresh);
  capacity_ = capacity_for(count);
  length_ = static_cast<uint16_t>(count);
  drop_cache();
  return *this;
}

unistr& unistr::assign(std::u16string_view text) {
  const std::u16string copy(text);  // text may be a view of our own buffer
  replace_text(copy.data(), copy.size());
  return *this;
}

unistr& unistr::append(const char* text) {
  if (!text) return *this;
  std::u16string widened;
  for (; *text; ++text) widened.push_back(static_cast<char16_t>(static_cast<signed char>(*text)));
  append_units(widened.data(), widened.size());
  return *this;
}

unistr& unistr::append(const unistr& other) {
  append_units(other.buffer_.get(), other.length_);
  return *this;
}

unistr& unistr::append(char16_t ch) {
  append_units(&ch, 1);
  return *this;
}

unistr& unistr::append(std::u16string_view text) {
  append_units(text.data(), text.size());
  return *this;
}

unistr& unistr::trim(const char* set) {
  auto in_set = [set](char16_t u) { return u != 0 && u <= 128 && std::strchr(set, char(u)); };
  size_t begin = 0, end = length_;
  while (begin < end && in_set(buffer_[begin])) ++begin;
  while (end > begin && in_set(buffer_[end - 1])) --end;
  // Shortening keeps the buffer.
  std::memmove(buffer_.get(), buffer_.get() + begin, (end - begin) * sizeof(char16_t));
  length_ = static_cast<uint16_t>(end - begin);
  buffer_[length_] = 0;
  drop_cache();
  return *this;
}

unistr unistr::substr(size_t start, size_t count) const {
  start = std::min<size_t>(start, length_);
  if (count == to_end || count > length_ - start) count = length_ - start;
  return unistr(std::u16string_view(buffer_.get() + start, count));
}

unistr& unistr::erase(size_t start, int count) {
  start = std::min<size_t>(start, length_);
  std::u16string kept(buffer_.get(), start);
  if (count >= 0 && start + size_t(count) < length_)
    kept.append(buffer_.get() + start + count, length_ - start - count);
  unistr result{std::u16string_view(kept)};
  assign(result);
  return *this;
}

int unistr::compare(const unistr& other, bool ignore_case) const {
  return ignore_case ? wtext_icmp(buffer_.get(), other.buffer_.get())
                     : wtext_cmp(buffer_.get(), other.buffer_.get());
}

const char* unistr::ansi() const { return utf8(); }

const char* unistr::utf8() const {
  if (!cache_) cache_ = std::make_unique<conversion_cache>();
  // Each unit takes at most 3 bytes; a pair takes 4 for its two units.
  cache_->narrow.assign(3 * size_t(length_) + 1, '\0');
  const size_t n = utf8_encode_units(buffer_.get(), length_, cache_->narrow.data());
  cache_->narrow.resize(n);
  return cache_->narrow.c_str();
}

const char16_t* unistr::wide() const {
  if (!cache_) cache_ = std::make_unique<conversion_cache>();
  cache_->wide.assign(buffer_.get(), length_);
  return cache_->wide.c_str();
}

std::string unistr::str() const {
  std::string out(3 * size_t(length_), '\0');
  out.resize(utf8_encode_units(buffer_.get(), length_, out.data()));
  return out;
}

// Walks the format once, as the formatter will, and adds up what each piece can produce.
// Arguments are taken in turn with their real types so that later ones are read correctly.
size_t format_estimate(const char* format, va_list args_in) {
  va_list args;
  va_copy(args, args_in);
  size_t estimate = 0;
  const char* p = format;
  auto read_number = [&p]() {
    size_t n = 0;
    while (*p >= '0' && *p <= '9') n = n * 10 + size_t(*p++ - '0');
    return n;
  };
  while (*p) {
    if (*p != '%') {
      ++estimate, ++p;
      continue;
    }
    ++p;
    if (*p == '\0') break;
    if (*p == '%') {
      ++estimate, ++p;
      continue;
    }
    size_t width = 0, precision = 0;
    bool has_precision = false;
    for (;; ++p) {
      if (*p == '#') {
        estimate += 2;
      } else if (*p != ' ' && *p != '+' && *p != '-' && *p != '0') {
        break;
      }
    }
    if (*p == '*') {
      const int w = va_arg(args, int);
      width = w < 0 ? size_t(-(long long)w) : size_t(w);
      ++p;
    } else {
      width = read_number();
    }
    if (*p == '.') {
      ++p;
      has_precision = true;
      if (*p == '*') {
        const int pr = va_arg(args, int);
        precision = pr < 0 ? 0 : size_t(pr);
        ++p;
      } else {
        precision = read_number();
      }
    }
    // Size prefixes as the C library's formatter reads them (it knows no far or near
    // pointers, so 'F' is a conversion here and 'N' is not a prefix).
    int longs = 0;
    bool long_double = false;
    char size_prefix = 0;
    while (*p == 'L' || *p == 'h' || *p == 'l' || *p == 'z' || *p == 'j' || *p == 't' ||
           *p == 'q') {
      if (*p == 'l') ++longs;
      if (*p == 'L' || *p == 'q') long_double = true, longs = 2;
      size_prefix = *p;
      ++p;
    }
    const char conversion = *p;
    if (conversion == '\0') break;
    ++p;
    auto raise_and_cut = [&](size_t n) {
      if (width >= n) n = width;
      if (has_precision && precision <= n) n = precision;
      return n;
    };
    switch (conversion) {
      case 'c':
      case 'C':
        va_arg(args, int);
        estimate += raise_and_cut(2);
        break;
      case 's': {
        const char* s = va_arg(args, const char*);
        const size_t n = s ? std::max<size_t>(1, std::strlen(s)) : 6;
        estimate += raise_and_cut(n);
        break;
      }
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        if (long_double)
          va_arg(args, long double);
        else
          va_arg(args, double);
        if (conversion == 'e' || conversion == 'f' || conversion == 'g' || conversion == 'G')
          estimate += std::max<size_t>(128, width + precision);
        break;
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'p':
        if (conversion == 'p')
          va_arg(args, void*);
        else if (size_prefix == 'z' || size_prefix == 'j' || size_prefix == 't' || longs >= 2)
          va_arg(args, long long);
        else if (longs == 1)
          va_arg(args, long);
        else
          va_arg(args, int);
        estimate += std::max<size_t>(32, width + precision);
        break;
      default:
        // Other conversions (%n, %S, ...) take a pointer and count nothing.
        va_arg(args, void*);
        break;
    }
  }
  va_end(args);
  return estimate;
}

unistr& unistr::vformat(unistr& target, const char* format, va_list args) {
  size_t size = format_estimate(format, args) + 33;
  std::vector<char> text(size);
  va_list attempt;
  va_copy(attempt, args);
  int written = std::vsnprintf(text.data(), size, format, attempt);
  va_end(attempt);
  if (written < 0) return target.assign("");
  if (size_t(written) >= size) {
    // The estimate was short (a very wide number, say): format again at the exact size.
    size = size_t(written) + 1;
    text.assign(size, '\0');
    va_copy(attempt, args);
    std::vsnprintf(text.data(), size, format, attempt);
    va_end(attempt);
  }
  return target.assign(text.data());
}

unistr& unistr::format(unistr& target, const char* format, ...) {
  va_list args;
  va_start(args, format);
  vformat(target, format, args);
  va_end(args);
  return target;
}

unistr unistr_concat(const unistr& left, const unistr& right) { return unistr(left, right); }

int split_at(const unistr& source, char ch, unistr& first, unistr& second) {
  const std::u16string text(source.view());
  const auto at = static_cast<unsigned char>(ch) < 128 ? text.find(char16_t(ch)) : text.npos;
  if (at == text.npos) {
    first.assign(std::u16string_view(text));
    second.assign(std::u16string_view());
    return 0;
  }
  first.assign(std::u16string_view(text).substr(0, at));
  second.assign(std::u16string_view(text).substr(at + 1));
  return 1;
}

bool operator==(const unistr& a, const unistr& b) { return a.view() == b.view(); }

void PrintTo(const unistr& s, std::ostream* os) { *os << '"' << s.str() << '"'; }

}  // namespace qr
