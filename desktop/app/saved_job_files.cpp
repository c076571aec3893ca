/*
 * Checks a saved job by the status of its files: each path goes through file_state, and the first
 * problem found is returned for saved_job_problem_text to put into words.
 */
#include "desktop/app/saved_job_files.h"

#include <sys/stat.h>

#include <cerrno>

#include "desktop/app/device_settings.h"
#include "desktop/app/job_options_ini.h"
#include "desktop/app/selection_list.h"

namespace qr::desktop {
namespace {

// What reading the file would answer, found by its status alone (stat never waits on a FIFO).
read_result file_state(const std::string& path) {
  const std::string host = host_path_of(path);
  if (host.empty()) return read_result::missing;
  struct stat st {};
  // stat follows links, so a link is judged by its target and a dangling one counts as missing.
  if (::stat(host.c_str(), &st) != 0)
    return errno == ENOENT || errno == ENOTDIR ? read_result::missing : read_result::failed;
  if (!S_ISREG(st.st_mode)) return read_result::not_a_file;
  if (uint64_t(st.st_size) > private_file_limit) return read_result::too_large;
  return read_result::read;
}

}  // namespace

std::optional<saved_job_file_problem> check_saved_job_files(std::string_view job_path) {
  const std::string job(job_path);
  if (const read_result r = file_state(job); r != read_result::read) return {{job, r}};
  const std::string ini = options_file_path(job_path);
  // The device settings' name is built on the option file's, the selection list's on the job
  // file's. The order here decides which file is reported when several are bad.
  for (const std::string& side : {ini, ini + device_file_suffix, job + selection_list_suffix}) {
    const read_result r = file_state(side);
    if (r != read_result::read && r != read_result::missing) return {{side, r}};
  }
  return std::nullopt;
}

std::string saved_job_problem_text(std::string_view job_path, const saved_job_file_problem& p) {
  return "The backup job " + std::string(job_path) + " was not opened. " +
         read_failure_text(p.result, p.path);
}

}  // namespace qr::desktop
