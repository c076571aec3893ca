#pragma once
// Results of QrPlanner. Success is 0 or 1 as each function says; 0 also ends a listing; the
// negative values are failures. The table codes are the ones the catalogue uses for the same
// steps (catalog/catalog_codes.h), so the service and the desktop program read both alike.

#include "catalog/catalog_codes.h"

namespace qr::planner::code {

inline constexpr int success = 0;    // opening and the job-table lookup
inline constexpr int done = 1;       // every other operation
inline constexpr int end = 0;        // a listing has no (further) row
inline constexpr int not_found = 0;  // the settings of a schedule that does not exist
inline constexpr int failed = -1;    // no such row, or the table engine could not set up a lookup

inline constexpr int engine_start_failed = catalog::code::library_start_failed;  // -1464
inline constexpr int open_failed = catalog::code::open_failed;                   // -260
inline constexpr int close_failed = catalog::code::close_failed;                 // -263
inline constexpr int create_failed = catalog::code::create_failed;               // -270
inline constexpr int lock_failed = catalog::code::lock_failed;                   // -280
inline constexpr int append_start_failed = catalog::code::append_start_failed;   // -281
inline constexpr int append_failed = catalog::code::append_failed;               // -282
inline constexpr int unlock_failed = catalog::code::unlock_failed;               // -283
inline constexpr int query_not_made = catalog::code::query_not_made;             // -740
inline constexpr int query_refused = catalog::code::query_refused;               // -741
inline constexpr int sort_refused = -742;
inline constexpr int query_not_freed = catalog::code::query_not_freed;  // -743
// A schedule table lacks one of its columns (a file of another structure).
inline constexpr int column_missing = catalog::code::column_rec_id;  // -1440

// A schedule's request refused before anything is written: its values could never give a
// next run (or would make one loop without end).
inline constexpr int bad_job_key = catalog::code::bad_job_key;  // -1600: not 8 hex digits
inline constexpr int bad_interval = -1610;       // weeks, days, hours or months below 1
inline constexpr int bad_day_of_month = -1611;   // outside 1 to 31
inline constexpr int no_weekday = -1612;         // a weekly schedule without a day
inline constexpr int no_start_time = -1613;      // a start time that is no local time
inline constexpr int bad_schedule_type = -1614;  // a kind the request numbering does not know
inline constexpr int bad_status = -1615;         // a status change a client may not make
inline constexpr int schedule_running = -1616;   // the schedule's job runs: no change now

}  // namespace qr::planner::code
