/*
 * Turns an exception from a job's body into a logged error and an ordered job end.
 */
#include "engine/job_fault.h"

#include <exception>
#include <string>

#include "foundation/job_log.h"

namespace qr::engine {

bool run_job_body(const std::function<void()>& body, const std::function<void()>& end_job) {
  std::string what;
  try {
    body();
    return true;
  } catch (const std::exception& e) {
    what = e.what();
  } catch (...) {
    what = "an unknown fault";
  }
  log_level_line(log_level_error,
                 unistr(("The job was ended by an internal error: " + what + "\n").c_str()));
  // Runs outside the try block, so an exception from end_job itself reaches the caller.
  end_job();
  return false;
}

}  // namespace qr::engine
