#include "foundation/file_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "foundation/file_time.h"
#include "foundation/tests/zone_scope.h"

namespace qr {
namespace {

using qr::testing::zone_scope;

constexpr int64_t day = 86400;
constexpr int64_t year_1603 = -11581488000;  // 1603-01-01 UTC
constexpr int64_t year_1604 = -11549865600;
constexpr int64_t year_9998 = 253339228800;
constexpr int64_t year_10000 = 253402300800;

// What a stamp gives back of the time, the slow way every caller took before.
file_time round_trip(file_time value) {
  datetime stamp;
  set_stamp(stamp, value);
  return stamp_file_time(stamp);
}

// Times at the edges of what a stamp keeps whole, in zones far east, far west and odd: the
// shortcut gives what the stamp gives, to the tick.
TEST(ThroughStamp, GivesWhatAStampGivesBack) {
  const int64_t seconds[] = {
      0,           1,           -1,          1'700'000'000,         year_1603 - day,
      year_1603,   year_1603 + day,           year_1604 - 2 * day,   year_1604 - day,
      year_1604,   year_1604 + 1,             year_9998 - 1,         year_9998,
      year_9998 + 2 * day,      year_10000 - 2 * day,               year_10000 - 1,
      year_10000,  year_10000 + day};
  const int32_t ticks[] = {0, 100, 1'234'500, 999'999'900};
  for (const char* zone : {"UTC", "Pacific/Kiritimati", "Etc/GMT+12", "America/Sitka"}) {
    zone_scope scope(zone);
    for (const int64_t s : seconds) {
      for (const int32_t ns : ticks) {
        const file_time value = file_time_from_unix(s, ns);
        EXPECT_EQ(through_stamp(value), round_trip(value)) << zone << " " << s << " " << ns;
      }
    }
    for (const file_time value : {file_time(0), file_time(1), std::numeric_limits<file_time>::max()})
      EXPECT_EQ(through_stamp(value), round_trip(value)) << zone << " " << value;
  }
}

}  // namespace
}  // namespace qr
