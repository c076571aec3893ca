#pragma once
// Run times as the desktop program shows them in the schedule log ("02/13/2004 10:30 PM",
// leading zeros possibly blanks), turned back into the stored text, so that a log row the
// user picked can be found again. The stored form itself (YYYYMMDDHH:MM:00) is taken as it
// is, and a time without AM or PM is read as 24-hour time, so that a client that shows times
// in another form can still name a run exactly.

#include <string>
#include <string_view>

namespace qr::planner {

// code::done with `stored` set; code::failed (and `stored` unchanged) for a text that is
// neither form, or whose date or time does not exist.
int StoredTimeFromDisplay(std::string_view shown, std::string& stored);

}  // namespace qr::planner
