#pragma once
// The instant of a local broken-down time, as mktime with tm_isdst = -1 gives it, without
// mktime's cost on every call.
//
// glibc's mktime runs tzset() each time, and with TZ unset that means a stat of the zone file
// per call; a restore converts three stamps for every file. Most local times name exactly one
// instant, and the offset of the last one converted is almost always right for the next: a
// guess from it, confirmed with localtime_r (which does not re-read the zone), gives the same
// answer. Wherever the answer is not plainly unique (a daylight-saving gap or fold, any offset
// change within a day either side) or the guess fails, mktime decides as before.
//
// A change of the TZ variable is honoured as mktime would: the first conversion after it goes
// through mktime, which reads the new zone. With TZ unset, a zone file replaced while the
// process runs is not looked at again, as localtime_r does not either.

#include <cstdint>
#include <ctime>
#include <optional>

namespace qr {

// The instant of `fields` read as local time (tm_isdst and tm_wday ignored, out-of-range
// fields rolling over as in mktime); `fields` then hold its normalized local time, as
// localtime_r gives it. Nothing when mktime fails (an instant out of range).
std::optional<int64_t> local_instant(std::tm& fields);

}  // namespace qr
