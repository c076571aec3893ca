#pragma once
// ScheduleSettings: one schedule's settings as the service copies them into the control
// interface's settings record for the desktop program's schedule editor. 420 bytes,
// little-endian; texts NUL-terminated.

#include <cstddef>
#include <cstdint>

namespace qr::planner {

struct ScheduleSettings {
  char recId[9];  // in: the schedule's job key
  char pad[3];
  int32_t recType;  // REC_TYPE - 1: 0 daily, 1 hourly, 2 monthly, 3 one-time, 4 weekly
  char name[100];
  int32_t nextRun;       // seconds since 1970; -1 when there is none
  int32_t interval;      // days, hours, months or weeks; 0 for one-time
  int32_t dayOfWeek[7];  // Sunday first; weekly only
  int32_t dayOfMonth;    // monthly only
  char scriptPath[260];
  int32_t overwrite;  // 0 or 1
};

static_assert(sizeof(ScheduleSettings) == 420);
static_assert(offsetof(ScheduleSettings, recType) == 12);
static_assert(offsetof(ScheduleSettings, name) == 16);
static_assert(offsetof(ScheduleSettings, nextRun) == 116);
static_assert(offsetof(ScheduleSettings, interval) == 120);
static_assert(offsetof(ScheduleSettings, dayOfWeek) == 124);
static_assert(offsetof(ScheduleSettings, dayOfMonth) == 152);
static_assert(offsetof(ScheduleSettings, scriptPath) == 156);
static_assert(offsetof(ScheduleSettings, overwrite) == 416);

}  // namespace qr::planner
