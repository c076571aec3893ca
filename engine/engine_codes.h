#pragma once
// Results and values of the engine library's exported functions and its job state, named once.

namespace qr::engine {

// Results of the exported functions.
inline constexpr int engine_ok = 0;
inline constexpr int engine_not_initialised = -1;  // also: a set file that cannot be opened
inline constexpr int engine_failed = -1;
inline constexpr int engine_job_running = 3;
inline constexpr int engine_no_module = 1;     // QrClose: no module handle is kept
inline constexpr int engine_other_module = 2;  // QrClose: not the handle QrOpen gave
inline constexpr int engine_answer = 42;       // fnQrkernel

// QrJobStop modes.
inline constexpr int stop_now = 0;
inline constexpr int stop_after_file = 1;
inline constexpr int stop_pause = 2;
inline constexpr int stop_resume = 3;

// Outcomes in jobstat.jobComplete.
inline constexpr int outcome_completed = 1;
inline constexpr int outcome_with_errors = 2;
inline constexpr int outcome_restart_needed = 3;
inline constexpr int outcome_aborted = 4;

// iSysState: what the system-state plug-in did in this job.
inline constexpr int system_state_none = 0;
inline constexpr int system_state_backed_up = 1;
inline constexpr int system_state_restored = 2;

// Commands of a device-list request (name[31] of the caller's record).
inline constexpr char device_command_rebuild[] = "QuorDev Refresh";
inline constexpr char device_command_refresh[] = "Device Refresh";
inline constexpr int device_command_entry = 31;

// Names of the completion events the service host creates and the end of every job sets.
inline constexpr char job_complete_event_name[] = "Global\\QrJobComplete";
inline constexpr char schedule_complete_event_name[] = "Global\\QrSchJobComplete";
// The disc library's event of a running write; a stop request sets it to end the wait.
inline constexpr char disc_write_event_name[] = "QrWriteComplete";

}  // namespace qr::engine
