#include "service/engine_startup.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/job_state.h"
#include "engine/qrkernel.h"
#include "platform/fs/guarded_open.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/program_folder_layout.h"
#include "platform/fs/special_folders.h"
#include "platform/registry/saved_keys.h"
#include "platform/security/groups.h"
#include "platform/service/folder_takeover.h"
#include "platform/service/service_manager.h"
#include "platform/xbase/file_io.h"
#include "scheduler/qrplanner.h"
#include "service/crash_litter.h"
#include "service/folder_tree.h"
#include "service/service_files.h"
#include "service/table_writer_locks.h"

namespace qr::host {
namespace {

using xbase::file_descriptor;

constexpr char product_title[] = "Quorkeeper Service";
constexpr char product_version[] = "Version 0.1";

bool is_plain_file(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A regular file of one name in the folder, the owner's: a second name would make a table one
// file with something kept elsewhere.
bool is_plain_file(int folder, const char* name, uid_t owner) {
  struct stat st {};
  return ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_nlink == 1 && st.st_uid == owner;
}

template <size_t N>
void put_text(char (&field)[N], const char* text) {
  std::snprintf(field, N, "%s", text);
}

}  // namespace

void restore_pending_database(const std::string& home) {
  // The restored database replaces everyone's catalogue: only what root wrote is taken (the
  // marker, the folder and each table root's own; a root's job alone leaves them, and where
  // the program folder is not root's alone an installation from before may still hold a
  // member's). All is done below the program folder's descriptor following no link, so
  // neither a link nor a folder swapped in between two steps has table files moved in from
  // elsewhere or out to elsewhere.
  const uid_t service = ::geteuid();
  const file_descriptor base(::open(home.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!base.valid() || !is_plain_file(base.get(), pending_database_marker, service)) return;
  ::unlinkat(base.get(), pending_database_marker, 0);
  const fs::entry_rule folder{fs::entry_kind::folder, service, true};
  fs::guard_result why;
  const file_descriptor from(
      fs::guarded_openat(base.get(), restored_database_folder, O_RDONLY, folder, why));
  if (!from.valid()) {
    if (why.verdict != fs::guard_verdict::missing)
      service::report(service::report_kind::warning,
                      "QrHost: the restored program database is not used: " +
                          fs::guard_message(why, home + "/" + restored_database_folder));
    return;
  }
  const file_descriptor to(fs::guarded_make_folder(base.get(), database_folder,
                                                   fs::service_subfolder_mode, folder, why));
  if (!to.valid()) return;
  for (const std::string& name : database_file_names())
    if (is_plain_file(from.get(), name.c_str(), service))
      ::renameat(from.get(), name.c_str(), to.get(), name.c_str());
  // The moved tables are the group's to read, as the catalogue's own are.
  if (const group* users = ::getgrnam(sec::users_group))
    service::take_over_folder(to.get(), home + "/" + database_folder,
                              service::service_folder::catalogue, users->gr_gid,
                              own_service_files());
  // Anything else stays, and with it the folder.
  ::unlinkat(base.get(), restored_database_folder, AT_REMOVEDIR);
}

void finish_recovery(const std::string& home) {
  if (!is_plain_file(home + "/" + recovery_done_marker)) return;
  std::u16string windows;
  if (fs::windows_folder(windows) != fs::result::ok || windows.size() < 2) return;
  const std::u16string work =
      windows.substr(0, 2) + u"\\" + fs::from_utf8(recovery_work_folder);
  std::string host;
  if (fs::to_host_path(work, host) == fs::result::ok) remove_folder_tree(host);
}

int open_schedule_tables(const std::string& home) {
  const std::string data = home + "/" + database_folder;
  std::error_code ec;
  std::filesystem::create_directories(data, ec);
  std::u16string data_windows;
  if (fs::to_windows_path(data, data_windows) != fs::result::ok) return -1;
  return planner::OpenSchTable(fs::to_utf8(data_windows).c_str());
}

void apply_registry_replacements() {
  if (const int failed = reg::apply_pending_replacements(); failed != 0)
    service::report(service::report_kind::warning,
                    "QrHost: " + std::to_string(failed) +
                        " registry key replacement(s) posted by a restore could not be applied.");
}

engine_startup::~engine_startup() {
  if (scheduler_start_.joinable()) scheduler_start_.join();
}

void engine_startup::run(const std::string& home) {
  put_text(pgmtitle, product_title);
  put_text(pgmversion, product_version);
  put_text(rundir, home.c_str());
  (void)!::chdir(home.c_str());
  if (std::string problem; !keep_table_writer_locks(home, problem))
    service::report(service::report_kind::warning, "QrHost: " + problem);
  restore_pending_database(home);
  finish_recovery(home);
  remove_crash_litter(home);
  apply_registry_replacements();
  QrInit(nullptr);
  // The service's own: its scheduler waits on them, and no client needs them (a client learns
  // of a job's end from "Global\QrJobEnded" and the job state, of an answer through the bus).
  job_complete_.create("Global\\QrJobComplete", sync::reset_mode::automatic, false,
                       sync::group_access::none);
  schedule_complete_.create("Global\\QrSchJobComplete", sync::reset_mode::automatic, false,
                            sync::group_access::none);
  message_answered_.create("QrMsgIf", sync::reset_mode::automatic, false, sync::group_access::none);
  open_schedule_tables(home);
  engine::atomic_flag_of(QrJobState()->gInitialized).store(1);
  engine::publish_job_state();
  planner::m_pEngine = &control_;
  scheduler_start_ = std::thread([] { planner::StartScheduler(nullptr); });
}

}  // namespace qr::host
