#pragma once
// The engine's per-process record of the running job: what QrJobStart took from the request,
// the job parameters the script reader fills and the mail settings it gives. One job runs at
// a time; QrJobStart writes the texts before the job thread starts, and the job thread and the
// threads it starts read them.

#include <cstdint>
#include <string>

#include "engine/script/job_params.h"
#include "engine/script/job_script.h"
#include "foundation/unistr.h"

namespace qr::engine {

struct current_job {
  unistr activity;               // the request's activity
  unistr script_path;            // the request's xmlfile
  std::string job_key;           // eight lower-case hexadecimal digits
  int64_t start_time = 0;        // seconds since 1970
  std::string start_time_text;   // "%lx" of the start time: the job log's base name
  job_params params;             // reset and filled for every job
  mail_settings mail;            // the script's mail settings, password included
};

current_job& the_job();

// The key a request's script path gives: the eight characters after its three-character root
// when they are eight lower-case hexadecimal digits; otherwise (a path that is not a job's
// script copy) a fresh key from `now`, as keys are made.
std::string job_key_from_script_path(const char* xmlfile, int64_t now);

// Whether the script path is exactly the run copy of the key's script, "~x/<key>.xml": the
// only file the job thread removes when the job ends.
bool is_script_copy_path(const unistr& script_path, const std::string& job_key);

}  // namespace qr::engine
