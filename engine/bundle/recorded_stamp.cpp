/*
 * Parses a recorded stamp's text strictly from left to right and hands it to the datetime parser
 * only when its whole shape and its ranges hold. One cursor moves through date, time, fraction and
 * zone. The text may end after the date, the seconds or the fraction, but anything left over after
 * a zone refuses it.
 */
#include "engine/bundle/recorded_stamp.h"

#include <ctime>
#include <string>

namespace qr::bundle {
namespace {

class stamp_cursor {
 public:
  explicit stamp_cursor(std::string_view text) : text_(text) {}
  bool at_end() const { return at_ == text_.size(); }
  bool take(char c) {
    if (at_end() || text_[at_] != c) return false;
    ++at_;
    return true;
  }
  // Exactly `count` decimal digits.
  bool number(int count, int& value) {
    value = 0;
    for (int i = 0; i < count; ++i, ++at_) {
      if (at_end() || text_[at_] < '0' || text_[at_] > '9') return false;
      value = value * 10 + (text_[at_] - '0');
    }
    return true;
  }
  // One to `most` decimal digits.
  bool digits(int most) {
    // The loop may step one digit past the limit, which is how too long a run shows: with `most`
    // 9, a tenth digit makes the count 10 and the answer false.
    int count = 0;
    while (!at_end() && text_[at_] >= '0' && text_[at_] <= '9' && count <= most) ++at_, ++count;
    return count >= 1 && count <= most;
  }

 private:
  std::string_view text_;
  size_t at_ = 0;
};

bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// `month` must already be 1 to 12, since it indexes the table.
int days_in(int month, int year) {
  constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap(year) ? 29 : days[month - 1];
}

}  // namespace

int latest_stamp_year() {
  constexpr int years_ahead = 100;
  const std::time_t now = std::time(nullptr);
  std::tm fields{};
  // Without a clock reading, the bound is the largest year four digits can hold.
  if (gmtime_r(&now, &fields) == nullptr) return 9999;
  return fields.tm_year + 1900 + years_ahead;
}

bool recorded_stamp_valid(std::string_view text, int latest_year) {
  stamp_cursor c(text);
  int year = 0, month = 0, day = 0;
  if (!c.number(4, year) || !c.take('-') || !c.number(2, month) || !c.take('-') ||
      !c.number(2, day))
    return false;
  // The month's range is tested before days_in is called, so a month of 00 or 13 never reaches its
  // table. 2023-02-29 fails here, 2024-02-29 passes.
  if (year < 1 || year > latest_year || month < 1 || month > 12 || day < 1 ||
      day > days_in(month, year))
    return false;
  if (c.at_end()) return true;
  int hour = 0, minute = 0, second = 0;
  if (!c.take('T') || !c.number(2, hour) || !c.take(':') || !c.number(2, minute) || !c.take(':') ||
      !c.number(2, second) || hour > 23 || minute > 59 || second > 59)
    return false;
  // A fraction of a second to the nanosecond; a zone's offset within a day either way.
  constexpr int most_fraction_digits = 9, most_zone_hours = 23;
  // The fraction may be missing, but a point must be followed by one to nine digits.
  if (c.take('.') && !c.digits(most_fraction_digits)) return false;
  if (c.at_end()) return true;
  int zone_hours = 0, zone_minutes = 0;
  if (!(c.take('+') || c.take('-')) || !c.number(2, zone_hours) || !c.take(':') ||
      !c.number(2, zone_minutes) || zone_hours > most_zone_hours || zone_minutes > 59)
    return false;
  return c.at_end();
}

bool read_recorded_stamp(std::string_view text, datetime& stamp, int latest_year) {
  stamp = datetime();
  if (!recorded_stamp_valid(text, latest_year)) return false;
  // The view need not end in a null, so the parser gets a terminated copy.
  stamp.parse_iso(std::string(text).c_str());
  return true;
}

}  // namespace qr::bundle
