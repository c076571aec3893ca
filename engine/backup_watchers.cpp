#include "engine/backup_watchers.h"

#include <chrono>
#include <cstring>

#include "engine/current_job.h"
#include "engine/job_state.h"
#include "foundation/dir_scan.h"
#include "foundation/results.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/volume_info.h"
#include "platform/security/identity_table.h"
#include "platform/security/thread_identity.h"

namespace qr::engine {
namespace {

constexpr uint32_t drive_fixed = 3;
constexpr uint32_t drive_remote = 4;
constexpr auto watch_pause = std::chrono::milliseconds(2000);

// Takes on the job's user for the calling thread; false when it cannot be taken.
bool act_as(uint32_t handle) {
  if (handle == 0) return true;
  sec::identity who;
  return sec::find_identity(handle, who) == sec::result::ok &&
         sec::take_identity(who) == sec::result::ok;
}

// The selection pattern of a path: a folder (or what cannot be read) gets "\*.*".
unistr selection_pattern(const std::string& path) {
  dir_scan scan;
  const bool folder = scan.first(unistr(path.c_str())) != result_ok ||
                      (scan.info().attributes & fs::attr_directory) != 0;
  if (!folder) return unistr(path.c_str());
  std::string pattern = path;
  if (pattern.empty() || pattern.back() != '\\') pattern += '\\';
  return unistr((pattern + "*.*").c_str());
}

}  // namespace

void count_tree(const unistr& pattern, bool archived_only, const std::atomic<bool>& done,
                int64_t& files, int64_t& bytes) {
  if (done.load()) return;
  std::string folder = pattern.str();
  const size_t slash = folder.find_last_of('\\');
  folder.resize(slash == std::string::npos ? 0 : slash + 1);
  file_finder finder;
  // Counting every file needs the kinds and sizes of the entries only: their stored
  // attributes (an attribute read each) are read when the archive bit decides what counts.
  // The listing's own entries are counted, not a file record of each: its times (two
  // local-time conversions each) and its name in the form a folder's path takes would be
  // made for every file and never looked at.
  fs::listing_options options;
  options.stored_attributes = archived_only;
  for (int r = finder.first(pattern, {}, options); r == result_ok; r = finder.next()) {
    if (done.load()) return;
    const fs::find_entry& entry = finder.hit();
    const uint32_t attributes = entry.status.attributes;
    if ((attributes & fs::attr_directory) != 0) {
      // Links to folders are not walked, as the backup does not walk them.
      if (entry.name != u"." && entry.name != u".." && (attributes & fs::attr_reparse_point) == 0)
        count_tree(unistr((folder + unistr(entry.name).str() + "\\*.*").c_str()), archived_only,
                   done, files, bytes);
      continue;
    }
    if (archived_only && (attributes & fs::attr_archive) == 0) continue;
    files += 1;
    bytes += static_cast<int64_t>(entry.status.size);
  }
}

unistr watched_folder(const std::string& open_text) {
  if (open_text.size() < 7 || (open_text.compare(0, 4, "disk") != 0 &&
                               open_text.compare(0, 4, "DISK") != 0))
    return unistr();
  std::string folder = open_text.substr(7);
  const size_t slash = folder.find_last_of('\\');
  if (slash != std::string::npos) folder.resize(slash < 3 ? slash + 1 : slash);
  return unistr(folder.c_str());
}

void backup_watchers::start(bool estimate, uint32_t identity_handle) {
  done_ = false;
  if (estimate)
    estimate_ = std::thread([this, identity_handle] {
      if (act_as(identity_handle)) this->estimate();
      if (identity_handle != 0) sec::give_back_identity();
    });
  watch_ = std::thread([this, identity_handle] {
    if (act_as(identity_handle)) watch_free_space();
    if (identity_handle != 0) sec::give_back_identity();
  });
}

void backup_watchers::stop() {
  {
    // Under the lock, so the watch cannot miss it between its look and its sleep.
    std::lock_guard guard(lock_);
    done_ = true;
  }
  stopped_.notify_all();
  if (estimate_.joinable()) estimate_.join();
  if (watch_.joinable()) watch_.join();
}

void backup_watchers::estimate() {
  const job_params& p = the_job().params;
  _QR_JOBSTATUS& status = shared_job_state().jobstat;
  status.bytes_selected = 0;
  status.files_selected = 0;
  const bool archived_only = p.backup_type == 1 || p.backup_type == 2;
  int64_t files = 0;
  int64_t bytes = 0;
  for (const std::string& path : p.inclusions) {
    const unistr pattern = selection_pattern(path);
    if (done_.load()) return;
    count_tree(pattern, archived_only, done_, files, bytes);
  }
  for (const std::string& path : p.exclusions) {
    const unistr pattern = selection_pattern(path);
    if (done_.load()) return;
    int64_t excluded_files = 0;
    int64_t excluded_bytes = 0;
    count_tree(pattern, archived_only, done_, excluded_files, excluded_bytes);
    files -= excluded_files;
    bytes -= excluded_bytes;
  }
  if (done_.load()) return;
  status.files_selected = p.plugin_files + files;
  status.bytes_selected = p.plugin_bytes + bytes;
  atomic_flag_of(status.scanComplete).store(1);
}

void backup_watchers::watch_free_space() {
  _QR_JOBSTATUS& status = shared_job_state().jobstat;
  const unistr folder = watched_folder(std::string(status.altdevice, strnlen(status.altdevice,
                                                                              sizeof status.altdevice)));
  if (folder.empty()) return;
  const uint32_t type = fs::get_drive_type(folder.view());
  if (type != drive_fixed && type != drive_remote) return;
  std::unique_lock guard(lock_);
  while (!done_.load()) {
    guard.unlock();
    uint64_t free_bytes = 0;
    uint64_t total = 0;
    uint64_t free_total = 0;
    if (status.bytes_selected > 0 &&
        fs::get_disk_free_space(folder.view(), free_bytes, total, free_total) == fs::ok &&
        static_cast<int64_t>(free_bytes) <= status.mindisk) {
      the_job().stop_reason = "Insufficient disk space";
      atomic_flag_of(shared_job_state().StopImmed).store(1);
      return;
    }
    guard.lock();
    stopped_.wait_for(guard, watch_pause, [&] { return done_.load(); });
  }
}

}  // namespace qr::engine
