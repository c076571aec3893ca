// The control object's changes of what jobs left in the shared state, which only the service
// writes: the catalogue's sets and media (CatalogChange) and the job logs (JobLogDelete).
//
// Who may change what:
// - A set (removed, its log path cleared, or altered by a change of its volumes): its own user
//   or an administrator (service/owner_checks.h). A change that would touch a set of another
//   user is refused whole; deleting the imports removes the caller's own.
// - A set's other columns (its key, date, names and paths): administrators only. A member
//   clears the log path of a set of their own, nothing else.
// - Media rows have no owner: any user of the system records a new medium (the Media View's
//   add), and removes, renames or removes by family media whose sets are all the caller's
//   (or that hold none); media with another user's sets, only an administrator. A pack only
//   drops rows deleted already: anyone may ask for it.
// - A job log, its job history record and the log paths that name it: the log's own user or
//   an administrator.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "catalog/catalog_codes.h"
#include "catalog/qrcatalog.h"
#include "engine/job_history.h"
#include "engine/job_owners.h"
#include "foundation/job_log_names.h"
#include "platform/fs/guarded_open.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/security/groups.h"
#include "platform/xbase/ascii.h"
#include "service/control_object.h"
#include "service/engine_startup.h"
#include "service/owner_checks.h"

namespace qr::host {
namespace {

constexpr char logs_folder_name[] = "logs";

// A folder of the program folder, opened as guarded_open.h opens places others may write;
// closed with the object.
class program_subfolder {
 public:
  explicit program_subfolder(const char* name) {
    fs::guard_result why;
    fd_ = fs::guarded_open(fs::program_folder_host() + "/" + name, O_RDONLY | O_DIRECTORY,
                           fs::entry_rule{fs::entry_kind::folder}, why);
  }
  ~program_subfolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  program_subfolder(const program_subfolder&) = delete;
  program_subfolder& operator=(const program_subfolder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// The catalogue's folder as the catalogue takes it: the Windows form of <program folder>/Data.
std::string catalogue_folder() {
  std::u16string windows;
  if (fs::to_windows_path(fs::program_folder_host() + "/" + database_folder, windows) !=
      fs::result::ok)
    return {};
  return fs::to_utf8(windows);
}

ipc::bus_reply refused(const std::string& what) { return failure(e_accessdenied, what); }

// What a member may not ask for at all, whatever the sets: a sentence, or empty.
std::string beyond_a_member(const CatalogChange& change) {
  if (change.ACTION == catalog_change::modify_set) {
    const std::string column(change.COLUMN, ::strnlen(change.COLUMN, sizeof change.COLUMN));
    std::string value(change.VALUE, ::strnlen(change.VALUE, sizeof change.VALUE));
    while (!value.empty() && value.back() == ' ') value.pop_back();
    if (column != "LOG_PTH" || !value.empty())
      return "A member may only clear the log path of a set of their own; only an administrator "
             "changes a set's " + column + ".";
  }
  return {};
}

}  // namespace

ipc::bus_reply control_object::catalog_change(const ipc::bus_call& call) {
  CatalogChange change{};
  if (!first_record(call, change)) return wrong_size<CatalogChange>(call.member);
  const sec::identity& who = call.caller;
  // Clearing the log paths of a deleted log is the service's own step of JobLogDelete.
  if (change.ACTION == catalog_change::forget_log)
    return failure(e_invalidarg, "A log's paths are cleared by deleting the log (JobLogDelete).");
  if (!sec::is_administrator(who)) {
    if (const std::string why = beyond_a_member(change); !why.empty()) return refused(why);
  }
  const program_subfolder data(database_folder);
  const std::string folder = catalogue_folder();
  ApplyCatalogChange(folder.c_str(), change, [&](const char* key) {
    return may_change_set(who, key, data.fd());
  });
  if (change.RESULT == catalog::code::refused)
    return refused("The change touches a set of another user: only the set's own user or an "
                   "administrator may change it.");
  // A deleted set's record of its user stays: the set may still lie on a tape or disc, and
  // stays hers to take back there, and no other user's job is given its key.
  return record_reply(change);
}

ipc::bus_reply control_object::job_log_delete(const ipc::bus_call& call) {
  const std::string& name = arg<std::string>(call, 0);
  const std::string& path = arg<std::string>(call, 1);
  // Only a log's own name, directly in the logs folder, and only the paths that name it.
  if (!is_job_log_name(name) || (!path.empty() && !xbase::ascii_iequal(log_file_name(path), name)))
    return failure(e_invalidarg, "JobLogDelete takes the file name of a job log and a path of it.");
  const sec::identity& who = call.caller;
  const program_subfolder logs(logs_folder_name);
  if (!may_delete_log(who, name, logs.fd()))
    return refused("Only the log's own user or an administrator may delete it.");
  if (!path.empty()) {
    // The sets that name the log are the log's job's: its paths are cleared, nothing else.
    CatalogChange change{};
    change.ACTION = catalog_change::forget_log;
    path.copy(change.PATH, sizeof change.PATH - 1);
    const std::string folder = catalogue_folder();
    ApplyCatalogChange(folder.c_str(), change, nullptr);
  }
  if (logs.fd() < 0) return failure(e_fail, "The logs folder cannot be opened.");
  int32_t removed = 0;
  // The name alone goes, whatever stands there (never anything it leads to).
  if (::unlinkat(logs.fd(), name.c_str(), 0) == 0)
    removed = 1;
  else if (errno != ENOENT)
    return failure(e_fail, "The log " + name + " cannot be removed: " + std::strerror(errno));
  fs::guard_result why;
  const int history = fs::guarded_openat(logs.fd(), engine::job_history_name, O_RDWR,
                                         fs::entry_rule{fs::entry_kind::file}, why);
  if (history >= 0) {
    engine::mark_history_deleted(history, name);
    ::close(history);
  }
  engine::forget_log_owner(name);
  return {{removed}, {}};
}

}  // namespace qr::host
