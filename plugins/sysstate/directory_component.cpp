/*
 * Takes the directory through its provider's backup and restore sequences, while a database_stream
 * local to each run holds the context handle and the open files. A backup checks that the service
 * is online, prepares a context, saves the token, writes both sets, truncates the logs and ends
 * the context. A restore reads the set header first, insists that the service is stopped, hands
 * the saved token back and maps the locations before files and logs are read. Once a restore
 * context may be open, control has to reach finish_restore.
 */
#include "plugins/sysstate/directory_component.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>

#include "platform/os/whole_write.h"
#include "platform/winbackup/computer_name.h"
#include "plugins/sysstate/database_stream.h"
#include "plugins/sysstate/plugin_messages.h"
#include "plugins/sysstate/sysstate_texts.h"

namespace qr::sysstate {
namespace {

// load() looks these up in order and stops at the first one missing, so a single name is reported
// even when several are absent.
constexpr const char* entry_points[] = {
    "DsIsNTDSOnlineW",        "DsBackupPrepareW",         "DsBackupGetDatabaseNamesW",
    "DsBackupOpenFileW",      "DsBackupRead",             "DsBackupClose",
    "DsBackupGetBackupLogsW", "DsBackupTruncateLogs",     "DsBackupEnd",
    "DsBackupFree",           "DsRestoreGetDatabaseLocationsW", "DsRestorePrepareW",
    "DsRestoreRegisterW",     "DsRestoreRegisterComplete", "DsRestoreEnd",
    "DsSetCurrentBackupLogW", "DsSetAuthIdentityW"};

// Negative results alone count as failure: 0x80004005 read as int32_t is below zero, while 1 is
// not. Callers that also refuse positive results compare with 0 themselves.
bool failed(int32_t r) { return r < 0; }

}  // namespace

int read_whole_file(const std::string& path, std::vector<uint8_t>& bytes) {
  // With O_NOFOLLOW a symbolic link as the last path component makes the open fail instead of
  // redirecting the read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno;
  // Emptied only once the file is open, so a failed open leaves the caller's bytes as they were. A
  // later read error leaves the part read so far.
  bytes.clear();
  uint8_t buffer[4096];
  int error = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // errno is saved before the close below, which may overwrite it. A count of 0 is the end of
    // the file and leaves error at 0.
    if (n < 0) error = errno;
    if (n <= 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return error;
}

int write_whole_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return errno;
  const int error = os::write_whole(fd, bytes.data(), bytes.size()) ? 0 : errno;
  ::close(fd);
  return error;
}

int ad_backup_api::load(bundle::BUNDLE_TRANSPORT_S& t) {
  // The name is kept after the first success, so later loads skip the lookup. A failed lookup
  // leaves it empty and is tried again.
  if (server_.empty()) {
    server_ = winbackup::computer_name();
    if (server_.empty()) {
      plugin_message(level_failure, t, "Failed to get ServerName\n");
      return 0;
    }
  }
  if (!library_.load()) return 0;
  for (const char* name : entry_points) {
    const int error = library_.lookup(name);
    if (error == 0) continue;
    const std::string entry(name);
    if (entry == "DsSetCurrentBackupLogW")
      transport_message(t, "LOG_ERROR, Failed GetProcAddress - %s, err=%d\n", name, error);
    else if (entry == "DsRestoreGetDatabaseLocationsW")
      transport_message(t, "Failed GetProcAddress - %s, err=%d\n", name, error);
    else
      plugin_message(level_failure, t, "Failed GetProcAddress - %s, err=%d\n", name, error);
    return 0;
  }
  return 1;
}

int ad_backup_api::is_online(bool& running, bundle::BUNDLE_TRANSPORT_S&) {
  bool on = false;
  // On failure `running` keeps the caller's value, so the return value has to be checked first.
  if (failed(library_.is_online(on))) return 0;
  running = on;
  return 1;
}

bool ad_backup_api::backup_steps(const std::string& staging, database_stream& s,
                                 bundle::BUNDLE_TRANSPORT_S& t) {
  bool running = false;
  if (const int32_t r = library_.is_online(running); failed(r)) {
    plugin_message(level_failure, t, "Failed DsIsNTDSOnline, hr=%" PRIx32 ", err=%d\n",
                   uint32_t(r), 0);
    return false;
  }
  if (!running) {
    plugin_message(level_failure, t, "Server is not online\n");
    return false;
  }
  std::vector<uint8_t> token;
  // Any result but 0 stops the backup here, though only a negative one is reported.
  if (const int32_t r = library_.backup_prepare(token, s.handle); r != 0) {
    if (failed(r))
      plugin_message(level_failure, t, "Failed Backup Prep, hr=%" PRIx32 ", err=%d\n",
                     uint32_t(r), 0);
    return false;
  }
  const std::string token_path = staging + "/" + token_file_name;
  // The token is stored before any database file is copied, because prepare_restore() cannot open
  // a restore context without it.
  if (const int error = write_whole_file(token_path, token); error != 0) {
    plugin_message(level_failure, t, "There was an error (%d) writing the token file (%s).\n",
                   error, token_path.c_str());
    return false;
  }
  if (!s.open_for_writing(staging + "/" + directory_stream_name, t)) return false;
  std::vector<std::u16string> names;
  if (const int32_t r = library_.database_names(s.handle, names); failed(r)) {
    plugin_message(level_failure, t, "Failed GetDatabaseNames, hr=%" PRIx32 ", err=%d\n",
                   uint32_t(r), 0);
    return false;
  }
  // A file that could not be copied leaves the logs untruncated.
  if (!s.write_sets(names, t)) return false;
  // Reached only after both sets were staged completely, since the logs removed here are then held
  // in the stream file.
  if (truncate_logs != 0) {
    if (const int32_t r = library_.truncate_logs(s.handle); failed(r)) {
      plugin_message(level_failure, t, "Failed DSBkTrnkLogs, hr=%" PRIx32 ", err=%d\n",
                     uint32_t(r), 0);
      return false;
    }
  }
  const int32_t r = library_.backup_end(s.handle);
  // Cleared before the result is looked at, so that the end_backup() in backup() does not end the
  // same context a second time when this call failed.
  s.handle = 0;
  if (failed(r)) {
    plugin_message(level_failure, t, "Failed BkEnd, hr=%" PRIx32 ", err=%d\n", uint32_t(r), 0);
    return false;
  }
  return true;
}

int ad_backup_api::backup(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t) {
  // Owned here and not in backup_steps(), so each early return there still passes through
  // end_backup().
  database_stream s(library_);
  const bool done = backup_steps(staging, s, t);
  // Whatever failed after the prepare, the backup context ends here.
  s.end_backup();
  return done ? 1 : 0;
}

bool ad_backup_api::prepare_restore(const std::string& staging, database_stream& s,
                                    bundle::BUNDLE_TRANSPORT_S& t) {
  const std::string token_path = staging + "/" + token_file_name;
  std::vector<uint8_t> token;
  if (const int error = read_whole_file(token_path, token); error != 0) {
    plugin_message(level_failure, t,
                   "There was an error (%d) reading the Expiry Token file (%s).\n", error,
                   token_path.c_str());
    return false;
  }
  if (const int32_t r = library_.restore_prepare(&token, s.handle); r != 0) {
    if (failed(r))
      plugin_message(level_failure, t, "Failed Restore Prep, hr=%" PRIx32 ", err=%d\n",
                     uint32_t(r), 0);
    else
      plugin_message(level_failure, t, "ERROR: DsRestorePrepare failed: %" PRIx32 "\n",
                     uint32_t(r));
    return false;
  }
  std::vector<std::u16string> locations;
  if (library_.database_locations(s.handle, locations) != 0) return false;
  // Each location is accepted by add_location() before its folder is used, and one refusal fails
  // the whole preparation.
  for (const std::u16string& location : locations) {
    if (!s.add_location(location)) {
      plugin_message(level_failure, t, "ERROR! Directory could not be matched for restore\n");
      return false;
    }
    // The low byte of the first character is the type and the rest is the path: 0x82 followed by
    // "C:\NTDS" sets log_folder to "C:\NTDS". If a type occurs twice, the later location wins.
    const uint8_t type = uint8_t(location[0] & 0xFF);
    if (type == 0x82) s.log_folder = location.substr(1);
    if (type == 0x83) s.checkpoint_folder = location.substr(1);
  }
  // Relies on the first set header, which restore() has read before it calls this method.
  s.prepare_restore_map();
  return true;
}

int ad_backup_api::restore(const std::string& staging, bundle::BUNDLE_TRANSPORT_S& t) {
  database_stream s(library_);
  if (!s.open_for_reading(staging + "/" + directory_stream_name, t)) return 0;
  bool running = false;
  if (const int32_t r = library_.is_online(running); failed(r)) {
    plugin_message(level_failure, t, "Failed DsIsNTDSOnline, hr=%" PRIx32 ", err=%d\n",
                   uint32_t(r), 0);
    return 0;
  }
  // The opposite of the backup's condition. No restore context exists yet, so returning directly
  // leaves nothing to end.
  if (running) {
    plugin_message(level_failure, t, "Active Directory is running.  Restore has failed.");
    return 0;
  }
  if (!s.read_database_set(t)) return 0;
  // A failed preparation does not return, because it may already have opened a context. Clearing
  // go_on makes finish_restore() abort and end it.
  if (!prepare_restore(staging, s, t)) s.go_on = false;
  s.read_database_files(t);
  s.read_log_files(t);
  // Registered, or aborted: the context ends on every path.
  return s.finish_restore(t) ? 1 : 0;
}

}  // namespace qr::sysstate
