#pragma once
// The engine's per-process record of the running job: what QrJobStart took from the request,
// the job parameters the script reader fills and the mail settings it gives. One job runs at
// a time; QrJobStart writes the texts before the job thread starts, and the job thread and the
// threads it starts read them.

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/item/item_job.h"
#include "engine/script/job_params.h"
#include "engine/script/job_script.h"
#include "foundation/unistr.h"

namespace qr::engine {

struct current_job {
  unistr activity;               // the request's activity
  unistr script_path;            // the request's xmlfile
  std::string job_key;           // eight lower-case hexadecimal digits
  // Whose job it is: the identity handle QrJobStart was given (platform/security's identity
  // table), 0 for the process's own. Kept here, in the process, and never read back from the
  // shared job state, which others may map; 0 again once the job has given the handle back.
  std::atomic<uint32_t> identity_handle{0};
  int64_t start_time = 0;        // seconds since 1970
  std::string start_time_text;   // "%lx" of the start time: the job log's base name
  int log_file = -1;             // the job log QrJobStart made, until the job's log takes it
  job_params params;             // reset and filled for every job
  mail_settings mail;            // the script's mail settings, password included

  // The job object of the running job: what the dispatcher and the operations share.
  unistr log_path;               // the job log (Windows path)
  std::string computer_name;
  unistr data_folder;            // the catalogue's folder: rundir + "\Data"
  job_script_result script;      // device server and set record id
  unistr open_text;              // the device open text an operation opens
  unistr machine_text;           // "remote://server:port" after discovery, else empty
  bool failed = false;           // an operation failed (its set could not be opened, ...)
  std::string stop_reason;       // why the job stopped itself ("Insufficient disk space")
  int32_t halted = 0;            // the device refused the set's data (item_job::halt)
  // The set file a backup opened (its device URL), empty until one did: a stop may remove what
  // it wrote.
  unistr opened_set;
  int sets_imported = 0;         // sets an import opened and read
  // The key the header of the set an import read named, as its stream read it; nullopt when
  // it read no header.
  std::optional<std::string> imported_set_key;
  item_job items;                // what the items of the operation report back
  // The keys of the catalogue rows the job wrote: whose they are is recorded once the job
  // has ended (job_owners.h).
  std::vector<std::string> recorded_keys;
};

// The job failed: an operation said so, an item could not be stored, read, verified or
// restored, an error was logged, or the log itself could not be kept. Such a job ends
// "Completed with errors".
bool job_failed(const current_job& job);

current_job& the_job();

// Job logs are named by their job's start second: "~x/logs/" and the second as "%lx".
inline constexpr char job_logs_folder[] = "~x/logs/";
std::string start_time_text(int64_t start_time);
unistr job_log_macro(int64_t start_time);

// The key a request's script path gives: the key of a run copy's reference
// (foundation/run_copy.h), else the eight characters after its three-character root when they
// are eight lower-case hexadecimal digits; otherwise (a path that is not a job's script copy)
// a fresh key from `now`, as keys are made.
std::string job_key_from_script_path(const char* xmlfile, int64_t now);

// Whether the script path is exactly the run copy of the key's script, "~x/runs/<key>.xml":
// the only file the job thread removes when the job ends.
bool is_script_copy_path(const unistr& script_path, const std::string& job_key);

}  // namespace qr::engine
