/*
 * Runs one system state backup from start to end. run() opens the staging folder, writes the
 * opening records and empties the folder; the component steps follow, then the staged files are
 * handed over, and the control file and a closing record finish the job. A component that fails is
 * reported and left out, while a stop request ends the run between steps. The steps share the
 * transport record, the job key and the running totals, which reach the catalogue last, after
 * everything that adds to them.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "catalog/qrcatalog.h"
#include "engine/plugin_imports.h"
#include "platform/fs/guarded_open.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/os/whole_write.h"
#include "platform/xbase/file_io.h"
#include "plugins/sysstate/component_probe.h"
#include "plugins/sysstate/drivers.h"
#include "plugins/sysstate/file_components.h"
#include "plugins/sysstate/index_records.h"
#include "plugins/sysstate/outside_components.h"
#include "plugins/sysstate/plugin_messages.h"
#include "plugins/sysstate/privilege_hold.h"
#include "plugins/sysstate/staging_folder.h"
#include "plugins/sysstate/sysstate_texts.h"
#include "plugins/sysstate/system_info.h"

namespace qr::sysstate {
namespace {

constexpr int state_icon = 6;
constexpr int object_file_type = 4;

// The texts of one component step.
struct step_texts {
  const char* name;
  int icon;
  const char* progress;
  const char* setup_failed;  // null: no setup that can fail
  const char* status;
  const char* test_failed;
  const char* done;
};

constexpr step_texts directory_step{"Active Directory",
                                    9,
                                    "Backing Up Active Directory\n",
                                    "Active Directory setup failed\n",
                                    "Processing Active Directory...",
                                    "Active Directory Backup Test failed\n",
                                    "Active Directory backup completed successfully\n"};
constexpr step_texts certificates_step{"Certificate Services",
                                       10,
                                       "Backing up Certificate Services\n",
                                       "Certificate Services setup failed\n",
                                       "Processing Certificate Services...",
                                       "Certificate Services Backup Test failed\n",
                                       "Certificate Services backup completed successfully\n"};
constexpr step_texts cluster_step{"Cluster Service",
                                  11,
                                  "Backing up Cluster Service\n",
                                  "Cluster Service setup failed\n",
                                  "Processing Cluster Database...",
                                  "Cluster Service Backup Test failed\n",
                                  "Cluster Service backup completed successfully\n"};
constexpr step_texts complus_step{"COM+ Class Registration Database",
                                  14,
                                  "Backing up COM+ Database\n",
                                  nullptr,
                                  "Processing COM+ Database...",
                                  "COM+ Database Backup Test failed\n",
                                  "COM+ Database backup completed successfully\n"};
constexpr step_texts sysvol_step{"SysVol",
                                 12,
                                 "Backing up SysVol\n",
                                 nullptr,
                                 "Processing SysVol...",
                                 "SysVol Backup Test failed\n",
                                 "SysVol backup completed successfully\n"};
constexpr step_texts protected_step{"Windows Protected Files",
                                    8,
                                    "Backing up Windows Protected Files\n",
                                    "Windows Protected Files setup failed\n",
                                    "Backing up Windows Protected Files",
                                    "Windows Protected Files BackupTest failed\n",
                                    "Windows Protected Files backup completed successfully\n"};

// Holds the state of a single run: totals, job key and staging descriptor have no reset, so a
// second backup needs a new object.
class backup_run {
 public:
  // When the job information cannot be had, the key stays an empty string and the catalogue calls
  // are made with that.
  explicit backup_run(bundle::BUNDLE_TRANSPORT_S& t) : t_(t) {
    _QR_JOBINFO job{};
    if (QrJobGetInfo(&job) == 0) std::memcpy(job_key_, job.cjobid, sizeof job.cjobid - 1);
  }

  int run();

 private:
  record_place place() {
    record_place at;
    at.data_offset = uint32_t(QrTransportDataOffset(&t_));
    at.sequence = QrTransportSequence(&t_);
    return at;
  }
  // The sequence number for the catalogue, the data offset and the sequence number again for
  // the record, in the order the set's writer expects them to be read.
  record_place object_place(int& catalogue_sequence) {
    catalogue_sequence = QrTransportSequence(&t_);
    return place();
  }
  void catalogue_object(const char* name, int sequence, uint32_t offset, int icon) {
    int seq = sequence, attrib = 0, ic = icon;
    uint32_t off = offset;
    AddFilesRecordEngine(name, name, "", job_key_, seq, off, attrib, ic, object_file_type);
  }
  void component_step(const step_texts& s, const std::function<bool()>& setup,
                      const std::function<bool()>& backup, bool progress_sent = false);
  bool database_step(const step_texts& s, const outside_database& db);
  void registry_step();
  void boot_files_step();
  void profiles_step();
  void hand_over_staging();
  void store_control_file();
  void record_totals();

  bundle::BUNDLE_TRANSPORT_S& t_;
  // The staging folder, opened once it passed its checks: what the run itself does inside
  // goes through it.
  xbase::file_descriptor staging_;
  char job_key_[9] = {};
  state_totals totals_;
};

// Runs setup, then backup, and writes the object record only when both succeeded, so a failed
// component leaves a message but no object in the set or the catalogue. An empty setup is skipped.
// The caller passes progress_sent when it has already sent the progress text itself.
void backup_run::component_step(const step_texts& s, const std::function<bool()>& setup,
                                const std::function<bool()>& backup, bool progress_sent) {
  if (!progress_sent) transport_message(t_, "%s", s.progress);
  if (setup && !setup()) {
    plugin_message(level_failure, t_, "%s", s.setup_failed);
    return;
  }
  set_status(s.status);
  if (!backup()) {
    plugin_message(level_failure, t_, "%s", s.test_failed);
    return;
  }
  // The place is taken after the backup, because the callback may itself have written to the set
  // and moved the offset and sequence.
  int catalogue_sequence = 0;
  const record_place at = object_place(catalogue_sequence);
  write_record(t_, object_record(s.name, at, s.icon, true), s.name);
  catalogue_object(s.name, catalogue_sequence, at.data_offset, s.icon);
  transport_message(t_, "%s", s.done);
}

// false when a stop check ended the backup.
bool backup_run::database_step(const step_texts& s, const outside_database& db) {
  const std::string staging = staging_folder();
  // The step is recognised by its address, not its contents; a copy of directory_step would not be
  // taken for it.
  const bool directory = &s == &directory_step;
  if (directory) {
    // Active Directory announces itself before an extra stop check. The flag passed to
    // component_step below then keeps the text from being sent twice.
    transport_message(t_, "%s", s.progress);
    if (stop_requested()) return false;
  }
  std::function<bool()> setup;
  // A component without a setup function leaves this empty and goes straight to its backup,
  // whereas one without a backup function counts as failed in the callback below.
  if (db.setup) setup = [&] { return db.setup(t_); };
  component_step(
      s, setup, [&] { return db.backup && db.backup(staging, t_); }, directory);
  // The result tells only whether to go on. A component that failed has already been reported, and
  // the run continues with the next.
  return !stop_requested();
}

void backup_run::registry_step() {
  const outside_components& c = components();
  // Where no registry backup is provided, registry_not_available stands in for its result and
  // takes the same path as a returned code.
  const int r = c.registry_backup ? c.registry_backup(staging_folder()) : registry_not_available;
  if (r != 0) {
    plugin_message(level_failure, t_, "Registry backup failed - Error %d\n", r);
    return;
  }
  int catalogue_sequence = 0;
  const record_place at = object_place(catalogue_sequence);
  write_record(t_, object_record("Registry", at, 15, true), "Registry");
  catalogue_object("Registry", catalogue_sequence, at.data_offset, 15);
  transport_message(t_, "Registry backup completed successfully\n");
}

void backup_run::boot_files_step() {
  // The system information is refreshed before the platform is tested; on any platform but NT the
  // step ends without a record or a message.
  GetSysStructVal(&siStruct());
  if (siStruct().platform_id != platform_win32_nt) return;
  set_status("Processing Boot Files...");
  transport_message(t_, "Backing up Boot files and Performance Monitor Configuration\n");
  int catalogue_sequence = 0;
  const record_place at = object_place(catalogue_sequence);
  // The record precedes the files here, the reverse of component_step, and its last argument is
  // false where that method passes true.
  write_record(t_, object_record("Boot Files", at, 7, false), "Boot Files");
  catalogue_object("Boot Files", catalogue_sequence, at.data_offset, 7);
  backup_boot_files(totals_, t_);
  // The second catalogue object reuses the sequence and offset of "Boot Files": the catalogue
  // shows two names for one object record in the set.
  catalogue_object("Performance Monitor Configuration", catalogue_sequence, at.data_offset, 7);
  transport_message(
      t_, "Boot files and Performance Monitor Configuration backup completed successfully\n");
}

void backup_run::profiles_step() {
  transport_message(t_, "Backing Up User Profile Files\n");
  set_status("Processing User Profile Files...");
  // This step adds no catalogue object and leaves the number unused, but object_place still reads
  // it first, so the sequence is read in the same order as in the other steps.
  int catalogue_sequence = 0;
  const record_place at = object_place(catalogue_sequence);
  write_record(t_, object_record("User Profile", at, 9, false), "User Profile");
  backup_profiles(totals_, t_);
  transport_message(t_, "User Profile backup completed successfully\n");
  write_record(t_, close_object, "");
}

void backup_run::hand_over_staging() {
  const std::string folder = staging_folder();
  // Staged copies hold secrets: only their owner reads them. Each is changed through its
  // own descriptor, and only a plain file with one name.
  const fs::entry_rule staged{fs::entry_kind::file, fs::any_owner, false, true};
  // The names are listed through the open descriptor, so the listing stays with the folder that
  // passed its checks even if the path should come to mean another one.
  for (const std::string& name : staged_names(staging_.get())) {
    const std::string host = folder + "/" + name;
    fs::guard_result why;
    const xbase::file_descriptor file(
        fs::guarded_openat(staging_.get(), name, O_RDONLY, staged, why));
    if (file.valid()) ::fchmod(file.get(), 0600);
    std::u16string windows;
    // The set names files by Windows path, so a file that maps to no drive cannot be handed over.
    // It is reported and the remaining files still go.
    if (fs::to_windows_path(host, windows) != fs::ok) {
      plugin_message(level_failure, t_, "Staged file outside every drive, not backed up: %s\n",
                     host.c_str());
      continue;
    }
    // Only a file that hand_over accepts adds to the totals.
    if (hand_over(t_, windows)) totals_.add(host);
  }
}

void backup_run::store_control_file() {
  const std::string host = staging_folder() + "/" + control_file_name;
  fs::guard_result why;
  const xbase::file_descriptor file(
      fs::guarded_openat(staging_.get(), control_file_name, O_WRONLY | O_CREAT | O_TRUNC,
                         fs::entry_rule{fs::entry_kind::file, fs::any_owner, false, true}, why));
  // The control file counts towards the totals only when its whole text was written.
  if (file.valid() && os::write_whole(file.get(), control_file_text, sizeof control_file_text))
    totals_.add(host);
  std::u16string windows;
  fs::to_windows_path(host, windows);
  bundle::set_field(t_.tag, plugin_tag);
  const std::string item = std::string(plugin_scheme) + fs::to_utf8(windows);
  // The field also has to hold the closing NUL, so the longest item that fits is one character
  // shorter than the array. A longer one is refused rather than cut, since a cut path would name a
  // different file.
  if (item.size() >= sizeof t_.path) {
    plugin_message(level_failure, t_, "Path too long, not backed up: %s\n", item.c_str());
    return;
  }
  bundle::set_field(t_.path, item.c_str());
  QrBackupFile(&t_, bundle_name, 1);
}

void backup_run::record_totals() {
  // The catalogue's columns are narrower than the totals: it stores the largest value it
  // holds and warns; an int carries at most INT_MAX on the way.
  int bytes = totals_.bytes > uint64_t(INT_MAX) ? INT_MAX : int(totals_.bytes);
  // The file count is capped in the same way, but only a capped byte count leads to the message
  // below.
  int files = totals_.files > uint64_t(INT_MAX) ? INT_MAX : int(totals_.files);
  // A difference means the cap was applied: 3000000000 bytes are recorded as 2147483647, and the
  // message gives both numbers.
  if (uint64_t(bytes) != totals_.bytes)
    plugin_message(level_failure, t_, "System State size of %llu bytes recorded as %d\n",
                   static_cast<unsigned long long>(totals_.bytes), bytes);
  UpdateSysStateSize(bytes, files);
}

int backup_run::run() {
  // Nothing is staged, and no system state is stored, where the service's own folder is not.
  create_staging_folder();
  std::string refused;
  // The descriptor is kept for the whole run; emptying, listing and opening staged files all start
  // from it. An invalid one ends the run before any record is written.
  staging_.reset(open_staging_folder(refused));
  if (!staging_.valid()) {
    plugin_message(level_failure, t_, "System State not backed up: %s\n", refused.c_str());
    return driver_stopped;
  }
  // Taken once and used for both the set's record and the catalogue entry, so that the two agree
  // on offset and sequence.
  const record_place opening = place();
  write_record(t_, plugin_record(opening), state_name);
  {
    int attrib = 0, icon = state_icon;
    uint32_t offset = opening.data_offset;
    AddDirRecordEngine(state_name, state_name, job_key_, "0", attrib, offset, icon,
                       opening.sequence, 0, object_file_type);
  }
  // Held in a local object, so the privilege lasts through all the steps below and ends with any
  // return.
  const privilege_hold backup(sec::privilege::backup, t_);
  // Leftovers of an earlier run must go before the first component stages anything, or
  // hand_over_staging would store them as part of this backup.
  empty_staging_folder(staging_.get());

  set_status("Processing registry files...");
  transport_message(t_, "Backing up registry\n");
  // A stop from here on returns without the closing record, the backed-up flag or the totals,
  // which are written only by a run that reaches its end.
  if (stop_requested()) return driver_stopped;
  registry_step();

  // The flags start cleared and the probe sets them for this machine; a component whose flag stays
  // clear is passed over without a message.
  component_set flags{};
  probe_components(flags, t_);
  const outside_components& c = components();
  if (flags[flag_directory] && !database_step(directory_step, c.active_directory))
    return driver_stopped;
  if (stop_requested()) return driver_stopped;
  if (flags[flag_certificates] && !database_step(certificates_step, c.certificates))
    return driver_stopped;
  if (flags[flag_cluster] && !database_step(cluster_step, c.cluster)) return driver_stopped;
  if (flags[flag_complus] && !database_step(complus_step, c.complus)) return driver_stopped;
  // SysVol has no setup, and its failure is only reported; a stop request is picked up by the
  // check that follows.
  if (flags[flag_sysvol])
    component_step(sysvol_step, nullptr, [&] { return backup_sysvol(t_) != 0; });
  // This is the last stop check that run() makes itself. Past it, the run goes on to the closing
  // record and the totals.
  if (stop_requested()) return driver_stopped;
  if (protected_files_wanted())
    component_step(protected_step, load_protected_files_provider,
                   [&] { return backup_protected_files(totals_, t_) != 0; });

  boot_files_step();
  profiles_step();
  set_status("Backing up System State");
  // This waits until the components are done, because the folder is listed once and a file staged
  // later would be missed.
  hand_over_staging();
  // Written after the listing above: an earlier control file would lie in the folder when it is
  // listed and could be stored a second time as an ordinary staged file.
  store_control_file();
  write_record(t_, close_plugin, "");
  transport_message(t_, "System State backup completed\n");
  // Set only once the closing record has been written, so a stopped run does not mark the job's
  // system state as backed up.
  if (engine::job_state* state = QrJobState())
    engine::atomic_flag_of(state->iSysState).store(sys_state_backed_up);
  record_totals();
  return driver_done;
}

}  // namespace

// Both stop flags count alike here, so a request to stop after the current file also ends the
// system state between steps. Without a job state there is nothing to ask and the answer is no.
bool stop_requested() {
  engine::job_state* state = QrJobState();
  return state != nullptr && (engine::atomic_flag_of(state->StopImmed).load() != 0 ||
                              engine::atomic_flag_of(state->StopAfterFile).load() != 0);
}

// The run object lives only for this call, so the totals and the staging descriptor do not carry
// over to the next backup.
int backup_system_state(bundle::BUNDLE_TRANSPORT_S& t) {
  backup_run run(t);
  return run.run();
}

}  // namespace qr::sysstate
