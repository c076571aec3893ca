// The time pickers' text on the four clocks a user may set, read back and stepped.
#include "desktop/controls/clock_text.h"

#include <gtest/gtest.h>

namespace qr::desktop {
namespace {

// The first flag chooses the 24-hour clock, the second whether AM or PM is shown. The two are
// independent, so a 24-hour clock may carry a suffix as well.
constexpr clock_setting twelve_am_pm{false, true}, twelve{false, false},
    twenty_four_am_pm{true, true}, twenty_four{true, false};

// Midnight and noon are the edge cases of the 12-hour clock: hour 0 is written as 12 with AM, hour
// 12 as 12 with PM. Without a suffix, 13:05 and 1:05 give the same text.
TEST(ClockText, ShowsEachClockWithoutSeconds) {
  EXPECT_EQ(clock_pattern(twelve_am_pm), "h:mm tt");
  EXPECT_EQ(clock_pattern(twelve), "h:mm");
  EXPECT_EQ(clock_pattern(twenty_four_am_pm), "H:mm tt");
  EXPECT_EQ(clock_pattern(twenty_four), "H:mm");
  const struct {
    clock_time time;
    clock_setting setting;
    const char* text;
  } cases[] = {
      {{0, 5}, twelve_am_pm, "12:05 AM"},
      {{9, 31}, twelve_am_pm, "9:31 AM"},
      {{12, 0}, twelve_am_pm, "12:00 PM"},
      {{23, 59}, twelve_am_pm, "11:59 PM"},
      {{13, 5}, twelve, "1:05"},
      {{0, 0}, twelve, "12:00"},
      {{21, 31}, twenty_four_am_pm, "21:31 PM"},
      {{0, 5}, twenty_four, "0:05"},
      {{10, 34}, twenty_four, "10:34"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(clock_text(c.time, c.setting), c.text) << clock_pattern(c.setting);
}

// The time before the edit matters where the text does not name its half of the day: "1:05" after
// 20:00 reads as 13:05, but after 9:00 as 1:05. Hours outside the clock's range, minute 60, an
// unknown suffix and a missing separator give no time.
TEST(ClockText, ReadsWhatTheUserTyped) {
  const clock_time morning{9, 0}, evening{20, 0};
  const struct {
    const char* text;
    clock_setting setting;
    clock_time before;
    std::optional<clock_time> time;
  } cases[] = {
      {"9:31 AM", twelve_am_pm, morning, clock_time{9, 31}},
      {" 9:31 pm ", twelve_am_pm, morning, clock_time{21, 31}},
      {"12:05 AM", twelve_am_pm, evening, clock_time{0, 5}},
      {"12:05 p", twelve_am_pm, morning, clock_time{12, 5}},
      {"1:05", twelve, evening, clock_time{13, 5}},  // the half of the day stays
      {"1:05", twelve, morning, clock_time{1, 5}},
      {"21.31", twenty_four, morning, clock_time{21, 31}},
      {"0:00", twenty_four, evening, clock_time{0, 0}},
      {"9:31 PM", twenty_four_am_pm, morning, clock_time{21, 31}},
      {"13:05", twelve_am_pm, morning, std::nullopt},
      {"0:05 AM", twelve_am_pm, morning, std::nullopt},
      {"24:00", twenty_four, morning, std::nullopt},
      {"9:60", twenty_four, morning, std::nullopt},
      {"9:31 XM", twelve_am_pm, morning, std::nullopt},
      {"931", twenty_four, morning, std::nullopt},
      {"", twenty_four, morning, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(parse_clock_text(c.text, c.setting, c.before), c.time) << "\"" << c.text << "\"";
}

// Carets 2 and 5 stand right behind the hour and the minute and still belong to them. A step wraps
// within its own part without carrying: a minute up from 23:59 gives 23:00, not 0:00. Stepping the
// day half moves by 12 hours, up or down.
TEST(ClockText, StepsThePartAtTheCaret) {
  const std::string text = "11:59 PM";
  EXPECT_EQ(clock_part_at(text, 0), clock_part::hour);
  EXPECT_EQ(clock_part_at(text, 2), clock_part::hour);
  EXPECT_EQ(clock_part_at(text, 3), clock_part::minute);
  EXPECT_EQ(clock_part_at(text, 5), clock_part::minute);
  EXPECT_EQ(clock_part_at(text, 7), clock_part::day_half);
  EXPECT_EQ(clock_part_at("10:34", 5), clock_part::minute);
  EXPECT_EQ(step_clock({23, 59}, clock_part::minute, 1), (clock_time{23, 0}));
  EXPECT_EQ(step_clock({23, 59}, clock_part::hour, 1), (clock_time{0, 59}));
  EXPECT_EQ(step_clock({0, 0}, clock_part::hour, -1), (clock_time{23, 0}));
  EXPECT_EQ(step_clock({9, 31}, clock_part::day_half, 1), (clock_time{21, 31}));
  EXPECT_EQ(step_clock({21, 31}, clock_part::day_half, -1), (clock_time{9, 31}));
}

}  // namespace
}  // namespace qr::desktop
