#pragma once
// One line of the programs' debug traces: the local time on a 12-hour dial as asctime begins
// it, AM or PM (PM for 13 to 23 only, so noon shows AM, as these traces always have), ": "
// and the message, and a line feed ("Mon Dec 14 01:05:09 PM: Starting\n").

#include <ctime>
#include <string>
#include <string_view>

namespace qr {

std::string trace_line_text(const std::tm& local, std::string_view message);

}  // namespace qr
