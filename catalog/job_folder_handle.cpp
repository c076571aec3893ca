#include "catalog/job_folder_handle.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/security/reader_acl.h"
#include "platform/security/thread_identity.h"

namespace qr::catalog {

fs::guard_verdict job_folder_handle::open(const std::filesystem::path& db, std::string_view key,
                                          bool make, std::string& why) {
  close();
  fs::guard_result refusal;
  const int parent = fs::guarded_open(db.string(), O_RDONLY | O_DIRECTORY,
                                      fs::entry_rule{fs::entry_kind::folder}, refusal);
  if (parent < 0) {
    why = fs::guard_message(refusal, db.string());
    return refusal.verdict;
  }
  // The folder a job makes for itself: root (the service, for every job) takes only root's
  // folder, never one someone else made ready for it. Reading another's job folder (browsing,
  // deleting a set) follows no link but may be anyone's.
  const bool roots_job = make && ::geteuid() == 0;
  const fs::entry_rule rule{fs::entry_kind::folder, roots_job ? 0 : fs::any_owner};
  fd_ = make ? fs::guarded_make_folder(parent, key, folder_mode, rule, refusal)
             : fs::guarded_openat(parent, key, O_RDONLY | O_DIRECTORY, rule, refusal);
  ::close(parent);
  // The job's user reads its own index (also a folder a schedule's earlier run made); where
  // the file system keeps no ACL, only its owner and root do.
  if (fd_ >= 0 && roots_job) (void)sec::grant_job_readers(fd_, sec::acting_user());
  if (fd_ >= 0) return fs::guard_verdict::ok;
  why = fs::guard_message(refusal, (db / key).string());
  return refusal.verdict;
}

void job_folder_handle::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::filesystem::path job_folder_handle::through_folder(std::string_view name) const {
  return std::filesystem::path("/proc/self/fd") / std::to_string(fd_) / name;
}

}  // namespace qr::catalog
