/*
 * Turns byte counts and plain decimal strings into display text in the user's number format.
 * Numbers stay strings of digits while they are rounded, padded and grouped, so no floating-point
 * error can enter. The overloads without a format read the user's locale anew on each call and
 * pass it on to the ones that take a format. The byte text joins an exact, grouped count with a
 * short size whose wording does not depend on the locale.
 */
#include "desktop/devices/number_texts.h"

#include <langinfo.h>
#include <locale.h>

#include <climits>
#include <clocale>
#include <cstdio>

namespace qr::desktop::devices {
namespace {

// 0.95 of 1,048,576 is 996,147.2, so 996147 bytes still read "972 KB" while 996148 bytes read "1
// MB". The gigabyte limit below is derived in the same way.
constexpr int64_t largest_kilobytes = 996147;
constexpr int64_t largest_megabytes = 1020054732;
constexpr int64_t mebibyte = int64_t(1) << 20;
constexpr int64_t gibibyte = int64_t(1) << 30;
constexpr size_t longest_separator = 9;

// A null pointer gives an empty string, which callers read as "no such separator".
std::string cut(const char* text) {
  std::string s = text ? text : "";
  if (s.size() > longest_separator) s.resize(longest_separator);
  return s;
}

// True for an empty string as well: this lets ".5" and "5." through, and the caller tests
// separately for both parts being empty.
bool all_digits(const std::string& s) {
  for (const char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Adds one to a string of decimal digits; "99" becomes "100".
void increment(std::string& digits) {
  // Carries from the right: "199" turns both nines to zeros, then raises the 1, giving "200". The
  // loop runs out only when no digit could take the carry, and then a leading 1 is added; an empty
  // string becomes "1".
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
}

std::string grouped(const std::string& digits, const number_format& format) {
  if (format.grouping <= 0 || format.thousands_separator.empty()) return digits;
  std::string out;
  const size_t group = size_t(format.grouping);
  for (size_t i = 0; i < digits.size(); ++i) {
    // Counts the digits still to come, so groups align from the right: "1234567" gets separators
    // before the 2 and the 5. The test on i keeps "123456" from starting with one.
    if (i > 0 && (digits.size() - i) % group == 0) out += format.thousands_separator;
    out += digits[i];
  }
  return out;
}

}  // namespace

number_format user_number_format() {
  number_format format;
  // The user's own numeric locale, from the environment: the toolkit leaves the process in
  // the C locale.
  const locale_t user = newlocale(LC_NUMERIC_MASK, "", locale_t(0));
  // When the locale cannot be created, the process's current locale supplies all three values.
  const char* point = user ? nl_langinfo_l(RADIXCHAR, user) : std::localeconv()->decimal_point;
  const char* separator = user ? nl_langinfo_l(THOUSEP, user) : std::localeconv()->thousands_sep;
  const char* grouping = user ? nl_langinfo_l(GROUPING, user) : std::localeconv()->grouping;
  format.decimal_point = cut(point);
  if (format.decimal_point.empty()) format.decimal_point = ".";
  format.thousands_separator = cut(separator);
  const char first = grouping ? grouping[0] : 0;
  // The first byte is the size of the rightmost group and is used for every group here. CHAR_MAX
  // means no grouping in the C locale conventions, so it becomes 0 like an absent value.
  format.grouping = first > 0 && first != CHAR_MAX ? first : 0;
  // The separators have been copied into the format by now; the pointers from nl_langinfo_l must
  // not be used after this.
  if (user) freelocale(user);
  return format;
}

std::string short_size_text(int64_t bytes) {
  char text[64];
  if (bytes >= (int64_t(1) << 32) || bytes > largest_megabytes)
    std::snprintf(text, sizeof text, "%lld GB", (long long)((bytes + gibibyte / 2) / gibibyte));
  else if (bytes > largest_kilobytes)
    std::snprintf(text, sizeof text, "%lld MB", (long long)((bytes + mebibyte / 2) / mebibyte));
  else
    std::snprintf(text, sizeof text, "%lld KB", (long long)(bytes / 1024));
  return text;
}

// Takes the sign off first, so rounding works on the magnitude and goes away from zero. For
// example "-1234.565" with 2 places becomes 1234 and 57 after rounding, then "-1,234.57" in the
// default format.
std::string FormatLocaleNumber(const std::string& text, int decimals, const number_format& format) {
  std::string whole = text;
  const bool negative = !whole.empty() && whole[0] == '-';
  if (negative) whole.erase(0, 1);
  std::string fraction;
  const size_t point = whole.find('.');
  if (point != std::string::npos) {
    fraction = whole.substr(point + 1);
    whole.resize(point);
  }
  if ((whole.empty() && fraction.empty()) || !all_digits(whole) || !all_digits(fraction))
    return text;
  if (decimals < 0) decimals = int(fraction.size());
  if (fraction.size() > size_t(decimals)) {
    // Only the first dropped digit matters: 5 or more rounds up, whatever follows it.
    const bool round_up = fraction[size_t(decimals)] >= '5';
    fraction.resize(size_t(decimals));
    if (round_up) {
      // Both parts are joined so that a carry can cross the decimal point: "9.99" with 1 place
      // gives "99", then "100", which is split again into "10" and "0".
      std::string digits = whole + fraction;
      increment(digits);
      whole = digits.substr(0, digits.size() - fraction.size());
      fraction = digits.substr(whole.size());
    }
  }
  fraction.append(size_t(decimals) - fraction.size(), '0');
  // An all-zero whole part is erased entirely here; the next line puts a single zero back if the
  // format wants one.
  whole.erase(0, whole.find_first_not_of('0'));
  if (whole.empty() && format.leading_zero) whole = "0";
  std::string number = grouped(whole, format);
  if (decimals > 0) number += format.decimal_point + fraction;
  // Reached with an empty number when the value is zero, no places are asked for and the format
  // has no leading zero.
  if (number.empty()) number = "0";
  // Minus zero is written as zero.
  if (!negative || (whole + fraction).find_first_not_of('0') == std::string::npos) return number;
  // Order 1 and values outside 0 to 4 take the default form, "-1.1".
  switch (format.negative_order) {
    case 0:
      return "(" + number + ")";
    case 2:
      return "- " + number;
    case 3:
      return number + "-";
    case 4:
      return number + " -";
    default:
      return "-" + number;
  }
}

std::string FormatLocaleNumber(const std::string& text, int decimals) {
  return FormatLocaleNumber(text, decimals, user_number_format());
}

std::string byte_text(int64_t bytes, const number_format& format) {
  return FormatLocaleNumber(std::to_string(bytes), 0, format) + " bytes       " +
         short_size_text(bytes);
}

std::string byte_text(int64_t bytes) { return byte_text(bytes, user_number_format()); }

}  // namespace qr::desktop::devices
