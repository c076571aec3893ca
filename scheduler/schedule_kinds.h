#pragma once
// The two numberings of schedule kinds and the schedule states.
//
// The control interface's schedule record numbers kinds 0 one-time to 4 monthly
// (request_kind); the tables' REC_TYPE column numbers them 1 daily to 5 weekly, with 0 for a
// one-time row written without its one-time flag (table_kind). They meet only in
// table_kind_of. The settings record of one schedule carries REC_TYPE minus 1.

#include <cstdint>
#include <optional>

namespace qr::planner {

enum class request_kind : int { one_time = 0, hourly = 1, daily = 2, weekly = 3, monthly = 4 };

enum class table_kind : int {
  unflagged_one_time = 0,
  daily = 1,
  hourly = 2,
  monthly = 3,
  one_time = 4,
  weekly = 5
};

// The table's code for a request's kind; nothing for a number outside 0 to 4.
std::optional<table_kind> table_kind_of(int request);
// The table kind of a stored REC_TYPE; nothing for a value no row should hold.
std::optional<table_kind> stored_kind(int64_t rec_type);

// STATUS (and LST_STATUS) of a schedule row.
enum class schedule_status : int {
  none = 0,  // a one-time schedule with no run ahead, and the special rows
  aborted = 1,
  complete = 2,
  completed_with_errors = 3,
  paused = 4,
  missed = 5,
  queued = 6,
  released = 7,  // a request only; never stored
  running = 8,
  waiting = 9,
  queued_by_client = 10,  // taken by the job runner like queued
};

inline constexpr int status_value(schedule_status s) { return static_cast<int>(s); }
inline constexpr int kind_value(table_kind k) { return static_cast<int>(k); }

}  // namespace qr::planner
