/*
 * Collects restored folders with their recorded information in one process-wide queue, then stamps
 * them in a single pass from the back. Queueing does no file work, so failures show up only in
 * that pass, as warnings and a count.
 */
#include "engine/scan/folder_stamps.h"

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/file_stamp.h"
#include "foundation/job_log.h"
#include "foundation/results.h"
#include "platform/fs/path_mapping.h"

namespace qr::engine {
namespace {

constexpr char text_folder_unstamped[] =
    "The folder was restored, but its recorded times or attributes could not be set: ";

// Allocated once and not freed, so no destructor runs on it at process exit.
std::vector<std::pair<unistr, file_info>>& queue() {
  static auto* const q = new std::vector<std::pair<unistr, file_info>>;
  return *q;
}

// lstat does not follow links, so a link to a folder fails the test.
bool plain_folder(const unistr& path) {
  std::string host;
  struct stat st {};
  return fs::to_host_path(path.view(), host) == fs::ok && ::lstat(host.c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode);
}

}  // namespace

void defer_folder_stamp(const unistr& path, const file_info& info) {
  queue().emplace_back(path, info);
}

size_t apply_folder_stamps() {
  size_t unstamped = 0;
  auto& q = queue();
  // Folders are queued before what they hold: the last queued is the innermost.
  for (auto it = q.rbegin(); it != q.rend(); ++it) {
    if (!plain_folder(it->first)) continue;
    // Both calls run before either result is tested: a failed attribute change does not cost the
    // folder its times.
    const bool attributes = apply_file_attributes(it->first, it->second) == result_ok;
    const bool times = set_file_times(nullptr, it->first, it->second, false) == result_ok;
    if (attributes && times) continue;
    ++unstamped;
    log_level_line(log_level_warning,
                   unistr((text_folder_unstamped + it->first.str() + "\n").c_str()));
  }
  q.clear();
  return unstamped;
}

}  // namespace qr::engine
