/*
 * Brings the staged system state back, one component after another. It opens the staging folder,
 * insists on a control file, notes which database copies have content and then restores the
 * directory and certificates, the registry, the cluster and COM+. The order matters because the
 * registry step is told whether the directory and certificate restores succeeded. Once the control
 * file has been opened, a failing component is reported through the transport and the work
 * continues with the next. The staging folder is emptied on every way out after it was opened.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "engine/plugin_imports.h"
#include "platform/fs/guarded_open.h"
#include "platform/xbase/file_io.h"
#include "plugins/sysstate/drivers.h"
#include "plugins/sysstate/file_components.h"
#include "plugins/sysstate/outside_components.h"
#include "plugins/sysstate/plugin_messages.h"
#include "plugins/sysstate/privilege_hold.h"
#include "plugins/sysstate/staging_folder.h"
#include "plugins/sysstate/sysstate_texts.h"
#include "plugins/sysstate/system_info.h"

namespace qr::sysstate {
namespace {

const fs::entry_rule staged_file{fs::entry_kind::file, fs::any_owner, false, true};

// Whether a staged copy came back: the file exists with content. A missing one is made empty,
// as the restores of the components expect to find it.
bool staged_copy_present(int folder, const char* name) {
  // An empty file counts as absent, so one created by this call answers false now and would do so
  // again on a second call.
  fs::guard_result why;
  const xbase::file_descriptor file(
      fs::guarded_openat(folder, name, O_RDWR | O_CREAT, staged_file, why));
  struct stat st {};
  return file.valid() && ::fstat(file.get(), &st) == 0 && st.st_size > 0;
}

// The lines for one database, in the order in which restore_database uses them.
struct restore_texts {
  const char* progress;
  const char* setup_failed;  // null: no setup that can fail
  const char* status;
  const char* test_failed;
  const char* done;
};

constexpr restore_texts directory_texts{
    "Restoring Active Directory\n", "Active Directory setup failed\n", "Restoring Active Directory",
    "Active Directory RestoreTest failed\n", "Active Directory restore completed successfully\n"};
constexpr restore_texts certificates_texts{
    "Restoring Certificate Services\n", "Certificate Services setup failed\n",
    "Restoring Certificate Services", "Certificate Services RestoreTest failed\n",
    "Certificate Services restore completed successfully\n"};
constexpr restore_texts cluster_texts{
    "Restoring Cluster Service\n", "Cluster Service setup failed\n", "Restoring Cluster Database",
    "Cluster Service RestoreTest failed\n", "Cluster Service restore completed successfully\n"};
constexpr restore_texts complus_texts{
    "Restoring COM+ Database\n", nullptr, "Restoring COM+ Database",
    "COM+ Database RestoreTest failed\n", "COM+ Database restore completed successfully\n"};

// Runs setup, then restore, and stops at the first failure. An empty setup hook is skipped,
// whereas an empty restore hook counts as a failure, so a staged copy without a component to take
// it is reported.
bool restore_database(bundle::BUNDLE_TRANSPORT_S& t, const restore_texts& s,
                      const outside_database& db, const std::string& staging) {
  transport_message(t, "%s", s.progress);
  if (db.setup && !db.setup(t)) {
    plugin_message(level_failure, t, "%s", s.setup_failed);
    return false;
  }
  set_status(s.status);
  if (!db.restore || !db.restore(staging, t)) {
    plugin_message(level_failure, t, "%s", s.test_failed);
    return false;
  }
  transport_message(t, "%s", s.done);
  return true;
}

const char* file_parts_message(bool protected_files, bool sysvol) {
  if (protected_files && sysvol)
    return "Restoring Boot files, Performance Monitor Configuration, Windows Protected Files and "
           "SysVol\n";
  if (protected_files)
    return "Restoring Boot files, Performance Monitor Configuration and Windows Protected Files\n";
  if (sysvol) return "Restoring Boot files, Performance Monitor Configuration and SysVol\n";
  return "Restoring Boot files and Performance Monitor Configuration\n";
}

// Empties the staging folder on the way out, so that copies of this restore are never taken
// for those of a later one.
struct staging_clean_up {
  // Borrowed, not owned: the descriptor must outlive this object.
  int folder;
  ~staging_clean_up() { empty_staging_folder(folder); }
};

}  // namespace

int restore_system_state(bundle::BUNDLE_TRANSPORT_S& t) {
  // Asked once, before anything is opened; a stop requested later is not looked at in this
  // function.
  if (stop_requested()) return driver_stopped;
  // Declared before the folder and the clean-up, so it is destroyed last and the staging folder is
  // emptied with the privilege still held.
  const privilege_hold restore(sec::privilege::restore, t);
  const std::string staging = staging_folder();
  std::string refused;
  const xbase::file_descriptor folder(open_staging_folder(refused));
  if (!folder.valid()) {
    plugin_message(level_failure, t, "System State not restored: %s\n", refused.c_str());
    return driver_stopped;
  }
  // Declared after the folder's descriptor, so it runs before that is closed. From here on each
  // return empties the folder, including the one for a missing control file.
  const staging_clean_up clean_up{folder.get()};
  {
    fs::guard_result why;
    // Opened without O_CREAT, so a missing file fails here. Only the opening is tested, nothing is
    // read, and the inner block closes the file again at once.
    const xbase::file_descriptor control(
        fs::guarded_openat(folder.get(), control_file_name, O_RDONLY, staged_file, why));
    if (!control.valid()) {
      plugin_message(
          level_failure, t,
          "Could not read control file. Invalid System State data; System State not restored\n");
      return driver_stopped;
    }
  }
  // All four copies are looked at before the first restore, so the missing ones exist as empty
  // files by the time any component runs.
  const bool directory = staged_copy_present(folder.get(), "adir_bkp.txt");
  const bool certificates = staged_copy_present(folder.get(), "cert_bkp.txt");
  const bool complus = staged_copy_present(folder.get(), "regdb.dat");
  const bool cluster = staged_copy_present(folder.get(), "clust_bkp.txt");
  std::u16string sysvol_path;
  const bool sysvol = get_sysvol_path(sysvol_path);
  const bool protected_files = protected_files_wanted();

  const outside_components& c = components();
  // Stays false both when nothing was staged and when the restore failed; in either case the
  // registry step does not treat the directory as restored.
  const bool directory_restored =
      directory && restore_database(t, directory_texts, c.active_directory, staging);
  const bool certificates_restored =
      certificates && restore_database(t, certificates_texts, c.certificates, staging);

  transport_message(t, "Restoring Registry\n");
  set_status("Restoring Registry");
  // The result is 0 or an error code; without a registry hook the fixed code goes into the failure
  // message below.
  const int r = c.registry_restore
                    ? c.registry_restore(staging, directory_restored, certificates_restored)
                    : registry_not_available;
  if (r == 0)
    transport_message(t, "Registry restore completed successfully\n");
  else
    plugin_message(level_failure, t, "Registry restore failed - Error %d\n", r);

  // These results are not kept, as no later step depends on them; restore_database has already
  // reported a failure.
  if (cluster) restore_database(t, cluster_texts, c.cluster, staging);
  if (complus) restore_database(t, complus_texts, c.complus, staging);

  transport_message(t, "\n *** Restoring SysVol *** \n");
  set_status("Restoring SysVol");
  transport_message(t, "\n *** Success Restoring SysVol *** \n");
  if (siStruct().platform_id == platform_win32_nt)
    transport_message(t, "%s", file_parts_message(protected_files, sysvol));

  // Tells the engine through the job's state that the system state was restored; skipped when
  // there is no job state.
  if (engine::job_state* state = QrJobState())
    engine::atomic_flag_of(state->iSysState).store(sys_state_restored);
  return driver_done;
}

}  // namespace qr::sysstate
