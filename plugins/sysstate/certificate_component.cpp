/*
 * Backs up and restores the certificate database through the server's own library. A backup needs
 * the server online and copies the databases into a stream in the staging folder, with a second
 * file listing their locations; a restore needs the server down and uses both files. load() has to
 * succeed first, since it opens the status file and looks up the library's entry points. Backup
 * failures are mostly recorded in that status file, restore failures in the job's messages. A
 * database_stream carries the context handle through either direction.
 */
#include "plugins/sysstate/certificate_component.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/fs/name_mapping.h"
#include "platform/winbackup/computer_name.h"
#include "platform/winbackup/installed_services.h"
#include "plugins/sysstate/database_locations.h"
#include "plugins/sysstate/database_stream.h"
#include "plugins/sysstate/plugin_messages.h"
#include "plugins/sysstate/privilege_hold.h"
#include "plugins/sysstate/sysstate_texts.h"

namespace qr::sysstate {
namespace {

// The order matters: load() picks the spelling of its message by index. Entry 14 is
// CertSrvRestoreRegisterW, so a name inserted before it has to move the boundary below as well.
constexpr const char* entry_points[] = {
    "CertSrvBackupClose",          "CertSrvBackupEnd",
    "CertSrvBackupFree",           "CertSrvBackupGetBackupLogsW",
    "CertSrvBackupGetDatabaseNamesW", "CertSrvBackupGetDynamicFileListW",
    "CertSrvBackupOpenFileW",      "CertSrvBackupPrepareW",
    "CertSrvBackupRead",           "CertSrvBackupTruncateLogs",
    "CertSrvIsServerOnlineW",      "CertSrvRestoreEnd",
    "CertSrvRestoreGetDatabaseLocationsW", "CertSrvRestorePrepareW",
    "CertSrvRestoreRegisterW",     "CertSrvRestoreRegisterComplete",
    "CertSrvServerControlW"};
// The last three are reported with the library's own spelling of the text.
constexpr size_t first_misspelt_entry = 14;

// Results follow the HRESULT convention, in which only negative values are failures; a positive
// one passes this test although it is not 0.
bool failed(int32_t r) { return r < 0; }

}  // namespace

// Replaces both status values and saves at once, so the file holds the latest outcome and not a
// history.
void cert_backup_api::write_backup_status(bool ok, const char* format, ...) {
  status_.set("backup.status", ok ? "ok" : "failed");
  va_list args;
  va_start(args, format);
  unistr text;
  unistr::vformat(text, format, args);
  va_end(args);
  status_.set("backup.status.description", text);
  status_.save();
}

// Returns 1 when the component can be used and 0 otherwise. The status file is loaded first
// because the later failures are written into it.
int cert_backup_api::load(bundle::BUNDLE_TRANSPORT_S& t) {
  status_.load(certificate_status_file);
  // Anyone of the group may put something else at the status file's name: the component is
  // then reported unreadable (in the job's log, and in the service's own for the probe at its
  // start, when no job runs) and left out, and the rest of the system state goes on.
  if (!status_.refusal().empty()) {
    plugin_message(level_failure, t, "Certificate services: %s\n", status_.refusal().c_str());
    std::fprintf(stderr, "Certificate services unreadable: %s\n", status_.refusal().c_str());
    return 0;
  }
  // The name is kept in the object, so a repeated load does not ask for it again.
  if (server_.empty()) {
    server_ = winbackup::computer_name();
    if (server_.empty()) {
      write_backup_status(false, "failed to get ServerName");
      return 0;
    }
  }
  if (!library_.load()) {
    write_backup_status(false, "failed to load certadm.dll err=%d", 126);
    return 0;
  }
  // Every entry point is looked up before any is used, so a library lacking one is turned down
  // here and not halfway through a backup. The first missing name ends the search.
  for (size_t i = 0; i < std::size(entry_points); ++i) {
    const int error = library_.lookup(entry_points[i]);
    if (error == 0) continue;
    write_backup_status(false,
                        i < first_misspelt_entry ? "Failed GetProcAddress - %s, err=%d"
                                                 : "Faild GetProcAddress - %s, err=%d",
                        entry_points[i], error);
    return 0;
  }
  return 1;
}

// The return value is 1 in either case; the answer is in installed.
int cert_backup_api::QueryCertServ(bool& installed, bundle::BUNDLE_TRANSPORT_S&) {
  installed = winbackup::service_installed(certificate_service);
  return 1;
}

bool cert_backup_api::backup_steps(const std::string& staging, database_stream& s,
                                   bundle::BUNDLE_TRANSPORT_S& t) {
  bool running = false;
  if (const int32_t r = library_.is_online(running); failed(r)) {
    write_backup_status(false, "failed call: IsOnline, hr=%" PRIx32 ", err=%d", uint32_t(r), 0);
    return false;
  }
  if (!running) {
    write_backup_status(false, "failed: server not online");
    return false;
  }
  std::vector<uint8_t> no_token;
  // Any result but 0 stops the backup, yet only a negative one is written to the status file; a
  // positive one ends it without a status entry.
  if (const int32_t r = library_.backup_prepare(no_token, s.handle); r != 0) {
    if (failed(r))
      write_backup_status(false, "failed call: Backup Prepare, hr=%" PRIx32 ", err=%d",
                          uint32_t(r), 0);
    return false;
  }
  if (!s.open_for_writing(staging + "/" + certificate_stream_name, t)) return false;
  std::vector<std::u16string> locations;
  if (const int32_t r = library_.database_locations(s.handle, locations); failed(r)) {
    write_backup_status(false, "failed call: Get DB Location, hr=%" PRIx32 ", err=%d",
                        uint32_t(r), 0);
    return false;
  }
  std::vector<database_location> kept;
  // The first character of each location is its type and the rest its path: "LC:\Logs" becomes
  // type 'L' with path "C:\Logs". Empty strings are dropped because they have no first character
  // to read.
  for (const std::u16string& l : locations)
    if (!l.empty()) kept.push_back({uint8_t(l[0] & 0xFF), fs::to_utf8(l.substr(1))});
  {
    // prepare_restore reads this file back from the staging folder under the same name, so a
    // failed write fails the backup.
    std::ofstream out(staging + "/" + locations_file_name, std::ios::binary | std::ios::trunc);
    out << locations_text(kept);
    if (!out) {
      plugin_message(level_failure, t, "Unable to write %s\n", locations_file_name);
      return false;
    }
  }
  std::vector<std::u16string> names;
  if (const int32_t r = library_.database_names(s.handle, names); failed(r)) {
    write_backup_status(false, "failed call: Get DB Names, hr=%" PRIx32 ", err=%d", uint32_t(r), 0);
    return false;
  }
  // A file that could not be copied leaves the logs untruncated.
  if (!s.write_sets(names, t)) return false;
  // Logs are truncated only after the database sets were written; until then they may still be
  // needed.
  if (truncate_logs != 0) {
    if (const int32_t r = library_.truncate_logs(s.handle); failed(r)) {
      write_backup_status(false, "failed call: Trunkate Logs, hr=%" PRIx32 ", err=%d",
                          uint32_t(r), 0);
      return false;
    }
  }
  std::vector<std::u16string> dynamic;
  if (const int32_t r = library_.dynamic_files(s.handle, dynamic); failed(r)) {
    write_backup_status(false, "failed call: Get Dynamic File List, hr=%" PRIx32 ", err=%d",
                        uint32_t(r), 0);
    return false;
  }
  const int32_t r = library_.backup_end(s.handle);
  // Cleared before the result is examined, so that backup(), which calls end_backup on every path,
  // does not find the handle of a context already ended here.
  s.handle = 0;
  if (failed(r)) {
    write_backup_status(false, "failed call: Backup End, hr=%" PRIx32 ", err=%d", uint32_t(r), 0);
    return false;
  }
  return true;
}

int cert_backup_api::backup(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t) {
  // The provider's backup context is for holders of the backup privilege only.
  const privilege_hold privilege(sec::privilege::backup, t);
  // Declared after the privilege and therefore destroyed before it, so the stream is cleaned up
  // while the privilege is still held.
  database_stream s(library_);
  const bool done = backup_steps(staging, s, t);
  // Whatever failed after the prepare, the backup context ends here.
  s.end_backup();
  return done ? 1 : 0;
}

bool cert_backup_api::prepare_restore(const std::string& staging, database_stream& s,
                                      bundle::BUNDLE_TRANSPORT_S& t) {
  // Unlike most calls here, anything but 0 is an error, and the handle is cleared so that no later
  // step uses it.
  if (const int32_t r = library_.restore_prepare(nullptr, s.handle); r != 0) {
    plugin_message(level_failure, t, "ERROR: CrtSrvRestorePrepare failed: %" PRIx32 "\n",
                   uint32_t(r));
    s.handle = 0;
    return false;
  }
  std::ifstream in(staging + "/" + locations_file_name, std::ios::binary);
  if (!in) {
    plugin_message(level_failure, t, "failed to open certDBLoc.txt\n");
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  // The locations come back from the set: only local drive paths become targets.
  std::string lines = text.str();
  std::string cleaned;
  std::istringstream each(lines);
  for (std::string line; std::getline(each, line);) {
    // Carriage returns and blank lines are removed before parsing: "LC:\Logs", CR, LF and an empty
    // line become "LC:\Logs" and a single LF.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) cleaned += line + "\n";
  }
  const auto locations = read_locations(cleaned);
  // One unacceptable line rejects the whole list, and so does a list longer than location_limit;
  // nothing has been added to the stream by then.
  if (!locations || locations->size() > location_limit) {
    plugin_message(level_failure, t,
                   "certDBLoc.txt names a location that is not a local drive path\n");
    return false;
  }
  for (const database_location& l : *locations) {
    const std::u16string path = fs::from_utf8(l.path);
    s.add_location(char16_t(l.type) + path);
    // Types 'L' and 'C' also name the log and checkpoint folders. If a type occurs more than once,
    // the last entry wins.
    if (l.type == 'L') s.log_folder = path;
    if (l.type == 'C') s.checkpoint_folder = path;
  }
  s.prepare_restore_map();
  return true;
}

// Returns 0 on success and 1 on failure, the opposite of backup().
int cert_backup_api::restore(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t) {
  database_stream s(library_);
  if (!s.open_for_reading(staging + "/" + certificate_stream_name, t)) return 1;
  bool running = false;
  if (const int32_t r = library_.is_online(running); failed(r)) {
    plugin_message(level_failure, t, "Failed IsOnline, hr=%" PRIx32 ", err=%d\n", uint32_t(r), 0);
    return 1;
  }
  // The reverse of the backup's condition: here a running server stops the restore before a
  // context is prepared.
  if (running) {
    plugin_message(level_failure, t, "Server is is online - please shut it down\n");
    return 1;
  }
  if (!s.read_database_set(t)) return 1;
  // A failed preparation does not return here. It clears go_on and lets the calls below run, so
  // that finish_restore is still reached and can close the context.
  if (!prepare_restore(staging, s, t)) s.go_on = false;
  s.read_database_files(t);
  s.read_log_files(t);
  // Registered, or aborted: the context ends on every path.
  return s.finish_restore(t) ? 0 : 1;
}

}  // namespace qr::sysstate
