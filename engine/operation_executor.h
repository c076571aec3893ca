#pragma once
// One operation of the running job on the job thread: a backup ('B'), verify ('V'), restore
// ('R') or import ('I'). It picks and rewrites the device open text, opens the set, lets the
// bundles store or read the items, runs the estimate and free-space threads beside a backup,
// closes the set, and records the job in the catalogue and in the job history file. It
// reports through the job status, the job log and the job object (current_job.h).

#include "engine/current_job.h"

namespace qr::engine {

inline constexpr char operation_backup = 'B';
inline constexpr char operation_verify = 'V';
inline constexpr char operation_restore = 'R';
inline constexpr char operation_import = 'I';

void run_operation(current_job& job, char letter);

// Copies the counters the items move into the job status, where clients read them.
void publish_item_counters();

// The scheduled set name of this job is forgotten (a job starts).
void forget_scheduled_set_name();

}  // namespace qr::engine
