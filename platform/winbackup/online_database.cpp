/*
 * Emulates both backup libraries with files in a provider folder. A backup goes from
 * backup_prepare through the lists, open_file, read and close_file to backup_end; a restore goes
 * from restore_prepare through the two registration calls to restore_end. The "context" file is
 * the lock that all objects on the folder share, while handle_ ties the open context to the one
 * object that made it. The library calls look for an injected fault before they test their own
 * conditions, and they read the folder's state afresh, so a change on disk counts at once.
 */
#include "platform/winbackup/online_database.h"

#include <fcntl.h>
#include <sys/capability.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/os/whole_write.h"
#include "platform/registry/reg_key.h"
#include "platform/winbackup/provider_root.h"

namespace qr::winbackup {
namespace {

// Indexes both name tables below, whose entries must keep this order; call_count only sizes them.
enum call {
  call_is_online,
  call_backup_prepare,
  call_database_names,
  call_log_names,
  call_dynamic_files,
  call_locations,
  call_open_file,
  call_read,
  call_close,
  call_truncate,
  call_backup_end,
  call_restore_prepare,
  call_register,
  call_register_complete,
  call_restore_end,
  call_count
};

// The entry point of each call in the two libraries, by which faults name them.
constexpr const char* directory_calls[call_count] = {
    "DsIsNTDSOnlineW", "DsBackupPrepareW", "DsBackupGetDatabaseNamesW", "DsBackupGetBackupLogsW",
    "", "DsRestoreGetDatabaseLocationsW", "DsBackupOpenFileW", "DsBackupRead", "DsBackupClose",
    "DsBackupTruncateLogs", "DsBackupEnd", "DsRestorePrepareW", "DsRestoreRegisterW",
    "DsRestoreRegisterComplete", "DsRestoreEnd"};
constexpr const char* certificate_calls[call_count] = {
    "CertSrvIsServerOnlineW", "CertSrvBackupPrepareW", "CertSrvBackupGetDatabaseNamesW",
    "CertSrvBackupGetBackupLogsW", "CertSrvBackupGetDynamicFileListW",
    "CertSrvRestoreGetDatabaseLocationsW", "CertSrvBackupOpenFileW", "CertSrvBackupRead",
    "CertSrvBackupClose", "CertSrvBackupTruncateLogs", "CertSrvBackupEnd",
    "CertSrvRestorePrepareW", "CertSrvRestoreRegisterW", "CertSrvRestoreRegisterComplete",
    "CertSrvRestoreEnd"};

// The live keys a registered restore marks.
constexpr char16_t directory_progress_key[] =
    u"SYSTEM\\CurrentControlSet\\Services\\NTDS\\Restore In Progress";
constexpr char16_t certificate_progress_key[] =
    u"SYSTEM\\CurrentControlSet\\Services\\CertSvc\\Configuration\\RestoreInProgress";

// Any provider other than ntds_provider gets the certificate names.
const char* call_name(const std::string& provider, call c) {
  return provider == ntds_provider ? directory_calls[c] : certificate_calls[c];
}

// Whether the calling thread holds `capability` in its effective set.
bool thread_holds(cap_value_t capability) {
  // On Linux this reads the capabilities of the calling thread, not of the whole process, so one
  // thread may be refused while another is let through.
  cap_t state = ::cap_get_proc();
  if (state == nullptr) return false;
  cap_flag_value_t value = CAP_CLEAR;
  const bool held = ::cap_get_flag(state, capability, CAP_EFFECTIVE, &value) == 0 && value == CAP_SET;
  ::cap_free(state);
  return held;
}

// Shared by all objects of the process and atomic, so objects on different threads draw different
// handles until the counter wraps.
std::atomic<context_handle> next_handle{0x5A000001};

bool exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// A file that is missing gives the same empty string as an empty file; the callers rely on this
// for their defaults.
std::string text_of(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A list file: "TT path" lines, each given back as the type character and the path.
std::vector<std::u16string> list_of(const std::string& path) {
  std::vector<std::u16string> out;
  std::istringstream in(text_of(path));
  for (std::string line; std::getline(in, line);) {
    // Drops the carriage return of a file with Windows line ends, which would otherwise become
    // part of the path.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Skips lines without room for a type, a blank and a path. "01 C:\db\a.edb" passes and gives
    // the character 1 followed by C:\db\a.edb.
    if (line.size() < 4 || line[2] != ' ') continue;
    const unsigned type = unsigned(std::stoul(line.substr(0, 2), nullptr, 16));
    out.push_back(char16_t(type) + fs::from_utf8(line.substr(3)));
  }
  return out;
}

std::string hex(uint32_t n) {
  // Eight digits are the most a 32-bit number needs, so the text fits with its terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%X", n);
  return text;
}

}  // namespace

// Releases only the descriptor. The "context" file outlives the object, so a context has to be
// ended by backup_end or restore_end before the object goes.
online_database::~online_database() {
  if (file_ >= 0) ::close(file_);
}

std::string online_database::folder() const { return provider_folder(provider_); }

int32_t online_database::fault(const char* call) const { return injected_fault(call); }

bool online_database::load() const { return provider_present(provider_); }

int online_database::lookup(const char* entry_point) const {
  // The prefix keeps a missing entry point apart from a failing call of the same name. Whatever
  // code the fault carries, the answer is system_error_proc_not_found.
  return fault((std::string("GetProcAddress:") + entry_point).c_str()) != 0
             ? system_error_proc_not_found
             : 0;
}

int32_t online_database::is_online(bool& running) const {
  // On a fault `running` is left as the caller had it.
  if (int32_t f = fault(call_name(provider_, call_is_online))) return f;
  running = exists(folder() + "/online");
  return 0;
}

// An object without a context holds 0 too, so without the first test a handle that was never
// filled would match it.
bool online_database::owns(context_handle handle) const { return handle != 0 && handle == handle_; }

int32_t online_database::open_context_of(const char* kind, context_handle& handle) {
  const std::string marker = folder() + "/context";
  // O_EXCL makes the test for an open context and the creation of the marker one step, so of two
  // callers racing for the folder only one gets through.
  const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? error_context_open : error_file;
  const std::string text(kind);
  const bool written = os::write_whole(fd, text);
  ::close(fd);
  // A marker left behind by a failed write would refuse every later context with
  // error_context_open.
  if (!written) {
    ::unlink(marker.c_str());
    return error_file;
  }
  handle_ = handle = next_handle++;
  return 0;
}

int32_t online_database::end_context(context_handle handle, const char* kind) {
  // The kind must match as well: restore_end with a backup's handle answers error_bad_handle and
  // leaves the backup open.
  if (!owns(handle) || text_of(folder() + "/context") != kind) return error_bad_handle;
  // A file the caller did not close goes with its context, so that the next context can open one.
  if (file_ >= 0) ::close(file_);
  file_ = -1;
  ::unlink((folder() + "/context").c_str());
  handle_ = 0;
  return 0;
}

int32_t online_database::backup_prepare(std::vector<uint8_t>& token, context_handle& handle) {
  if (int32_t f = fault(call_name(provider_, call_backup_prepare))) return f;
  // Privilege and service state are tested before the marker is made, so a refusal here leaves no
  // context to end.
  if (!thread_holds(CAP_DAC_READ_SEARCH)) return error_privilege_not_held;
  if (!exists(folder() + "/online")) return error_not_online;
  if (const int32_t r = open_context_of("backup", handle); r != 0) return r;
  token.clear();
  if (provider_ == ntds_provider) {
    std::string bytes = text_of(folder() + "/token");
    // restore_prepare builds the same text when the token file is absent, so a token handed out
    // here still matches there. The two places must change together.
    if (bytes.empty()) bytes = "expiry token of " + provider_;
    token.assign(bytes.begin(), bytes.end());
  }
  return 0;
}

// Takes the call as an int because the enum is local to this source and the header cannot name it.
int32_t online_database::listed(int c, context_handle handle, const char* file,
                                std::vector<std::u16string>& entries) const {
  if (int32_t f = fault(call_name(provider_, call(c)))) return f;
  if (!owns(handle)) return error_bad_handle;
  // Replaces what the caller passed. A missing list file gives an empty list and still the answer
  // 0.
  entries = list_of(folder() + "/" + file);
  return 0;
}

int32_t online_database::database_names(context_handle handle,
                                        std::vector<std::u16string>& names) const {
  return listed(call_database_names, handle, "databases.txt", names);
}

int32_t online_database::log_names(context_handle handle, std::vector<std::u16string>& names) const {
  return listed(call_log_names, handle, "logs.txt", names);
}

int32_t online_database::dynamic_files(context_handle handle,
                                       std::vector<std::u16string>& paths) const {
  const int32_t r = listed(call_dynamic_files, handle, "dynamic.txt", paths);
  for (std::u16string& path : paths) path.erase(0, 1);  // plain paths, without a type
  return r;
}

int32_t online_database::database_locations(context_handle handle,
                                            std::vector<std::u16string>& locations) const {
  return listed(call_locations, handle, "locations.txt", locations);
}

int32_t online_database::open_file(context_handle handle, const std::u16string& path,
                                   uint64_t& size) {
  if (int32_t f = fault(call_name(provider_, call_open_file))) return f;
  // One file at a time: a second open before close_file is refused like a foreign handle.
  if (!owns(handle) || file_ >= 0) return error_bad_handle;
  std::string host;
  if (fs::to_host_path(path, host) != fs::ok) return error_file;
  file_ = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (file_ < 0 || ::fstat(file_, &st) != 0) return error_file;
  size = uint64_t(st.st_size);
  return 0;
}

int32_t online_database::read(context_handle handle, void* buffer, uint32_t length,
                              uint32_t& count) {
  if (int32_t f = fault(call_name(provider_, call_read))) return f;
  if (!owns(handle) || file_ < 0) return error_bad_handle;
  // Reads on from where the last call stopped. `count` may be less than `length`, and at the end
  // of the file the call answers 0 with a count of 0.
  const ssize_t n = ::read(file_, buffer, length);
  if (n < 0) return error_file;
  count = uint32_t(n);
  return 0;
}

int32_t online_database::close_file(context_handle handle) {
  if (int32_t f = fault(call_name(provider_, call_close))) return f;
  if (!owns(handle) || file_ < 0) return error_bad_handle;
  ::close(file_);
  // Marks the slot free, which lets open_file take the next file.
  file_ = -1;
  return 0;
}

int32_t online_database::truncate_logs(context_handle handle) {
  if (int32_t f = fault(call_name(provider_, call_truncate))) return f;
  if (!owns(handle)) return error_bad_handle;
  const std::string counter = folder() + "/truncated";
  const std::string before = text_of(counter);
  // An absent counter counts as 0, so the first call writes 1 and the next 2. The log files
  // themselves are not touched.
  std::ofstream(counter, std::ios::trunc) << (before.empty() ? 0 : std::stoi(before)) + 1;
  return 0;
}

int32_t online_database::backup_end(context_handle handle) {
  if (int32_t f = fault(call_name(provider_, call_backup_end))) {
    end_context(handle, "backup");  // the context goes all the same
    return f;
  }
  return end_context(handle, "backup");
}

int32_t online_database::restore_prepare(const std::vector<uint8_t>* token,
                                         context_handle& handle) {
  if (int32_t f = fault(call_name(provider_, call_restore_prepare))) return f;
  if (!thread_holds(CAP_DAC_OVERRIDE)) return error_privilege_not_held;
  if (exists(folder() + "/online")) return error_service_running;
  // The comparison is made only when a token is passed; a null pointer goes straight on to opening
  // the context.
  if (token != nullptr) {
    std::string expected = text_of(folder() + "/token");
    if (expected.empty()) expected = "expiry token of " + provider_;
    if (std::string(token->begin(), token->end()) != expected) return error_token;
  }
  return open_context_of("restore", handle);
}

int32_t online_database::restore_register(context_handle handle, const restore_registration& r) {
  if (int32_t f = fault(call_name(provider_, call_register))) return f;
  if (!owns(handle)) return error_bad_handle;
  // The generations are written in hexadecimal without a prefix, so 26 appears as 1A.
  std::string text = "checkpoint=" + fs::to_utf8(r.checkpoint_folder) + "\nlogs=" +
                     fs::to_utf8(r.log_folder) + "\nbackup_log_path=" +
                     fs::to_utf8(r.backup_log_path) + "\nlow=" + hex(r.low_generation) +
                     "\nhigh=" + hex(r.high_generation) + "\n";
  for (const auto& [from, to] : r.restore_map)
    text += "map=" + fs::to_utf8(from) + " -> " + fs::to_utf8(to) + "\n";
  // Truncates, so a repeated registration replaces the earlier text, a "complete=" line included.
  std::ofstream(folder() + "/registered.txt", std::ios::trunc) << text;
  reg::key progress;
  const char16_t* key =
      provider_ == ntds_provider ? directory_progress_key : certificate_progress_key;
  // A key that cannot be created does not fail the registration, which has already been written to
  // the folder.
  if (reg::key::create(reg::hive::local_machine, key, progress) == reg::ok)
    progress.set_value(u"RestoreStatus", reg::value::dword(1));
  return 0;
}

int32_t online_database::restore_register_complete(context_handle handle, int32_t result) {
  if (int32_t f = fault(call_name(provider_, call_register_complete))) return f;
  if (!owns(handle)) return error_bad_handle;
  // Appends, so it belongs after restore_register, which would wipe the line. The cast writes a
  // negative result as its 32-bit pattern: -1 becomes FFFFFFFF.
  std::ofstream(folder() + "/registered.txt", std::ios::app) << "complete=" << hex(uint32_t(result)) << "\n";
  return 0;
}

int32_t online_database::restore_end(context_handle handle) {
  if (int32_t f = fault(call_name(provider_, call_restore_end))) {
    // As in backup_end, an injected fault still ends the context, so it cannot lock out the
    // contexts after it.
    end_context(handle, "restore");
    return f;
  }
  return end_context(handle, "restore");
}

// Reads the folder rather than an object, so it also sees a context that another object holds.
std::string online_database::open_context(const std::string& provider) {
  return text_of(provider_folder(provider) + "/context");
}

}  // namespace qr::winbackup
