#pragma once
// The numbers the device property pages show: the short size text of a byte count ("3 GB"),
// a plain decimal formatted with the user's number format, and the byte text that joins the
// two ("1,234,567 bytes       1 MB"). Any thread may call these.

#include <cstdint>
#include <string>

namespace qr::desktop::devices {

// How the user's locale writes numbers.
struct number_format {
  std::string decimal_point = ".";
  std::string thousands_separator = ",";
  int grouping = 3;          // digits per group; 0 writes no separators
  bool leading_zero = true;  // "0.5" rather than ".5"
  // Where the sign of a negative number goes: 0 "(1.1)", 1 "-1.1", 2 "- 1.1", 3 "1.1-",
  // 4 "1.1 -".
  int negative_order = 1;
};

// The format of the user's numeric locale as the environment names it (LC_ALL, LC_NUMERIC,
// LANG), else of the process's. Separators longer than 9 bytes are cut there.
number_format user_number_format();

// "<n> GB" from 0.95 GiB (or 4 GiB and above), "<n> MB" from 0.95 MiB, else "<n> KB" with the
// count divided by 1024 toward zero (negative counts land here). GB and MB are rounded to the
// nearest whole unit, so no count from 0.95 of a unit reads "0".
std::string short_size_text(int64_t bytes);

// `text` (a plain decimal: optional "-", digits, optional "." and digits) in `format`, with
// `decimals` places (rounded half away from zero), or with as many as the text has when
// `decimals` is -1. Text that is not such a number comes back unchanged.
std::string FormatLocaleNumber(const std::string& text, int decimals, const number_format& format);
std::string FormatLocaleNumber(const std::string& text, int decimals);

// The count in the user's format, " bytes", seven blanks and its short size text.
std::string byte_text(int64_t bytes, const number_format& format);
std::string byte_text(int64_t bytes);

}  // namespace qr::desktop::devices
