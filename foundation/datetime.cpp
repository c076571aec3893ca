#include "foundation/datetime.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "foundation/decimal_digits.h"
#include "foundation/local_instant.h"

namespace qr {
namespace {

static_assert(sizeof(time_t) == 8, "instants are 64-bit seconds");

constexpr int first_year = 1, last_year = 9999;
constexpr int nanoseconds_per_millisecond = 1'000'000;
constexpr size_t iso_text_limit = 35;

bool local_time(int64_t value, std::tm& fields) {
  const time_t t = static_cast<time_t>(value);
  return localtime_r(&t, &fields) != nullptr;
}

// The bias of the local zone's standard time in minutes west of UTC at `now`. Of that time and
// the time half a year on, the one outside daylight saving gives it; where both are (or
// neither is), the smaller offset east of UTC does.
int standard_bias_at(int64_t now) {
  std::tm a{}, b{};
  if (!local_time(now, a) || !local_time(now + 183 * 86400, b)) return 0;
  long offset_east;
  if (a.tm_isdst <= 0 && b.tm_isdst > 0)
    offset_east = a.tm_gmtoff;
  else if (b.tm_isdst <= 0 && a.tm_isdst > 0)
    offset_east = b.tm_gmtoff;
  else
    offset_east = a.tm_gmtoff < b.tm_gmtoff ? a.tm_gmtoff : b.tm_gmtoff;
  return static_cast<int>(-offset_east / 60);
}

// The same now. Every ISO text of a time asks for it (three for each file a backup stores),
// and each answer costs two conversions to local time under the C library's lock: the calling
// thread keeps its last answer for the second it was given in, while the zone the library
// last read (tzset; the conversions read a changed TZ variable no sooner) is still the one it
// was given under, as its offset, daylight flag and names tell.
int standard_bias() {
  struct kept_bias {
    bool made = false;
    int64_t now = 0;
    long west = 0;
    int daylight = 0;
    const char* names[2] = {};
    int bias = 0;
    bool holds(int64_t at) const {
      return made && now == at && west == ::timezone && daylight == ::daylight &&
             names[0] == ::tzname[0] && names[1] == ::tzname[1];
    }
  };
  thread_local kept_bias kept;
  const int64_t now = std::time(nullptr);
  if (kept.holds(now)) return kept.bias;
  const int bias = standard_bias_at(now);
  kept = {true, now, ::timezone, ::daylight, {::tzname[0], ::tzname[1]}, bias};
  return bias;
}

// Copies at most `size - 1` bytes of UTF-8 text and a NUL, never splitting a character.
void copy_cut(char* target, size_t size, const char* source, size_t length) {
  if (length >= size) {
    length = size - 1;
    while (length > 0 && (static_cast<unsigned char>(source[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(target, source, length);
  target[length] = '\0';
}

}  // namespace

datetime::datetime() = default;

datetime::datetime(int64_t time_value) { set_time(time_value, 0); }

datetime::datetime(const char* iso_text) {
  if (iso_text) parse_iso(iso_text);
}

void datetime::clear() {
  year_ = month_ = day_ = hour_ = minute_ = second_ = 0;
  nanoseconds_ = daylight_ = zone_ = weekday_ = day_of_year_ = 0;
}

void datetime::fill_fields(int64_t value, int nanoseconds) {
  std::tm fields{};
  if (!local_time(value, fields)) {
    clear();
    time_value_ = 0;
    return;
  }
  fill_fields(value, fields, nanoseconds);
}

void datetime::fill_fields(int64_t value, const std::tm& fields, int nanoseconds) {
  clear();
  if (fields.tm_year + 1900 < first_year || fields.tm_year + 1900 > last_year) {
    time_value_ = 0;
    return;
  }
  time_value_ = value;
  year_ = fields.tm_year + 1900;
  month_ = fields.tm_mon + 1;
  day_ = fields.tm_mday;
  hour_ = fields.tm_hour;
  minute_ = fields.tm_min;
  second_ = fields.tm_sec;
  daylight_ = fields.tm_isdst > 0 ? 1 : 0;
  weekday_ = fields.tm_wday;
  day_of_year_ = fields.tm_yday;
  nanoseconds_ = nanoseconds >= 0 && nanoseconds <= 999'999'999 ? nanoseconds : 0;
}

void datetime::set_time(int nanoseconds) {
  if (time_value_ == 0)
    clear();
  else
    fill_fields(time_value_, nanoseconds);
}

void datetime::set_time(int64_t time_value, int nanoseconds) {
  time_value_ = time_value;
  set_time(nanoseconds);
}

void datetime::set(int year, int month, int day, int hour, int minute, int second,
                   int nanoseconds) {
  clear();
  time_value_ = 0;
  if (year < first_year || year > last_year) return;
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  const std::optional<int64_t> value = local_instant(fields);
  if (!value) return;
  fill_fields(*value, fields, nanoseconds);
}

int64_t datetime::normalize() {
  set(year_, month_, day_, hour_, minute_, second_, 0);
  return time_value_;
}

void datetime::now() { set_time(std::time(nullptr), 0); }

void datetime::set_dos(uint16_t date, uint16_t time) {
  const int month = (date >> 5) & 0x0F, day = date & 0x1F;
  set(1980 + (date >> 9), month ? month : 1, day ? day : 1, time >> 11, (time >> 5) & 0x3F,
      2 * (time & 0x1F), 0);
}

uint16_t datetime::dos_date() const {
  int years = year_ - 1980;
  if (years < 0) years = 0;
  if (years > 127) years = 127;
  return static_cast<uint16_t>(years << 9 | month_ << 5 | day_);
}

uint16_t datetime::dos_time() const {
  return static_cast<uint16_t>(hour_ << 11 | minute_ << 5 | second_ / 2);
}

void datetime::set_filetime(file_time value) {
  const unix_instant instant = unix_from_file_time(value);
  const int milliseconds = instant.nanoseconds / nanoseconds_per_millisecond;
  fill_fields(instant.seconds, milliseconds * nanoseconds_per_millisecond);
  if (year_ <= 1601) {
    clear();
    time_value_ = 0;
  }
}

file_time datetime::filetime() const {
  if (year_ <= 1602) return 0;
  const int milliseconds = nanoseconds_ / nanoseconds_per_millisecond;
  return file_time_from_unix(time_value_, milliseconds * nanoseconds_per_millisecond);
}

int datetime::zone_bias() {
  if (zone_ == 0) zone_ = standard_bias();
  return zone_;
}

const char* datetime::format(const char* format) {
  text_[0] = '\0';
  std::tm fields{};
  if (!local_time(time_value_, fields)) return text_;
  if (!format) format = fields.tm_hour < 12 ? "%A %B %d,%Y %I:%M:%S AM" : "%A %B %d,%Y %I:%M:%S PM";
  char formatted[256];
  // The pattern is the caller's; strftime reads nothing but the time fields whatever it holds.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const size_t length = std::strftime(formatted, sizeof formatted, format, &fields);
#pragma GCC diagnostic pop
  copy_cut(text_, sizeof text_, formatted, length);
  return text_;
}

const char* datetime::iso(int level) {
  build_iso(level);
  return text_;
}

void datetime::build_iso(int level) {
  const int bias = year_ ? zone_bias() : 0;
  const bool midnight = hour_ == 0 && minute_ == 0 && second_ == 0 && nanoseconds_ == 0;
  char* p = text_;
  p = put_digits(p, uint64_t(year_), 4, false);
  *p++ = '-';
  p = put_digits(p, uint64_t(month_), 2, false);
  *p++ = '-';
  p = put_digits(p, uint64_t(day_), 2, false);
  if (level > 2 || (level != 0 && midnight && bias == 0)) {
    *p = '\0';
    return;
  }
  *p++ = 'T';
  p = put_digits(p, uint64_t(hour_), 2, false);
  *p++ = ':';
  p = put_digits(p, uint64_t(minute_), 2, false);
  *p++ = ':';
  p = put_digits(p, uint64_t(second_), 2, false);
  if (level == 0 || nanoseconds_ != 0) {
    *p++ = '.';
    p = put_digits(p, uint64_t(nanoseconds_), 9, level != 0);
  }
  if (level > 1 || (level != 0 && bias == 0)) {
    *p = '\0';
    return;
  }
  const int size = std::abs(bias);
  *p++ = bias < 0 ? '-' : '+';
  p = put_digits(p, uint64_t(size / 60), 2, false);
  *p++ = ':';
  p = put_digits(p, uint64_t(size % 60), 2, false);
  *p = '\0';
}

void datetime::parse_iso(const char* text) {
  char head[iso_text_limit + 1] = {};
  if (text) std::strncpy(head, text, iso_text_limit);
  const char* cursor = head;
  const int year = int(take_digits(cursor, 4, false, false));
  const int month = int(take_digits(cursor, 2, false, false));
  const int day = int(take_digits(cursor, 2, false, false));
  const int hour = int(take_digits(cursor, 2, false, false));
  const int minute = int(take_digits(cursor, 2, false, false));
  const int second = int(take_digits(cursor, 2, false, false));
  int nanoseconds = 0;
  if (*cursor == '.') nanoseconds = int(take_digits(++cursor, 9, false, true));
  set(year, month, day, hour, minute, second, nanoseconds);

  const bool west = *cursor == '-';
  const int hours = int(std::abs(take_digits(cursor, 2, true, false)));
  const int minutes = int(take_digits(cursor, 2, false, false));
  zone_ = (west ? -1 : 1) * (hours * 60 + minutes);
}

}  // namespace qr
