/*
 * Prepares and removes the folder, named by the job's key, in which a disc backup stages its set.
 * Both entry points do nothing unless the job stages in the program folder; otherwise they take on
 * the service's identity, open the folder of stages below the home folder and work relative to
 * that descriptor. Preparing reuses a folder the job's user already owns, or makes one and hands
 * it over; failures come back as text for the caller.
 */
#include "engine/stage_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include "engine/qrkernel.h"
#include "platform/fs/guarded_open.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/program_folder_layout.h"
#include "platform/security/identity_table.h"
#include "platform/security/thread_identity.h"
#include "platform/xbase/file_io.h"

namespace qr::engine {
namespace {

using xbase::file_descriptor;

// The service's home (rundir) as a host path.
std::string home_folder() {
  // A path starting with "/" is a host path already; another form is mapped, and one that cannot
  // be mapped gives "", which open_stages() then fails to open and reports.
  const std::string home = rundir;
  if (home.empty() || home.front() == '/') return home;
  std::string host;
  return fs::to_host_path(fs::from_utf8(home), host) == fs::ok ? host : std::string();
}

// The service's folder of stages: root's (the process's own), written by it alone.
file_descriptor open_stages(std::string& refusal) {
  const std::string home = home_folder();
  const file_descriptor base(::open(home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  fs::guard_result why;
  file_descriptor stages;
  if (base.valid())
    stages.reset(fs::guarded_make_folder(base.get(), fs::stages_folder, fs::service_subfolder_mode,
                                         fs::entry_rule{fs::entry_kind::folder, ::geteuid(), true},
                                         why));
  if (!stages.valid())
    refusal = base.valid() ? fs::guard_message(why, home + "/" + fs::stages_folder)
                           : home + " cannot be opened.";
  return stages;
}

sec::identity job_user(const current_job& job) {
  sec::identity who;
  const uint32_t handle = job.identity_handle.load();
  // A job with no identity handle, or one the identity table does not find, counts as the current
  // identity's.
  if (handle == 0 || sec::find_identity(handle, who) != sec::result::ok) who = sec::current_identity();
  return who;
}

}  // namespace

std::string prepare_stage_folder(const current_job& job) {
  if (!job.params.stage_in_program_folder) return "";
  // Must precede open_stages(), whose ownership rule compares with geteuid(), and lasts until the
  // return, so the change of owner below runs under it too.
  const sec::service_scope as_service;
  std::string refusal;
  const file_descriptor stages = open_stages(refusal);
  if (!stages.valid()) return refusal;
  const sec::identity user = job_user(job);
  const std::string shown = home_folder() + "/" + fs::stages_folder + "/" + job.job_key;
  fs::guard_result why;
  // A schedule's runs share their key: its user's folder from an earlier run is theirs still.
  const file_descriptor found(fs::guarded_openat(
      stages.get(), job.job_key, O_RDONLY, fs::entry_rule{fs::entry_kind::folder, user.uid}, why));
  if (found.valid()) return "";
  // Only a missing folder may be made. With any other verdict something of that name is there that
  // the rule turned down, and the job is refused.
  if (why.verdict != fs::guard_verdict::missing) return fs::guard_message(why, shown);
  const file_descriptor made(fs::guarded_make_folder(stages.get(), job.job_key, fs::stage_mode,
                                                     fs::entry_rule{fs::entry_kind::folder}, why));
  if (!made.valid()) return fs::guard_message(why, shown);
  // Ownership is changed through the descriptor, so it reaches the very folder just made, whatever
  // its name leads to by now.
  if (user.uid != ::geteuid() && ::fchown(made.get(), user.uid, user.gid) != 0)
    return shown + " cannot be given to the job's user.";
  return "";
}

void remove_stage_folder(const current_job& job) {
  if (!job.params.stage_in_program_folder) return;
  const sec::service_scope as_service;
  std::string refusal;
  const file_descriptor stages = open_stages(refusal);
  if (stages.valid()) ::unlinkat(stages.get(), job.job_key.c_str(), AT_REMOVEDIR);
}

}  // namespace qr::engine
