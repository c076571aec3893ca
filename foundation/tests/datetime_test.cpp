#include "foundation/datetime.h"
#include "foundation/local_instant.h"
#include "foundation/tests/zone_scope.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace qr {
namespace {

using qr::testing::zone_scope;

struct local_fields {
  int year, month, day, hour, minute, second;
};

void expect_fields(const datetime& t, const local_fields& f) {
  EXPECT_EQ(t.year(), f.year);
  EXPECT_EQ(t.month(), f.month);
  EXPECT_EQ(t.day(), f.day);
  EXPECT_EQ(t.hour(), f.hour);
  EXPECT_EQ(t.minute(), f.minute);
  EXPECT_EQ(t.second(), f.second);
}

// An instant and its local time in one zone (taken from the IANA database with Python's
// zoneinfo). `repeated` marks a local time that daylight saving's end shows twice.
struct local_case {
  int64_t instant;
  local_fields local;
  int daylight, weekday, day_of_year;
  bool repeated = false;
};

struct zone_table {
  const char* zone;
  int standard_bias;  // minutes west of UTC
  std::vector<local_case> cases;
};

// The instants are, in UTC: 2026-12-13 13:05:09, 2026-07-01 10:00, 2038-01-19 03:14:08 (one
// second past 32 bits), 1965-06-15 12:00 (before 1970), 2026-03-29 01:30 (Berlin's spring
// change), 2026-10-25 00:30 and 01:30 (Berlin's repeated hour), 2026-11-01 05:30 and 06:30
// (New York's repeated hour), 9999-12-31 12:00 and 1700-02-28 12:00 (local mean time).
const zone_table zone_tables[] = {
    {"UTC",
     0,
     {
         {1797167109, {2026, 12, 13, 13, 5, 9}, 0, 0, 346},
         {1782900000, {2026, 7, 1, 10, 0, 0}, 0, 3, 181},
         {2147483648, {2038, 1, 19, 3, 14, 8}, 0, 2, 18},
         {-143467200, {1965, 6, 15, 12, 0, 0}, 0, 2, 165},
         {1774747800, {2026, 3, 29, 1, 30, 0}, 0, 0, 87},
         {1792888200, {2026, 10, 25, 0, 30, 0}, 0, 0, 297},
         {1792891800, {2026, 10, 25, 1, 30, 0}, 0, 0, 297},
         {1793511000, {2026, 11, 1, 5, 30, 0}, 0, 0, 304},
         {1793514600, {2026, 11, 1, 6, 30, 0}, 0, 0, 304},
         {253402257600, {9999, 12, 31, 12, 0, 0}, 0, 5, 364},
         {-8515281600, {1700, 2, 28, 12, 0, 0}, 0, 0, 58},
     }},
    {"Europe/Berlin",
     -60,
     {
         {1797167109, {2026, 12, 13, 14, 5, 9}, 0, 0, 346},
         {1782900000, {2026, 7, 1, 12, 0, 0}, 1, 3, 181},
         {2147483648, {2038, 1, 19, 4, 14, 8}, 0, 2, 18},
         {-143467200, {1965, 6, 15, 13, 0, 0}, 0, 2, 165},
         {1774747800, {2026, 3, 29, 3, 30, 0}, 1, 0, 87},
         {1792888200, {2026, 10, 25, 2, 30, 0}, 1, 0, 297, true},
         {1792891800, {2026, 10, 25, 2, 30, 0}, 0, 0, 297, true},
         {1793511000, {2026, 11, 1, 6, 30, 0}, 0, 0, 304},
         {1793514600, {2026, 11, 1, 7, 30, 0}, 0, 0, 304},
         {253402257600, {9999, 12, 31, 13, 0, 0}, 0, 5, 364},
         {-8515281600, {1700, 2, 28, 12, 53, 28}, 0, 0, 58},
     }},
    {"America/New_York",
     300,
     {
         {1797167109, {2026, 12, 13, 8, 5, 9}, 0, 0, 346},
         {1782900000, {2026, 7, 1, 6, 0, 0}, 1, 3, 181},
         {2147483648, {2038, 1, 18, 22, 14, 8}, 0, 1, 17},
         {-143467200, {1965, 6, 15, 8, 0, 0}, 1, 2, 165},
         {1774747800, {2026, 3, 28, 21, 30, 0}, 1, 6, 86},
         {1792888200, {2026, 10, 24, 20, 30, 0}, 1, 6, 296},
         {1792891800, {2026, 10, 24, 21, 30, 0}, 1, 6, 296},
         {1793511000, {2026, 11, 1, 1, 30, 0}, 1, 0, 304, true},
         {1793514600, {2026, 11, 1, 1, 30, 0}, 0, 0, 304, true},
         {253402257600, {9999, 12, 31, 7, 0, 0}, 0, 5, 364},
         {-8515281600, {1700, 2, 28, 7, 3, 58}, 0, 0, 58},
     }},
};

class DatetimeInZone : public ::testing::TestWithParam<zone_table> {
 protected:
  zone_scope zone_{GetParam().zone};
};

TEST_P(DatetimeInZone, InstantGivesLocalFields) {
  for (const local_case& c : GetParam().cases) {
    SCOPED_TRACE(c.instant);
    const datetime t(c.instant);
    EXPECT_EQ(t.time_value(), c.instant);
    expect_fields(t, c.local);
    EXPECT_EQ(t.daylight(), c.daylight);
    EXPECT_EQ(t.weekday(), c.weekday);
    EXPECT_EQ(t.day_of_year(), c.day_of_year);
    EXPECT_EQ(t.nanoseconds(), 0);
  }
}

TEST_P(DatetimeInZone, LocalFieldsGiveTheInstant) {
  for (const local_case& c : GetParam().cases) {
    SCOPED_TRACE(c.instant);
    datetime t;
    const local_fields& f = c.local;
    t.set(f.year, f.month, f.day, f.hour, f.minute, f.second, 42);
    expect_fields(t, f);
    EXPECT_EQ(t.nanoseconds(), 42);
    if (c.repeated)  // the local time alone cannot tell which of the two it was
      EXPECT_NEAR(double(t.time_value()), double(c.instant), 3600);
    else
      EXPECT_EQ(t.time_value(), c.instant);
  }
}

// File times convert through the instant, so even the repeated hour keeps its instant.
TEST_P(DatetimeInZone, FileTimesRoundTripToTheMillisecond) {
  for (const local_case& c : GetParam().cases) {
    SCOPED_TRACE(c.instant);
    const file_time ft = file_time_from_unix(c.instant, 123'456'700);
    datetime t;
    t.set_filetime(ft);
    EXPECT_EQ(t.time_value(), c.instant);
    expect_fields(t, c.local);
    EXPECT_EQ(t.daylight(), c.daylight);
    EXPECT_EQ(t.nanoseconds(), 123'000'000);
    EXPECT_EQ(t.filetime(), ft - 4567);
  }
}

TEST_P(DatetimeInZone, IsoTextRoundTripsWithTheStandardBias) {
  for (const local_case& c : GetParam().cases) {
    SCOPED_TRACE(c.instant);
    datetime t(c.instant);
    t.set_time(987'654'321);
    const std::string text = t.iso(0);
    ASSERT_EQ(text.size(), 35u) << text;
    EXPECT_EQ(t.zone(), GetParam().standard_bias);

    const datetime back(text.c_str());
    expect_fields(back, c.local);
    EXPECT_EQ(back.nanoseconds(), 987'654'321);
    EXPECT_EQ(back.zone(), GetParam().standard_bias);
    if (!c.repeated) {
      EXPECT_EQ(back.time_value(), c.instant);
    }
  }
}

TEST_P(DatetimeInZone, DosWordsRoundTripInLocalTime) {
  for (const local_case& c : GetParam().cases) {
    if (c.local.year < 1980 || c.local.year > 2107 || c.repeated) continue;
    SCOPED_TRACE(c.instant);
    const datetime t(c.instant - c.local.second % 2);  // DOS keeps even seconds
    datetime back;
    back.set_dos(t.dos_date(), t.dos_time());
    EXPECT_EQ(back.time_value(), t.time_value());
    EXPECT_EQ(back.dos_date(), t.dos_date());
    EXPECT_EQ(back.dos_time(), t.dos_time());
  }
}

TEST_P(DatetimeInZone, ZoneBiasIsTheStandardBiasWestOfUtc) {
  datetime t(int64_t{1782900000});  // a summer instant: daylight saving does not count
  EXPECT_EQ(t.zone(), 0);
  EXPECT_EQ(t.zone_bias(), GetParam().standard_bias);
  EXPECT_EQ(t.zone(), GetParam().standard_bias);
}

// Local times of many instants from 1901 to 2200, checked against Python's zoneinfo.
TEST_P(DatetimeInZone, LocalTimesAgreeWithPythonZoneinfo) {
  std::vector<int64_t> instants;
  uint64_t state = 0x9E3779B97F4A7C15u;
  for (int i = 0; i < 400; ++i) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    instants.push_back(-2177452800 + int64_t(state >> 33) % 9467020800);  // 1901 to 2200
  }
  char folder[] = "/tmp/qr_datetime_XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string input = std::string(folder) + "/instants.txt";
  {
    std::ofstream out(input);
    for (int64_t v : instants) out << v << "\n";
  }
  const std::string command =
      "/usr/bin/python3 -c '"
      "import sys, datetime, zoneinfo\n"
      "z = zoneinfo.ZoneInfo(sys.argv[1])\n"
      "epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)\n"
      "for line in open(sys.argv[2]):\n"
      "    t = (epoch + datetime.timedelta(seconds=int(line))).astimezone(z)\n"
      "    print(t.year, t.month, t.day, t.hour, t.minute, t.second, 1 if t.dst() else 0)\n"
      "' " +
      std::string(GetParam().zone) + " " + input;
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[4096];
  for (size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  ASSERT_EQ(pclose(pipe), 0);
  unlink(input.c_str());
  rmdir(folder);

  std::istringstream lines(output);
  for (int64_t v : instants) {
    local_fields f{};
    int daylight = 0;
    ASSERT_TRUE(lines >> f.year >> f.month >> f.day >> f.hour >> f.minute >> f.second >> daylight);
    SCOPED_TRACE(v);
    const datetime t(v);
    expect_fields(t, f);
    EXPECT_EQ(t.daylight(), daylight);
    datetime back;
    back.set_filetime(t.filetime());
    EXPECT_EQ(back.time_value(), v);
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, DatetimeInZone, ::testing::ValuesIn(zone_tables),
                         [](const auto& param_info) {
                           std::string name = param_info.param.zone;
                           for (char& ch : name)
                             if (ch == '/') ch = '_';
                           return name;
                         });

TEST(Datetime, IsoLevels) {
  const struct {
    const char* zone;
    local_fields local;
    int nanoseconds;
    int level;
    const char* text;
  } cases[] = {
      {"UTC", {2026, 12, 13, 0, 0, 0}, 0, 1, "2026-12-13"},
      {"America/New_York", {2026, 12, 13, 0, 0, 0}, 0, 1, "2026-12-13T00:00:00+05:00"},
      {"UTC", {2026, 12, 13, 10, 20, 30}, 0, 0, "2026-12-13T10:20:30.000000000+00:00"},
      {"UTC", {2026, 12, 13, 10, 20, 30}, 500'000'000, 2, "2026-12-13T10:20:30.5"},
      {"America/New_York", {2026, 12, 13, 10, 20, 30}, 500'000'000, 2, "2026-12-13T10:20:30.5"},
      {"UTC", {2026, 12, 13, 10, 20, 30}, 0, 1, "2026-12-13T10:20:30"},
      {"UTC", {2026, 12, 13, 0, 0, 0}, 0, 2, "2026-12-13"},
      {"America/New_York", {2026, 12, 13, 0, 0, 0}, 0, 2, "2026-12-13T00:00:00"},
      {"America/New_York", {2026, 12, 13, 10, 20, 30}, 0, 3, "2026-12-13"},
      {"Europe/Berlin", {2026, 7, 1, 12, 0, 0}, 120, 1, "2026-07-01T12:00:00.00000012-01:00"},
      {"Asia/Kolkata", {2026, 7, 1, 12, 0, 0}, 1, 0, "2026-07-01T12:00:00.000000001-05:30"},
  };
  for (const auto& c : cases) {
    zone_scope zone(c.zone);
    datetime t;
    t.set(c.local.year, c.local.month, c.local.day, c.local.hour, c.local.minute, c.local.second,
          c.nanoseconds);
    EXPECT_STREQ(t.iso(c.level), c.text) << c.zone;
  }
}

TEST(Datetime, ParsesIsoText) {
  zone_scope zone("UTC");
  const struct {
    const char* text;
    local_fields local;
    int nanoseconds;
    int zone;
  } cases[] = {
      {"2026-12-13T10:20:30.25-05:30", {2026, 12, 13, 10, 20, 30}, 250'000'000, -330},
      {"2026-12-13T10:20:30.123456789+05:00", {2026, 12, 13, 10, 20, 30}, 123'456'789, 300},
      {"20261213T102030", {2026, 12, 13, 10, 20, 30}, 0, 0},
      {"2026-12-13T10:20:30.5", {2026, 12, 13, 10, 20, 30}, 500'000'000, 0},
      {"2026-12-13", {2026, 12, 13, 0, 0, 0}, 0, 0},
      {"2026-12-13T10:20:30Z", {2026, 12, 13, 10, 20, 30}, 0, 0},
      {"2026-12-13T10:20:30-00:45", {2026, 12, 13, 10, 20, 30}, 0, -45},
      // Only the first 35 characters count: the zone's minutes lie beyond them here.
      {"2026-12-13  10:20:30.123456789 +05:30", {2026, 12, 13, 10, 20, 30}, 123'456'789, 300},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const datetime t(c.text);
    expect_fields(t, c.local);
    EXPECT_EQ(t.nanoseconds(), c.nanoseconds);
    EXPECT_EQ(t.zone(), c.zone);
  }
}

TEST(Datetime, MalformedIsoTextLeavesNoDate) {
  zone_scope zone("UTC");
  for (const char* text : {"", "hello", "0000-00-00T00:00:00", "--:--"}) {
    const datetime t(text);
    EXPECT_FALSE(t.is_set()) << text;
    EXPECT_EQ(t.time_value(), 0) << text;
  }
  EXPECT_FALSE(datetime(static_cast<const char*>(nullptr)).is_set());
}

TEST(Datetime, DosWords) {
  zone_scope zone("Europe/Berlin");
  datetime t;
  t.set_dos(0, 0);
  expect_fields(t, {1980, 1, 1, 0, 0, 0});
  t.set(2005, 3, 15, 13, 5, 9);
  EXPECT_EQ(t.dos_date(), 12911);
  EXPECT_EQ(t.dos_time(), 13 * 2048 + 5 * 32 + 4);
  t.set_dos(uint16_t(46 << 9 | 7 << 5 | 1), uint16_t(12 << 11 | 0 << 5 | 15));
  expect_fields(t, {2026, 7, 1, 12, 0, 30});
  EXPECT_EQ(t.time_value(), 1782900030);  // 10:00:30 UTC: summer time in Berlin

  const struct {
    local_fields local;
    uint16_t date;
  } limits[] = {
      {{1979, 6, 15, 12, 0, 0}, uint16_t(6 << 5 | 15)},
      {{2107, 12, 31, 12, 0, 0}, uint16_t(127 << 9 | 12 << 5 | 31)},
      {{2200, 6, 15, 12, 0, 0}, uint16_t(127 << 9 | 6 << 5 | 15)},
  };
  for (const auto& c : limits) {
    t.set(c.local.year, c.local.month, c.local.day, c.local.hour, c.local.minute, c.local.second);
    EXPECT_EQ(t.dos_date(), c.date) << c.local.year;
  }
  EXPECT_EQ(datetime().dos_date(), 0);
}

TEST(Datetime, FileTimeLimits) {
  zone_scope zone("UTC");
  datetime t;
  t.set(1601, 6, 1, 12, 0, 0);
  EXPECT_TRUE(t.is_set());
  EXPECT_EQ(t.filetime(), 0u);
  t.set(1602, 6, 1, 12, 0, 0);
  EXPECT_EQ(t.filetime(), 0u);
  t.set(1603, 1, 1, 0, 0, 0);
  EXPECT_EQ(t.filetime(), file_time_from_unix(-11581401600, 0));

  // Up to the last second of 1601, and beyond the year 9999.
  for (file_time ft :
       {file_time{0}, file_time{1}, file_time_from_unix(-11612937601, 0), ~file_time{0}}) {
    t.set_time(int64_t{1782900000}, 0);
    t.set_filetime(ft);
    EXPECT_FALSE(t.is_set()) << ft;
    EXPECT_EQ(t.time_value(), 0) << ft;
  }
  t.set_filetime(file_time_from_unix(-11612937600, 0));
  expect_fields(t, {1602, 1, 1, 0, 0, 0});
  t.set_filetime(file_time_from_unix(0, 0));  // the epoch itself is a time like any other
  expect_fields(t, {1970, 1, 1, 0, 0, 0});
  EXPECT_EQ(t.filetime(), file_time_from_unix(0, 0));
}

TEST(FileTime, ConvertsToAndFromUnixInstants) {
  EXPECT_EQ(file_time_from_unix(0, 0), 116444736000000000u);
  EXPECT_EQ(file_time_from_unix(0, 199), 116444736000000001u);
  EXPECT_EQ(file_time_from_unix(-11644473600, 0), 0u);
  EXPECT_EQ(file_time_from_unix(-11644473601, 0), 0u);
  EXPECT_EQ(file_time_from_unix(0, -1), 0u);
  EXPECT_EQ(file_time_from_unix(0, 1'000'000'000), 0u);
  EXPECT_EQ(file_time_from_unix(INT64_MAX, 0), 0u);
  EXPECT_EQ(file_time_from_unix(1782900000, 999'999'999), 134273736000000000u + 9'999'999u);

  const unix_instant i = unix_from_file_time(116444736000000001u);
  EXPECT_EQ(i.seconds, 0);
  EXPECT_EQ(i.nanoseconds, 100);
  const unix_instant before = unix_from_file_time(1);
  EXPECT_EQ(before.seconds, -11644473600);
  const unix_instant last = unix_from_file_time(~file_time{0});
  EXPECT_EQ(file_time_from_unix(last.seconds, last.nanoseconds), ~file_time{0});
}

TEST(Datetime, InstantsOutsideTheYearsOneToNineThousandNineHundredNinetyNineAreCleared) {
  zone_scope zone("UTC");
  for (int64_t v : {int64_t{253402300800}, INT64_MAX, INT64_MIN, int64_t{-62135596801}}) {
    const datetime t(v);
    EXPECT_FALSE(t.is_set()) << v;
    EXPECT_EQ(t.time_value(), 0) << v;
  }
  datetime t;
  t.set(10000, 1, 1, 0, 0, 0);
  EXPECT_FALSE(t.is_set());
  t.set(9999, 12, 31, 23, 59, 60);  // rolls over into the year 10000
  EXPECT_FALSE(t.is_set());
  t.set(2026, 1, 1, 2147483647, 0, 0);
  EXPECT_FALSE(t.is_set());
  t.set(2026, 13, 1, 0, 0, 0);  // month 13 rolls over like mktime
  expect_fields(t, {2027, 1, 1, 0, 0, 0});
}

TEST(Datetime, TimeValueZeroMeansNoTimeAndNegativeValuesAreTimes) {
  zone_scope zone("UTC");
  EXPECT_FALSE(datetime(0).is_set());
  const datetime before(int64_t{-1});
  expect_fields(before, {1969, 12, 31, 23, 59, 59});
  datetime t(int64_t{1797167109});
  t.clear();
  EXPECT_FALSE(t.is_set());
  EXPECT_EQ(t.time_value(), 1797167109);
  t.set_time(5);
  expect_fields(t, {2026, 12, 13, 13, 5, 9});
  EXPECT_EQ(t.nanoseconds(), 5);
  EXPECT_EQ(t.normalize(), 1797167109);
  EXPECT_EQ(t.nanoseconds(), 0);
  t.set_time(-7);
  EXPECT_EQ(t.nanoseconds(), 0);
}

TEST(Datetime, NowIsSet) {
  datetime t;
  t.now();
  EXPECT_TRUE(t.is_set());
  EXPECT_GE(t.year(), 2024);
  EXPECT_EQ(t.nanoseconds(), 0);
}

TEST(Datetime, FormatsLongTextAndStrftimePatterns) {
  zone_scope zone("UTC");
  const struct {
    local_fields local;
    const char* format;
    const char* text;
  } cases[] = {
      {{2026, 12, 13, 14, 5, 9}, nullptr, "Sunday December 13,2026 02:05:09 PM"},
      {{2026, 12, 13, 12, 30, 0}, nullptr, "Sunday December 13,2026 12:30:00 PM"},
      {{2026, 12, 13, 0, 15, 0}, nullptr, "Sunday December 13,2026 12:15:00 AM"},
      {{2026, 9, 30, 10, 0, 0}, nullptr, "Wednesday September 30,2026 10:00:00 AM"},
      {{2026, 12, 13, 14, 5, 9}, "%Y-%m-%d %H:%M", "2026-12-13 14:05"},
      {{2026, 12, 13, 14, 5, 9}, "", ""},
  };
  for (const auto& c : cases) {
    datetime t;
    t.set(c.local.year, c.local.month, c.local.day, c.local.hour, c.local.minute, c.local.second);
    EXPECT_STREQ(t.format(c.format), c.text);
  }
}

TEST(Datetime, LongFormatResultsAreCutAtACharacterBoundary) {
  zone_scope zone("UTC");
  datetime t(int64_t{1797167109});
  std::string format = "%Y  ";
  for (int i = 0; i < 30; ++i) format += "\xC3\xA9";  // é
  const std::string text = t.format(format.c_str());
  EXPECT_EQ(text.size(), 46u);  // 6 + 20 whole characters of 2 bytes in 47 places
  EXPECT_EQ(text.substr(0, 6), "2026  ");
  EXPECT_EQ(text.substr(44), "\xC3\xA9");
}

// local_instant against mktime itself: the same instant and the same normalized fields for
// every local time, in zones with daylight saving, a half-hour shift, an offset of 5:45 and a
// 24-hour fold (Sitka's move from Russian to American time in 1867).
class LocalInstant : public ::testing::TestWithParam<const char*> {
 protected:
  zone_scope zone_{GetParam()};
};

void expect_as_mktime(const std::tm& request) {
  std::tm ours = request, theirs = request;
  const std::optional<int64_t> got = local_instant(ours);
  theirs.tm_isdst = -1;
  theirs.tm_wday = -1;
  const time_t expected = mktime(&theirs);
  ASSERT_NE(theirs.tm_wday, -1);
  ASSERT_TRUE(got.has_value());
  const auto fields = [](const std::tm& t) {
    return std::vector<long>{t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min,  t.tm_sec,
                             t.tm_isdst, t.tm_wday, t.tm_yday, t.tm_gmtoff};
  };
  EXPECT_EQ(*got, int64_t(expected))
      << request.tm_year + 1900 << "-" << request.tm_mon + 1 << "-" << request.tm_mday << " "
      << request.tm_hour << ":" << request.tm_min << ":" << request.tm_sec;
  EXPECT_EQ(fields(ours), fields(theirs));
}

std::tm local_fields_at(int64_t instant) {
  const time_t t = time_t(instant);
  std::tm fields{};
  localtime_r(&t, &fields);
  return fields;
}

// The instants from 1850 to 2050 at which the zone's offset changes.
std::vector<int64_t> transitions() {
  std::vector<int64_t> found;
  const int64_t step = 6 * 3600;
  for (int64_t t = -3786825600; t < 2524608000; t += step) {
    if (local_fields_at(t).tm_gmtoff == local_fields_at(t + step).tm_gmtoff) continue;
    int64_t before = t, after = t + step;
    while (after - before > 1) {
      const int64_t middle = before + (after - before) / 2;
      (local_fields_at(middle).tm_gmtoff == local_fields_at(t).tm_gmtoff ? before : after) = middle;
    }
    found.push_back(after);
  }
  return found;
}

TEST_P(LocalInstant, AgreesWithMktimeAroundEveryTransition) {
  for (const int64_t change : transitions()) {
    SCOPED_TRACE(change);
    const long from = local_fields_at(change - 1).tm_gmtoff, to = local_fields_at(change).tm_gmtoff;
    // Every local time from three hours before the earlier clock reading of the change to
    // three hours after the later one, in quarter hours, and the seconds at its edges.
    const int64_t first = change + std::min(from, to) - 3 * 3600;
    const int64_t last = change + std::max(from, to) + 3 * 3600;
    std::vector<int64_t> locals;
    for (int64_t l = first; l <= last; l += 900) locals.push_back(l);
    for (const long offset : {from, to})
      for (int64_t d = -1; d <= 1; ++d) locals.push_back(change + offset + d);
    for (const int64_t l : locals) {
      const time_t as_utc = time_t(l);
      std::tm request{};
      gmtime_r(&as_utc, &request);
      expect_as_mktime(request);
    }
  }
}

TEST_P(LocalInstant, AgreesWithMktimeAtRandomAndOutOfRangeFields) {
  std::mt19937_64 random(20261214);
  std::uniform_int_distribution<int> year(1, 9999), month(0, 11), day(1, 28), hour(0, 23),
      minute(0, 59), second(0, 59), odd(-40, 100);
  for (int i = 0; i < 20000; ++i) {
    std::tm request{};
    request.tm_year = year(random) - 1900;
    request.tm_mon = month(random);
    request.tm_mday = day(random);
    request.tm_hour = hour(random);
    request.tm_min = minute(random);
    request.tm_sec = second(random);
    if (i % 4 == 0) {  // fields that roll over, as a malformed text or DOS word gives them
      request.tm_year = std::uniform_int_distribution<int>(1900, 2100)(random) - 1900;
      request.tm_mon = odd(random) / 3;
      request.tm_mday = odd(random);
      request.tm_hour = odd(random);
      request.tm_min = odd(random);
      request.tm_sec = odd(random);
    }
    expect_as_mktime(request);
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalInstant,
                         ::testing::Values("UTC", "Europe/Berlin", "America/New_York",
                                           "Australia/Lord_Howe", "Asia/Kathmandu",
                                           "America/Sitka"),
                         [](const auto& zone_param) {
                           std::string name = zone_param.param;
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return name;
                         });

// A changed TZ variable counts from the next conversion on, even before anyone calls tzset(),
// as it does for mktime.
TEST(LocalInstant, FollowsTheTzVariable) {
  zone_scope zone("UTC");
  datetime t;
  t.set(2026, 7, 1, 12, 0, 0);
  EXPECT_EQ(t.time_value(), 1782907200);
  setenv("TZ", "America/New_York", 1);
  t.set(2026, 7, 1, 12, 0, 0);
  EXPECT_EQ(t.time_value(), 1782907200 + 4 * 3600);
  setenv("TZ", "Asia/Kathmandu", 1);
  t.set(2026, 7, 1, 12, 0, 0);
  EXPECT_EQ(t.time_value(), 1782907200 - (5 * 3600 + 45 * 60));
}

}  // namespace
}  // namespace qr
