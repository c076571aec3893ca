#include "platform/xbase/field_codec.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "platform/xbase/codes.h"
#include "platform/xbase/column_bytes.h"

namespace qr::xbase {
namespace {

bool is_pad(char c) { return c == ' ' || c == '\0'; }

std::string_view trim_pad(std::string_view s) {
  while (!s.empty() && is_pad(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_pad(s.back())) s.remove_suffix(1);
  return s;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Checks the shape [+-]digits[.digits] (at least one digit) and returns its parts.
bool split_number(std::string_view s, bool& negative, std::string_view& whole,
                  std::string_view& fraction) {
  negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  size_t i = 0;
  while (i < s.size() && is_digit(s[i])) ++i;
  whole = s.substr(0, i);
  fraction = {};
  if (i < s.size() && s[i] == '.') {
    size_t j = i + 1;
    while (j < s.size() && is_digit(s[j])) ++j;
    fraction = s.substr(i + 1, j - i - 1);
    i = j;
  }
  return i == s.size() && (!whole.empty() || !fraction.empty());
}

// Puts right-aligned text into the column, or reports it too wide.
int put_right_aligned(const field_info& f, std::span<uint8_t> row, std::string_view text) {
  if (text.size() > f.length) return code::err_overflow;
  uint8_t* p = row.data() + f.offset;
  size_t pad = f.length - text.size();
  blank_column_bytes(p, pad);
  copy_column_bytes(p + pad, text.data(), text.size());
  return code::success;
}

// Room for a whole number's column image: wider than any numeric column this engine
// creates and than the 20 digits and sign of any 64-bit number.
constexpr size_t whole_field_room = 24;

}  // namespace

void put_text(const field_info& f, std::span<uint8_t> row, std::string_view text) {
  size_t n = std::min<size_t>(text.size(), f.length);
  uint8_t* p = row.data() + f.offset;
  copy_column_bytes(p, text.data(), n);
  blank_column_bytes(p + n, f.length - n);
}

// The parts of stored number text: blank (0) or [+-]digits[.digits].
int number_parts(std::string_view text, bool& blank, bool& negative, std::string_view& whole,
                 std::string_view& fraction) {
  text = trim_pad(text);
  blank = text.empty();
  if (blank) return code::success;
  return split_number(text, negative, whole, fraction) ? code::success : code::err_field_value;
}

namespace {

// Whole numbers of up to `most` digits between pad bytes, most of what tables hold
// (identifiers, sizes, flags): read in one pass. False for any other text.
bool whole_number(std::string_view text, size_t most, bool& negative, uint64_t& magnitude) {
  size_t i = 0;
  while (i < text.size() && is_pad(text[i])) ++i;
  negative = i < text.size() && text[i] == '-';
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  const size_t first = i;
  magnitude = 0;
  for (; i < text.size() && is_digit(text[i]) && i - first < most; ++i)
    magnitude = magnitude * 10 + uint64_t(text[i] - '0');
  if (i == first) return false;
  for (size_t j = i; j < text.size(); ++j)
    if (!is_pad(text[j])) return false;
  return true;
}

// Up to fifteen digits are exact in a double: the same value as the general reading gives.
bool parse_whole_number(std::string_view text, double& out) {
  bool negative = false;
  uint64_t magnitude = 0;
  if (!whole_number(text, 15, negative, magnitude)) return false;
  out = negative ? -double(magnitude) : double(magnitude);
  return true;
}

}  // namespace

int parse_number(std::string_view text, double& out) {
  if (parse_whole_number(text, out)) return code::success;
  out = 0;
  bool blank, negative;
  std::string_view whole, fraction;
  int rc = number_parts(text, blank, negative, whole, fraction);
  if (rc != code::success || blank) return rc;
  // The digits without sign, as one run from the first digit to the last.
  const char* first = whole.empty() ? fraction.data() - 1 : whole.data();
  const char* last =
      fraction.empty() ? whole.data() + whole.size() : fraction.data() + fraction.size();
  double value = 0;
  auto [end, ec] = std::from_chars(first, last, value, std::chars_format::fixed);
  if (ec != std::errc() || end != last) return code::err_field_value;
  out = negative ? -value : value;
  return code::success;
}

int parse_integer(std::string_view text, int64_t& out) {
  // Eighteen digits fit an int64_t whatever they are: a row's numbers read back in bulk (the
  // selection's whole-tree operations decode every column of every row) take one pass.
  bool minus = false;
  uint64_t digits = 0;
  if (whole_number(text, 18, minus, digits)) {
    out = minus ? -int64_t(digits) : int64_t(digits);
    return code::success;
  }
  out = 0;
  bool blank, negative;
  std::string_view whole, fraction;
  int rc = number_parts(text, blank, negative, whole, fraction);
  if (rc != code::success || blank) return rc;
  uint64_t magnitude = 0;
  const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                  : uint64_t(std::numeric_limits<int64_t>::max());
  for (char c : whole) {
    uint64_t digit = uint64_t(c - '0');
    if (magnitude > (limit - digit) / 10) return code::err_field_value;
    magnitude = magnitude * 10 + digit;
  }
  out = negative ? int64_t(0 - magnitude) : int64_t(magnitude);
  return code::success;
}

int put_number(const field_info& f, std::span<uint8_t> row, double value) {
  if (!std::isfinite(value)) return code::err_field_value;
  char buf[400];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, int(f.decimals));
  if (ec != std::errc()) return code::err_overflow;
  std::string_view text(buf, size_t(end - buf));
  // A value that rounds to zero is written without a minus sign.
  if (text[0] == '-' && text.find_first_not_of("-0.") == std::string_view::npos)
    text.remove_prefix(1);
  return put_right_aligned(f, row, text);
}

char* put_whole_digits(char* end, uint64_t magnitude, bool negative) {
  char* p = end;
  do {
    *--p = char('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) *--p = '-';
  return p;
}

int put_integer(const field_info& f, std::span<uint8_t> row, int64_t value) {
  if (f.decimals == 0 && f.length <= whole_field_room) {
    // Most numbers set (identifiers, flags, sizes): the column's image made in one go, its
    // digits right-aligned among blanks, and copied in once.
    char image[whole_field_room];
    std::memset(image, ' ', sizeof image);
    const char* p = put_whole_digits(image + sizeof image,
                                     value < 0 ? 0 - uint64_t(value) : uint64_t(value), value < 0);
    if (size_t(image + sizeof image - p) > f.length) return code::err_overflow;
    copy_column_bytes(row.data() + f.offset, image + sizeof image - f.length, f.length);
    return code::success;
  }
  // The digits, then the point and zeros for the column's decimals (a column is at most 254
  // bytes wide, so anything longer overflows whatever it holds).
  char buf[24 + 1 + 255];
  auto [end, ec] = std::to_chars(buf, buf + 24, value);
  if (ec != std::errc()) return code::err_overflow;
  if (f.decimals > 0) {
    *end++ = '.';
    std::memset(end, '0', f.decimals);
    end += f.decimals;
  }
  return put_right_aligned(f, row, std::string_view(buf, size_t(end - buf)));
}

int put_number_text(const field_info& f, std::span<uint8_t> row, std::string_view text) {
  bool blank, negative;
  std::string_view whole_digits, fraction_digits;
  int rc = number_parts(text, blank, negative, whole_digits, fraction_digits);
  if (rc != code::success) return rc;
  if (blank) {
    put_text(f, row, "");
    return code::success;
  }
  // Digits of the value at the column's decimals, as one run: whole part then fraction.
  std::string digits(whole_digits);
  digits +=
      std::string(fraction_digits.substr(0, std::min<size_t>(fraction_digits.size(), f.decimals)));
  digits.append(f.decimals - std::min<size_t>(fraction_digits.size(), f.decimals), '0');
  if (fraction_digits.size() > f.decimals && fraction_digits[f.decimals] >= '5') {
    size_t i = digits.size();
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0)
      digits.insert(digits.begin(), '1');
    else
      ++digits[i - 1];
  }
  // At least one digit before the point, no other leading zeros.
  const size_t whole_length = digits.size() - f.decimals;
  size_t skip = 0;
  while (skip + 1 < whole_length && digits[skip] == '0') ++skip;
  std::string out = digits.substr(skip, whole_length - skip);
  if (out.empty()) out.assign(1, '0');
  if (f.decimals > 0) {
    out.push_back('.');
    out.append(digits, whole_length);
  }
  if (negative && out.find_first_not_of("0.") != std::string::npos) out.insert(out.begin(), '-');
  return put_right_aligned(f, row, out);
}

int get_memo_block(const field_info& f, std::span<const uint8_t> row, uint32_t& block) {
  std::string_view text = trim_pad(field_bytes(f, row));
  uint64_t value = 0;
  for (char c : text) {
    if (!is_digit(c)) return code::err_corrupt;
    value = value * 10 + uint64_t(c - '0');
    if (value > std::numeric_limits<uint32_t>::max()) return code::err_corrupt;
  }
  block = uint32_t(value);
  return code::success;
}

void put_memo_block(const field_info& f, std::span<uint8_t> row, uint32_t block) {
  if (block == 0) {
    blank_column_bytes(row.data() + f.offset, f.length);
    return;
  }
  char buf[16];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, block);
  (void)ec;  // ten digits always fit
  put_right_aligned(f, row, std::string_view(buf, size_t(end - buf)));
}

}  // namespace qr::xbase
