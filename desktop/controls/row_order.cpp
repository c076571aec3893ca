#include "desktop/controls/row_order.h"

#include "platform/fs/name_compare.h"

namespace qr::desktop {

namespace {

bool is_digit(wchar_t c) { return c >= L'0' && c <= L'9'; }

wchar_t fold(wchar_t c) { return c < 0x100 ? wchar_t(fs::fold_case(char16_t(c))) : c; }

int compare_ignoring_case(std::wstring_view a, std::wstring_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const wchar_t x = fold(a[i]), y = fold(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The text before the first digit and the first run of digits (empty when there is none).
struct digit_split {
  std::wstring_view before;
  std::wstring_view digits;
};

digit_split split_at_digits(std::wstring_view text) {
  size_t first = 0;
  while (first < text.size() && !is_digit(text[first])) ++first;
  size_t end = first;
  while (end < text.size() && is_digit(text[end])) ++end;
  return {text.substr(0, first), text.substr(first, end - first)};
}

// Digit runs compared as numbers of any length: leading zeros dropped, then the longer run is
// the greater, then digit by digit. An empty run is 0.
int compare_numbers(std::wstring_view a, std::wstring_view b) {
  while (!a.empty() && a.front() == L'0') a.remove_prefix(1);
  while (!b.empty() && b.front() == L'0') b.remove_prefix(1);
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  const int c = a.compare(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

int compare_column_texts(std::wstring_view a, std::wstring_view b) {
  const digit_split x = split_at_digits(a), y = split_at_digits(b);
  if (x.digits.empty() && y.digits.empty()) return compare_ignoring_case(a, b);
  if (x.before != y.before) return compare_ignoring_case(a, b);
  const int numbers = compare_numbers(x.digits, y.digits);
  return numbers != 0 ? numbers : compare_ignoring_case(a, b);
}

int compare_rows(const row_key& a, const row_key& b, bool ascending, bool folders_first) {
  if (folders_first && a.has_children != b.has_children) return a.has_children ? -1 : 1;
  const int order = compare_column_texts(a.text, b.text);
  return ascending ? order : -order;
}

}  // namespace qr::desktop
