#pragma once
// The schedule record's add and change requests as calls of QrPlanner: the one place where
// the interface's schedule kinds (0 one-time, 1 hourly, 2 daily, 3 weekly, 4 monthly) meet
// the planner's functions. Fields are read with their bounds.

#include <optional>

#include "control/control_records.h"

namespace qr::host {

// Adds the schedule the record describes (its RecID written back when the planner chose a new
// one); QrPlanner's result, or nothing for a kind outside 0 to 4.
std::optional<int> add_schedule(_QR_SCH_REC& rec);
// Changes the schedule rec.RecID as the record describes; the same results.
std::optional<int> modify_schedule(const _QR_SCH_REC& rec);

}  // namespace qr::host
