/*
 * Holds the one job record of the process and derives the job's names: its log from the start
 * second, its key from the script path or, failing that, from the clock.
 */
#include "engine/current_job.h"

#include <cstdio>
#include <cstring>

#include "foundation/job_key.h"
#include "foundation/job_log.h"
#include "foundation/run_copy.h"

namespace qr::engine {

namespace {
constexpr size_t root_length = 3;  // "~x/"
}  // namespace

bool job_failed(const current_job& job) {
  const item_job& items = job.items;
  return job.failed || items.verify_error_seen || items.restore_warning_seen ||
         items.item_errors_seen || items.key_failure_seen || log_error_count() > 0 ||
         !log_trouble().empty();
}

current_job& the_job() {
  static current_job job;
  return job;
}

std::string start_time_text(int64_t start_time) {
  char text[24];
  // A start time of 255 gives "ff"; 24 bytes hold the 16 digits of a 64-bit value.
  std::snprintf(text, sizeof text, "%lx", static_cast<unsigned long>(start_time));
  return text;
}

unistr job_log_macro(int64_t start_time) {
  return unistr(unistr(job_logs_folder), unistr(start_time_text(start_time).c_str()), unistr(".txt"));
}

std::string job_key_from_script_path(const char* xmlfile, int64_t now) {
  const size_t length = xmlfile ? ::strnlen(xmlfile, 260) : 0;
  if (std::string key = run_copy_key(std::string_view(xmlfile ? xmlfile : "", length));
      !key.empty())
    return key;
  // Ensures that the root and a whole key are there to copy; a null path has length 0 and never
  // gets this far.
  if (length >= root_length + job_key_length) {
    std::string key(xmlfile + root_length, job_key_length);
    if (is_job_key(key, job_key_form::made)) return key;
  }
  return job_key_of(now);
}

bool is_script_copy_path(const unistr& script_path, const std::string& job_key) {
  // The key's form is tested first, so an empty key cannot match an empty answer.
  return is_job_key(job_key, job_key_form::made) && run_copy_key(script_path.str()) == job_key;
}

}  // namespace qr::engine
