#include "foundation/local_time_text.h"

#include <langinfo.h>

#include <ctime>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace qr {
namespace {

// Splits a strftime format into conversions ("%H", "%Ey") and single literal characters, and
// hands each piece to `take`.
template <typename Take>
void for_each_piece(const std::string& format, Take take) {
  for (size_t i = 0; i < format.size();) {
    size_t length = 1;
    if (format[i] == '%' && i + 1 < format.size()) {
      length = 2;
      if ((format[i + 1] == 'E' || format[i + 1] == 'O') && i + 2 < format.size()) length = 3;
    }
    take(format.substr(i, length));
    i += length;
  }
}

// The format with each conversion named on the left of a pair replaced by its right side.
std::string with_pieces_replaced(
    const std::string& format,
    std::initializer_list<std::pair<std::string_view, std::string_view>> replacements) {
  std::string out;
  for_each_piece(format, [&](const std::string& piece) {
    for (const auto& [from, to] : replacements) {
      if (piece == from) {
        out += to;
        return;
      }
    }
    out += piece;
  });
  return out;
}

std::string text_of(const char* format, const std::tm& fields) {
  char out[local_time_part_limit + 1];
  // The formats come from the locale; strftime reads nothing but the time fields.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const size_t length = std::strftime(out, sizeof out, format, &fields);
#pragma GCC diagnostic pop
  return std::string(out, length);  // 0 when the text does not fit: an empty part
}

}  // namespace

std::string short_date_format() { return with_full_year(nl_langinfo(D_FMT)); }

std::string short_time_format() {
  const char* am = nl_langinfo(AM_STR);
  const char* twelve_hour = nl_langinfo(T_FMT_AMPM);
  return with_short_hour(
      without_seconds(am && *am && twelve_hour && *twelve_hour ? twelve_hour : nl_langinfo(T_FMT)));
}

std::string with_short_hour(const std::string& format) {
  return with_pieces_replaced(format, {{"%I", "%-I"}, {"%l", "%-I"}, {"%r", "%-I:%M:%S %p"}});
}

std::string with_full_year(const std::string& format) {
  return with_pieces_replaced(format, {{"%y", "%Y"}, {"%Ey", "%Y"}, {"%D", "%m/%d/%Y"}});
}

std::string without_seconds(const std::string& format) {
  std::string out;
  size_t last_literal = std::string::npos;  // where the last piece began, when it was literal
  for_each_piece(format, [&](const std::string& piece) {
    if (piece == "%S" || piece == "%OS") {
      if (last_literal != std::string::npos) out.erase(last_literal);
    } else if (piece == "%T") {
      out += "%H:%M";
    } else if (piece == "%r") {
      out += "%I:%M %p";
    } else {
      // Only an ASCII separator goes with the seconds; bytes of a wider character stay whole.
      const bool separator = piece[0] != '%' && static_cast<unsigned char>(piece[0]) < 128;
      last_literal = separator ? out.size() : std::string::npos;
      out += piece;
      return;
    }
    last_literal = std::string::npos;
  });
  return out;
}

unistr local_time_text_at(int64_t instant) {
  const std::time_t value = std::time_t(instant);
  std::tm fields{};
  if (!localtime_r(&value, &fields)) return unistr();
  const std::string text = text_of(short_date_format().c_str(), fields) + " " +
                           text_of(short_time_format().c_str(), fields);
  return unistr(text.c_str());
}

}  // namespace qr
