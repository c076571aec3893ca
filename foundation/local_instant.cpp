#include "foundation/local_instant.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace qr {
namespace {

// No zone moves its clock by more than a day at once, and none changes its offset twice within
// this window (checked against the zone database from 1850 to 2050). So an offset that is the
// same at two instants no further apart holds all the way between them, and an offset that
// holds a window either side of an instant leaves no second instant with its local time.
constexpr int64_t unique_window = 26 * 3600;

constexpr int64_t floor_div(int64_t a, int64_t b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// Days from 1970-01-01 to a proleptic Gregorian date (month 1 to 12).
int64_t days_from_civil(int64_t year, int month, int day) {
  year -= month <= 2;
  const int64_t era = floor_div(year, 400);
  const int64_t year_of_era = year - era * 400;
  const int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// The fields as seconds on a clock without zones, rolling over as mktime and timegm do.
int64_t linear_seconds(const std::tm& f) {
  const int64_t month = f.tm_mon;
  const int64_t year = int64_t(f.tm_year) + 1900 + floor_div(month, 12);
  const int month_index = int(month - floor_div(month, 12) * 12);
  const int64_t days = days_from_civil(year, month_index + 1, 1) + f.tm_mday - 1;
  return days * 86400 + int64_t(f.tm_hour) * 3600 + int64_t(f.tm_min) * 60 + f.tm_sec;
}

// Seconds the local clock is ahead of UTC at an instant, and its local fields.
std::optional<int64_t> offset_at(int64_t instant, std::tm& local) {
  const time_t t = static_cast<time_t>(instant);
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
  return linear_seconds(local) - instant;
}

// What this thread last converted: under which TZ value, the offset it found, and a span of
// instants over which that offset is known to hold.
struct zone_guess {
  bool primed = false;
  bool tz_set = false;
  std::string tz;
  int64_t offset = 0;
  bool spanned = false;
  int64_t span_first = 0, span_last = 0;

  bool same_zone(const char* now) const {
    if (!primed) return false;
    return now == nullptr ? !tz_set : tz_set && tz == now;
  }
  // The last local times converted by a guess, with their instants and normalized fields: a
  // file's stamps, and the files of one folder, often share a second.
  struct converted {
    int64_t local = 0;
    int64_t instant = 0;
    std::tm fields{};
  };
  std::array<converted, 4> recent{};
  size_t recent_count = 0, recent_next = 0;

  const converted* recalled(int64_t local) const {
    for (size_t i = 0; i < recent_count; ++i)
      if (recent[i].local == local) return &recent[i];
    return nullptr;
  }
  void recall_later(int64_t local, int64_t instant, const std::tm& fields) {
    recent[recent_next] = {local, instant, fields};
    recent_next = (recent_next + 1) % recent.size();
    recent_count = std::max(recent_count, recent_next == 0 ? recent.size() : recent_next);
  }
  void remember(const char* now, int64_t found) {
    recent_count = recent_next = 0;
    primed = true;
    tz_set = now != nullptr;
    tz = now != nullptr ? now : "";
    offset = found;
    spanned = false;
  }
  bool within_span(int64_t instant) const {
    return spanned && instant >= span_first && instant <= span_last;
  }
  // The offset holds at `instant` and at the instants a window either side; transitions are
  // never that close together, so it holds all the way between.
  bool holds_around(int64_t instant) {
    std::tm probe{};
    for (const int64_t edge : {instant - unique_window, instant + unique_window})
      if (!within_span(edge) && offset_at(edge, probe) != offset) return false;
    const int64_t first = instant - unique_window, last = instant + unique_window;
    if (spanned && first <= span_last && last >= span_first) {
      span_first = std::min(span_first, first);
      span_last = std::max(span_last, last);
    } else {
      spanned = true;
      span_first = first;
      span_last = last;
    }
    return true;
  }
};

zone_guess& guess() {
  thread_local zone_guess last;
  return last;
}

std::optional<int64_t> by_mktime(std::tm& fields, const char* tz) {
  fields.tm_isdst = -1;
  fields.tm_wday = -1;  // stays -1 only when mktime fails: -1 is also a valid instant
  const time_t value = mktime(&fields);
  if (fields.tm_wday == -1) return std::nullopt;
  guess().remember(tz, linear_seconds(fields) - value);
  return int64_t(value);
}

}  // namespace

std::optional<int64_t> local_instant(std::tm& fields) {
  const char* tz = std::getenv("TZ");
  zone_guess& last = guess();
  if (!last.same_zone(tz)) return by_mktime(fields, tz);
  const int64_t local = linear_seconds(fields);
  if (const zone_guess::converted* known = last.recalled(local)) {
    fields = known->fields;
    return known->instant;
  }
  std::tm found{};
  // The second try takes the offset that the first guess landed in.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int64_t instant = local - last.offset;
    const std::optional<int64_t> there = offset_at(instant, found);
    if (!there) break;
    if (*there != last.offset) {
      last.offset = *there;
      last.spanned = false;
      continue;
    }
    if (!last.holds_around(instant)) break;
    last.recall_later(local, instant, found);
    fields = found;
    return instant;
  }
  return by_mktime(fields, tz);
}

}  // namespace qr
