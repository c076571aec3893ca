/*
 * Builds the next SYSTEM hive from a saved one and the running system's progress keys, in steps
 * that each need the one before. Leftover files go first, the saved hive is copied, the live keys
 * are saved to files, the copy is loaded and the files are restored into it, and the result is
 * saved, unloaded and posted. The first failing step is logged and its code returned. The steps
 * pass their data through fixed file names in the current directory and one fixed registry key, so
 * two merges must not run at once and the directory must not change on the way.
 */
#include "plugins/sysstate/system_merge.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/fs/guarded_open.h"
#include "platform/fs/name_mapping.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/saved_keys.h"
#include "platform/xbase/codes.h"
#include "platform/xbase/file_io.h"
#include "plugins/sysstate/registry_log.h"

namespace qr::sysstate {
namespace {

// Each file name used by the steps below has to be listed here. A leftover QORSYS.QOR, for one,
// would make the next merge's copy fail, as that file must be new.
constexpr const char* work_files[] = {"QORSYS.QOR", "QORADRIP.QOR", "QORCSRIP.QOR", "QORSYSM.QOR",
                                      "QORSYSM.BAK"};

void delete_work_files() {
  // The results are ignored because a missing file is the normal case. Where the name is a link,
  // unlink takes away the link and not what it points to.
  for (const char* name : work_files) ::unlink(name);
}

// Copies the staged work file to QORSYS.QOR in the current directory, the program folder
// that members may write too: the copy is a new file of the caller's own, made where no name
// stood (a link or file a member put there since the work files went is refused, never
// followed), and read from a plain file reached with no link. 0 or the failing call's errno.
int copy_work_file(const std::string& work_file) {
  const fs::entry_rule plain{fs::entry_kind::file, fs::any_owner, false, true};
  fs::guard_result why;
  const xbase::file_descriptor from(fs::guarded_open(work_file, O_RDONLY, plain, why));
  // A file refused by the rule may come without an error number; EINVAL stands in, since 0 would
  // tell the caller that the copy was made.
  if (!from.valid()) return why.error != 0 ? why.error : EINVAL;
  const xbase::file_descriptor here(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!here.valid()) return errno;
  // O_EXCL makes the call fail when the name exists, which is why merge_system_key deletes the
  // work files just before.
  const xbase::file_descriptor to(
      fs::guarded_openat(here.get(), "QORSYS.QOR", O_WRONLY | O_CREAT | O_EXCL,
                         fs::entry_rule{fs::entry_kind::file, ::geteuid(), true, true}, why));
  if (!to.valid()) return why.error != 0 ? why.error : EEXIST;
  char buffer[65536];
  // A read that doesn't fill the buffer marks the end: 100000 bytes go as 65536 and 34464. A file
  // of exactly 65536 bytes takes a second read, which gets 0 bytes and writes nothing.
  for (uint64_t at = 0;; at += sizeof buffer) {
    size_t got = 0;
    if (xbase::read_at(from.get(), buffer, sizeof buffer, at, got) != xbase::code::success ||
        (got > 0 && xbase::write_at(to.get(), buffer, got, at) != xbase::code::success))
      return EIO;
    if (got < sizeof buffer) return 0;
  }
}

// One "restore in progress" key: where it lives, where it goes in the loaded copy, its file
// and the words of its lines.
struct progress_key {
  // Both paths name the same key: this one in the running system, the next one relative to a
  // numbered control set of the loaded copy.
  const char16_t* live;
  const char* below_control_set;
  const char* file;
  const char* tag;
};

constexpr progress_key directory_key{directory_restore_key, "Services\\NTDS\\Restore In Progress",
                                     "QORADRIP.QOR", "AD"};
constexpr progress_key certificates_key{certificates_restore_key,
                                        "Services\\CertSvc\\Configuration\\RestoreInProgress",
                                        "QORCSRIP.QOR", "CS"};

// Writes the live key to p.file, where merge_live_key later picks it up; both must therefore run
// under the same flag.
int save_live_key(const progress_key& p) {
  reg::key live;
  reg::result r = reg::key::create(reg::hive::local_machine, p.live, live);
  if (r != reg::ok) {
    registry_log("Couldn't open current SYSTEM w/%s RIP key. Error: %d\n", p.tag, int(r));
    return r;
  }
  registry_log("Opened current SYSTEM w/%s RIP key successfully\n", p.tag);
  r = reg::save_key(live, p.file);
  if (r != reg::ok) {
    registry_log("Couldn't save current SYSTEM w/%s RIP key. Error: %d\n", p.tag, int(r));
    return r;
  }
  registry_log(" Current SYSTEM w/%s RIP key saved to %s\n", p.tag, p.file);
  return 0;
}

int merge_live_key(const progress_key& p, const std::string& control_set) {
  // With "ControlSet001" the directory key's path becomes
  // QORSYS\ControlSet001\Services\NTDS\Restore In Progress.
  const std::string path = "QORSYS\\" + control_set + "\\" + p.below_control_set;
  reg::key target;
  reg::result r = reg::key::create(reg::hive::local_machine, fs::from_utf8(path), target);
  if (r != reg::ok) {
    registry_log("Couldn't create %s key. Error: %d\n", path.c_str(), int(r));
    return r;
  }
  registry_log("Created %s key successfully\n", path.c_str());
  r = reg::restore_key(target, p.file);
  if (r != reg::ok) {
    registry_log("Couldn't restore %s RIP subkey with backup data from %s. Error: %d\n", p.tag,
                 p.file, int(r));
    return r;
  }
  registry_log("Restored %s RIP subkey with backup data from %s\n", p.tag, p.file);
  return 0;
}

// Steps on the loaded work key: 0 or the failing call's code.
int merge_into_loaded(const merge_flags& flags) {
  reg::key select;
  reg::result r = reg::key::open(reg::hive::local_machine, u"QORSYS\\Select", select);
  if (r != reg::ok) {
    registry_log("Couldn't open QORSYS\\Select for Query.Error: %d\n", int(r));
    return r;
  }
  registry_log("Opened QORSYS\\Select for Query successfully\n");
  // CurrentControlSet exists only in the running system. In a loaded hive the number of the
  // current set has to be read from its Select key.
  uint32_t current = 0;
  r = select.query_dword(u"Current", current);
  if (r != reg::ok) {
    registry_log("Couldn't query QORSYS\\Select\\Current.Error: %d\n", int(r));
    return r;
  }
  registry_log("Retrieved QORSYS\\Select\\Current Value successfully: %d\n", int(current));
  char control_set[32];
  // Three digits at least: 1 gives "ControlSet001" and 12 gives "ControlSet012". Even a ten-digit
  // number needs only 21 bytes with its zero byte.
  std::snprintf(control_set, sizeof control_set, "ControlSet%03u", current);
  if (flags.directory)
    if (const int m = merge_live_key(directory_key, control_set); m != 0) return m;
  if (flags.certificates)
    if (const int m = merge_live_key(certificates_key, control_set); m != 0) return m;
  // The key objects of this function end with it, before merge_system_key unloads the hive they
  // belong to. Keep them local here.
  reg::key merged;
  r = reg::key::create(reg::hive::local_machine, merge_work_key, merged);
  if (r != reg::ok) {
    registry_log("Couldn't open merged QORSYS key. Error: %d\n", int(r));
    return r;
  }
  registry_log("Opened current QORSYS key successfully\n");
  r = reg::save_key(merged, "QORSYSM.QOR");
  if (r != reg::ok) {
    registry_log("Couldn't save merged QORSYS key to QORSYSM.QOR. Error: %d\n", int(r));
    return r;
  }
  registry_log("QORSYS merged key saved successfully to QORSYSM.QOR\n");
  // A failed flush is only logged; the merge still counts as done.
  registry_log(reg::flush_key(merged) == reg::ok ? "QORSYSM.QOR flushed successfully\n"
                                                 : "QORSYSM.QOR not flushed!\n");
  return 0;
}

}  // namespace

int merge_system_key(const std::string& work_file, const merge_flags& flags) {
  registry_log("\n");
  delete_work_files();
  if (const int error = copy_work_file(work_file); error != 0) {
    registry_log("Couldn't make local copy of backed up SYSTEM key. Error: %d\n", error);
    return merge_copy_failed;
  }
  registry_log("Copied backed up SYSTEM key file to local QORSYS.QOR\n");
  // The live keys are saved before the work key is loaded, so a failure here can return at once
  // with nothing to unload.
  if (flags.directory)
    if (const int r = save_live_key(directory_key); r != 0) return r;
  if (flags.certificates)
    if (const int r = save_live_key(certificates_key); r != 0) return r;
  reg::result r = reg::load_key(reg::hive::local_machine, merge_work_key, "QORSYS.QOR");
  if (r != reg::ok) {
    registry_log("Couldn't load temp QORSYS key with back up data from QORSYS.QOR. Error: %d\n",
                 int(r));
    return r;
  }
  registry_log("Loaded temp QORSYS key with back up data from QORSYS.QOR\n");
  // The result is held back instead of returned, because from here on the hive is loaded and has
  // to be unloaded first.
  const int merged = merge_into_loaded(flags);
  // Unloaded whatever happened, so that the next merge finds no work key in its way.
  r = reg::unload_key(reg::hive::local_machine, merge_work_key);
  // The merge's own failure outranks one of the unloading, which is then neither logged nor
  // returned.
  if (merged != 0) return merged;
  if (r != reg::ok) {
    registry_log("Couldn't unload temp QORSYS key. Error: %d\n", int(r));
    return r;
  }
  registry_log("Temp QORSYS key unloaded successfully\n");
  // Reached only when the merge and the unloading both succeeded, so a half-merged hive is not
  // posted.
  r = reg::replace_key(reg::hive::local_machine, u"SYSTEM", "QORSYSM.QOR", "QORSYSM.BAK");
  if (r != reg::ok) {
    registry_log("Couldn't replace SYSTEM key from QORSYSM.QOR. Error: %d\n", int(r));
    return r;
  }
  registry_log("Replaced (posted) SYSTEM key succesfully from QORSYSM.QOR\n");
  delete_work_files();
  return 0;
}

}  // namespace qr::sysstate
