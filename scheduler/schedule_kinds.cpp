/*
 * Translates a request's kind number, and a number stored in a row, into a table kind, and gives
 * nothing for a number outside the known range.
 */
#include "scheduler/schedule_kinds.h"

namespace qr::planner {

std::optional<table_kind> table_kind_of(int request) {
  // No kind has the same number in both enums, so the value cannot simply be cast: daily is 2 in a
  // request but 1 in the table.
  switch (static_cast<request_kind>(request)) {
    case request_kind::one_time:
      return table_kind::one_time;
    case request_kind::hourly:
      return table_kind::hourly;
    case request_kind::daily:
      return table_kind::daily;
    case request_kind::weekly:
      return table_kind::weekly;
    case request_kind::monthly:
      return table_kind::monthly;
  }
  return std::nullopt;
}

std::optional<table_kind> stored_kind(int64_t rec_type) {
  if (rec_type < kind_value(table_kind::unflagged_one_time) ||
      rec_type > kind_value(table_kind::weekly))
    return std::nullopt;
  return static_cast<table_kind>(rec_type);
}

}  // namespace qr::planner
