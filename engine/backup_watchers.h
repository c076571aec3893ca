#pragma once
// The two threads beside a backup: the estimate counts the files and bytes beneath the job's
// inclusions (less its exclusions) so that progress can show totals, and gives up as soon as
// the backup's bundles are done; the free-space watch stops the job when the target disk's
// free space falls to the job's minimum. Both run as the job's user. Neither writes the log.
//
// The watch is ended through a flag it sleeps on between its checks (woken at once when it
// is set, never polling it) rather than killed, so it never dies holding anything.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/unistr.h"

namespace qr::engine {

// Adds the files below a search pattern ("C:\Data\*.*") and their sizes to the counters; with
// `archived_only` files without the archive bit are left out. Returns early once `done` is set.
void count_tree(const unistr& pattern, bool archived_only, const std::atomic<bool>& done,
                int64_t& files, int64_t& bytes);

// The folder whose free space the watch reads for a device open text ("disk://D:\set.qk7"
// watches "D:\", "disk://D:\Sets\set.qk7" watches "D:\Sets"); empty for other devices.
unistr watched_folder(const std::string& open_text);

class backup_watchers {
 public:
  backup_watchers() = default;
  ~backup_watchers() { stop(); }
  backup_watchers(const backup_watchers&) = delete;
  backup_watchers& operator=(const backup_watchers&) = delete;

  // Starts the estimate (when asked for) and the watch, each as the user of the identity
  // handle (0: the service itself). A thread that cannot take the identity does nothing.
  void start(bool estimate, uint32_t identity_handle);
  // The bundles are done: the estimate gives up, and both threads are joined.
  void stop();

 private:
  void estimate();
  void watch_free_space();

  std::atomic<bool> done_{false};
  std::mutex lock_;
  std::condition_variable stopped_;  // done_ was set
  std::thread estimate_;
  std::thread watch_;
};

}  // namespace qr::engine
