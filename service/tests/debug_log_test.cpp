// The debug log's line: the time on a 12-hour dial as asctime begins it, AM or PM, the message.

#include <gtest/gtest.h>

#include "service/debug_log.h"

namespace qr::host {
namespace {

TEST(DebugLog, LinesShowTheHourOnATwelveHourDial) {
  const struct {
    int hour;
    const char* expected;
  } cases[] = {{0, "Mon Dec 14 12:05:09 AM: Starting\n"},
               {9, "Mon Dec 14 09:05:09 AM: Starting\n"},
               {12, "Mon Dec 14 12:05:09 AM: Starting\n"},  // noon shows AM
               {13, "Mon Dec 14 01:05:09 PM: Starting\n"},
               {23, "Mon Dec 14 11:05:09 PM: Starting\n"}};
  for (const auto& c : cases) {
    std::tm t{};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_wday = 1;
    t.tm_hour = c.hour;
    t.tm_min = 5;
    t.tm_sec = 9;
    EXPECT_EQ(debug_line_text(t, "Starting"), c.expected) << c.hour;
  }
}

}  // namespace
}  // namespace qr::host
