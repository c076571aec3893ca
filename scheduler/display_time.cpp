/*
 * Turns a run time typed or shown in one of two forms into the stored text. A text that already
 * parses as a stored stamp is only reformatted; otherwise fixed positions give the date, the colon
 * splits hour from minutes, and the stamp is validated before `stored` is written.
 */
#include "scheduler/display_time.h"

#include "scheduler/planner_codes.h"
#include "scheduler/schedule_time.h"

namespace qr::planner {
namespace {

// A number of one or two characters, a leading blank allowed: "07", " 7", "7"; -1 otherwise.
int small_number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty() || text.size() > 2) return -1;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

int StoredTimeFromDisplay(std::string_view shown, std::string& stored) {
  if (parse_schedule_stamp(shown).valid()) {
    stored = FormatScheduleTime(parse_schedule_stamp(shown));
    return code::done;
  }
  // MM/DD/YYYY H:MM, then " AM", " PM" or nothing.
  if (shown.size() < 15 || shown[2] != '/' || shown[5] != '/' || shown[10] != ' ')
    return code::failed;
  const size_t colon = shown.find(':', 11);
  // At least two characters must follow the colon, which also keeps the later substr calls within
  // the text.
  if (colon == std::string_view::npos || colon + 3 > shown.size()) return code::failed;
  // The year is read in halves because small_number takes two characters at most: "2004" gives 20
  // * 100 + 4.
  const int century = small_number(shown.substr(6, 2)), year = small_number(shown.substr(8, 2));
  if (century < 0 || year < 0) return code::failed;
  schedule_stamp s{century * 100 + year, small_number(shown.substr(0, 2)),
                   small_number(shown.substr(3, 2)), small_number(shown.substr(11, colon - 11)),
                   small_number(shown.substr(colon + 1, 2))};
  // small_number lets a leading blank pass, which is right for month, day and hour only.
  if (shown[6] == ' ' || shown[8] == ' ' || shown[colon + 1] == ' ') return code::failed;
  const std::string_view rest = shown.substr(colon + 3);
  const bool am = rest == " AM", pm = rest == " PM";
  if (!am && !pm && !rest.empty()) return code::failed;
  if (am || pm) {
    if (s.hour < 1 || s.hour > 12) return code::failed;
    // 12 AM becomes 0, 12 PM stays 12, and 10 PM becomes 22.
    s.hour = s.hour % 12 + (pm ? 12 : 0);
  }
  if (!s.valid()) return code::failed;
  stored = FormatScheduleTime(s);
  return code::done;
}

}  // namespace qr::planner
