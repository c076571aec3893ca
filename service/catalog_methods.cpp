// The control object's changes of what jobs left in the shared state, which only the service
// writes: the catalogue's sets and media (CatalogChange) and the job logs (JobLogDelete).
//
// Who may change what is the table's (service/bus_rights.h): the sets a change touches
// (removed, its log path cleared, or altered by a change of its volumes) go by the set's own
// user, and media rows, which have no owner, by the users of the sets they hold
// (service/owner_checks.h finds them); a change that would touch a set the caller may not
// change is refused whole, and deleting the imports removes only those she may. A set's other
// columns (its key, date, names and paths) are no user's: a member clears the log path of a set
// of their own, nothing else. A job log, its job history record and the log paths that name it
// go by the log's own user.

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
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
#include "platform/xbase/ascii.h"
#include "service/bus_rights.h"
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

// What the caller may not ask for at all, whatever the sets: a sentence, or empty. A change of
// a set's column other than a cleared log path changes what is no user's.
std::string beyond_the_caller(const sec::identity& caller, const CatalogChange& change) {
  if (change.ACTION != catalog_change::modify_set) return {};
  const std::string column(change.COLUMN, ::strnlen(change.COLUMN, sizeof change.COLUMN));
  std::string value(change.VALUE, ::strnlen(change.VALUE, sizeof change.VALUE));
  while (!value.empty() && value.back() == ' ') value.pop_back();
  if ((column == "LOG_PTH" && value.empty()) ||
      may_touch(*bus_right_of("CatalogChange", "a set's column"), roles_of(caller), {std::nullopt}))
    return {};
  return "A member may only clear the log path of a set of their own; only an administrator "
         "changes a set's " +
         column + ".";
}

}  // namespace

ipc::bus_reply control_object::catalog_change(const ipc::bus_call& call) {
  CatalogChange change{};
  if (!first_record(call, change)) return wrong_size<CatalogChange>(call.member);
  const sec::identity& who = call.caller;
  // Clearing the log paths of a deleted log is the service's own step of JobLogDelete.
  if (change.ACTION == catalog_change::forget_log)
    return failure(e_invalidarg, "A log's paths are cleared by deleting the log (JobLogDelete).");
  if (const std::string why = beyond_the_caller(who, change); !why.empty()) return refused(why);
  const program_subfolder data(database_folder);
  const std::string folder = catalogue_folder();
  ApplyCatalogChange(folder.c_str(), change, [&](const char* key) {
    return may_change_set(who, key, data.fd());
  });
  if (change.RESULT == catalog::code::refused) {
    std::string only = touch_refusal(*bus_right_of(call.member));
    only[0] = char(std::tolower(static_cast<unsigned char>(only[0])));
    return refused("The change touches a set of another user: " + only);
  }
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
    return refused(touch_refusal(*bus_right_of(call.member)));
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
