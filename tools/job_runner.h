#pragma once
// Runs one job through the engine library as the service host does: writes the run copy of
// the script into the program folder, starts the job, waits on the completion event while it
// shows the job's progress (and stops the job on Ctrl+C), and reads the final status.

#include <string>

#include "control/control_records.h"

namespace qr::tools {

// Makes the completion events and marks the engine initialised; once per process, after
// QrInit.
bool prepare_host();

// Waits (at most 30 s) until the last job's thread has closed its log and ended its body.
void wait_for_job_thread();

struct job_result {
  int started = 0;  // QrJobStart's result
  _QR_JOBSTATUS status{};
  std::string key;
  double seconds = 0;
  std::string log;  // the job's log (host path); empty when the job did not start
  bool interrupted = false;  // Ctrl+C came while it ran, and it was told to stop
};

// `activity` is the request's ("backup", "restore", "import"); `script` the whole script file,
// which goes where the engine's program folder ("~x/") keeps its run copies;
// `scriptpath` the request's (the set file an import reads).
job_result run_job(const std::string& activity, const std::string& script, bool show_progress,
                   const std::string& scriptpath = "");

// One line of progress: files, bytes and rate.
std::string progress_text(const _QR_JOBSTATUS& s, double seconds);

}  // namespace qr::tools
