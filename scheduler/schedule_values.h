#pragma once
// A schedule as a client asks for it (adds and changes): its kind, name, start and timing,
// script and overwrite flag, checked before anything is written and turned into its first
// run and the columns of its row.

#include <string>
#include <string_view>

#include "catalog/catalog_table.h"
#include "scheduler/next_run.h"
#include "scheduler/schedule_kinds.h"

namespace qr::planner {

struct schedule_values {
  table_kind kind = table_kind::one_time;
  std::string name;
  int64_t start = 0;
  int hours = 0, days = 0, weeks = 0, months = 0, day_of_month = 0;
  day_flags weekdays{};
  std::string script;
  int overwrite = 0;
};

// The values common to every kind; null texts are empty.
schedule_values make_values(table_kind kind, const char* name, int64_t start, const char* script,
                            int overwrite);

// code::success, or the refusal of values that could give no next run (planner_codes.h).
int check_values(const schedule_values& v);
// The first run of a new schedule.
schedule_stamp first_run(const schedule_values& v);
// The next run after a change made now: the start when it has not passed, else by the
// kind's rule from the start.
schedule_stamp changed_run(const schedule_values& v);
// Writes the kind, name, timing (the other kinds' columns 0), script and overwrite flag into
// the table's current or new row. code::success or code::failed.
int write_values(catalog::catalog_table& row, const schedule_values& v);

}  // namespace qr::planner
