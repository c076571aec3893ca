#pragma once
// The job state: flags, the running job's request and status, the device and plug-in lists
// and the mail settings. Within a process that loads the engine it is the one place the job's
// threads and the host's threads meet, and it is the process's own memory: the running job's
// request, status texts and mail settings are a user's, and reach others only through the
// service's methods, which check the caller.
//
// What others may see of it is published in a named shared mapping of the same layout (zero
// when first made), which the service's group may read (open_read_only), never write:
// publish_job_state copies the flags, the counters and the device and plug-in lists into it,
// and leaves the job's request, status and mail settings zero there, whoever's the job.
// Nothing in the mapping is trusted to say who a job runs as: that stays in the process
// (current_job).
//
// No lock guards it (but the stop flags' lock below, within the service). Flags and counters are whole 32-bit words read and written through
// atomic_flag_of (so a flag set on one thread is seen by the job's loops on another); the
// records are copied whole, and a copy of jobstat taken while a job runs may mix two moments.
// The record is plain data (no constructors), so it may be laid over the mapping as it is.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "control/control_records.h"

namespace qr::engine {

struct job_state {
  int32_t gInitialized;   // the host has initialised the engine and made its events
  uint32_t hJobThread;    // id of the running job thread; 0 when its body has ended
  uint32_t jobThreadID;   // system id of the job thread
  int32_t StopImmed;      // stop the job now
  int32_t StopAfterFile;  // stop after the current file
  int32_t JobInProgress;  // a job runs: from QrJobStart to the job's end
  // A job has been admitted and its thread has not yet removed its script copy and ended its
  // log; the next job is admitted only once this is clear.
  int32_t JobAdmitted;
  int32_t PauseRequested;  // the job thread waits between items until it is cleared
  int32_t iSysState;       // system_state_* of the running job
  _QR_JOBSTATUS jobstat;
  _QR_JOBINFO CurJobInfo;
  _QR_EMAIL_INFO email;  // the current job's mail settings; never holds a password
  _QR_DEVICES devlist;
  _QR_PLUGINS plugins;
  // Jobs ended since the mapping was made: a waiter that compares it before and after its
  // wait knows whether it missed an end.
  uint32_t JobsEnded;
};

// The mapping's name; QR_OBJECT_NAMESPACE keeps parallel test runs apart.
inline constexpr char job_state_mapping_name[] = "QrKernelJobState";

// The process's state (zero at first); its first use makes the published mapping. When no
// mapping can be made nothing is published.
job_state& shared_job_state();

// Copies what others may see into the published mapping: at the engine's start and as each
// job starts (with the device list it found) and ends (a reader such as the desktop's job-end
// watcher compares the count of ended jobs).
void publish_job_state();

inline std::atomic_ref<int32_t> atomic_flag_of(int32_t& word) { return std::atomic_ref<int32_t>(word); }
inline std::atomic_ref<uint32_t> atomic_flag_of(uint32_t& word) {
  return std::atomic_ref<uint32_t>(word);
}

// Whether the host has initialised the engine (gInitialized).
bool engine_initialised();

// Whether a stop was asked for (either mode).
bool stop_requested();

// A stop is meant for the job that runs: one asked for while no job runs is dropped, and the
// flags are cleared as a job starts and as it ends. This lock keeps a stop from landing
// between a job's end (or start) and the clearing of its flags, where it would stop the next
// job instead. Held only for a look and a store.
std::mutex& stop_flags_mutex();

}  // namespace qr::engine
