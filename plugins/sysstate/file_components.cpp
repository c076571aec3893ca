/*
 * Finds the system state's ordinary files and passes their Windows paths to the engine. Paths are
 * mapped to host paths to test, list and measure them, and the Windows form is what hand_over()
 * sends. SysVol is walked recursively, while the other backups add what they find to the caller's
 * state_totals. Some routines also write index records between the files, so the order of
 * hand_over() and write_record() calls shapes the index.
 */
#include "plugins/sysstate/file_components.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "engine/plugin_imports.h"
#include "platform/fs/name_compare.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/registry/reg_key.h"
#include "platform/security/identity.h"
#include "platform/winbackup/protected_file_list.h"
#include "platform/winbackup/user_profiles.h"
#include "plugins/sysstate/index_records.h"
#include "plugins/sysstate/plugin_messages.h"
#include "plugins/sysstate/sysstate_texts.h"

namespace qr::sysstate {
namespace {

constexpr char16_t netlogon_key[] = u"SYSTEM\\CurrentControlSet\\Services\\Netlogon\\Parameters";
constexpr int perfmon_icon = 13;

bool host_path_of(const std::u16string& windows_path, std::string& host) {
  return fs::to_host_path(windows_path, host) == fs::ok;
}

// lstat looks at the entry itself, so a link exists even when its target is gone. `host_out` is
// written only on success.
bool exists(const std::u16string& windows_path, std::string* host_out = nullptr) {
  std::string host;
  struct stat st {};
  if (!host_path_of(windows_path, host) || ::lstat(host.c_str(), &st) != 0) return false;
  if (host_out != nullptr) *host_out = host;
  return true;
}

// The entries of a host folder, sorted, without following links.
std::vector<std::filesystem::path> entries_of(const std::string& folder) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  // The error-code overloads keep an unreadable folder from throwing: it gives an empty list, and
  // an error midway ends the list with the entries found so far.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(it->path());
  std::sort(out.begin(), out.end());
  return out;
}

// A link to a folder is no real folder here, which keeps walk_sysvol() from leaving the tree or
// running in circles.
bool is_real_folder(const std::filesystem::path& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Two passes over one listing: with a folder "a" and a file "b.txt", the order is "a", "b.txt",
// then the contents of "a". An entry whose name has no Windows form is not handed over, but if it
// is a folder it is still entered.
void walk_sysvol(bundle::BUNDLE_TRANSPORT_S& t, const std::string& folder) {
  const auto entries = entries_of(folder);
  for (const auto& entry : entries) {
    std::u16string windows;
    if (fs::to_windows_path(entry.string(), windows) == fs::ok) hand_over(t, windows);
  }
  for (const auto& entry : entries)
    if (is_real_folder(entry)) walk_sysvol(t, entry.string());
}

}  // namespace

bool state_totals::add(const std::string& host_path) {
  struct stat st {};
  // stat follows links, so a link counts with its target's size, and one without a target is not
  // counted.
  if (::stat(host_path.c_str(), &st) != 0) return false;
  ++files;
  bytes += uint64_t(st.st_size);
  return true;
}

bool hand_over(bundle::BUNDLE_TRANSPORT_S& t, const std::u16string& windows_path) {
  const std::string item = std::string(file_prefix) + fs::to_utf8(windows_path);
  // The size is in UTF-8 bytes, and equality is refused too because the terminating zero needs the
  // last place.
  if (item.size() >= sizeof t.path) {
    plugin_message(level_failure, t, "Path too long, not backed up: %s\n", item.c_str());
    return false;
  }
  QrTransportNestedBackup(&t, item.c_str());
  return true;
}

bool get_sysvol_path(std::u16string& windows_path) {
  reg::key parameters;
  if (reg::key::open(reg::hive::local_machine, netlogon_key, parameters) != reg::result::ok)
    return false;
  // An empty value counts as no configured folder.
  return parameters.query_text(u"SysVol", windows_path) == reg::result::ok && !windows_path.empty();
}

bool get_sysvol_path(std::string& utf8_path) {
  std::u16string path;
  if (!get_sysvol_path(path)) return false;
  utf8_path = fs::to_utf8(path);
  return true;
}

int backup_sysvol(bundle::BUNDLE_TRANSPORT_S& t) {
  std::u16string sysvol;
  if (!get_sysvol_path(sysvol)) return 0;
  std::string host;
  // A configured folder that is missing or is itself a link hands nothing over, yet the result is
  // still 1.
  if (host_path_of(sysvol, host) && is_real_folder(host)) walk_sysvol(t, host);
  return 1;
}

bool load_protected_files_provider() {
  winbackup::protected_file_list probe;
  return probe.load();
}

bool protected_files_wanted() {
  const char* v = std::getenv("QRWPF");
  // The second character is read only after the first matched, so an empty value is never read
  // past its terminator.
  return v != nullptr && (v[0] == 'O' || v[0] == 'o') && (v[1] == 'N' || v[1] == 'n');
}

int backup_protected_files(state_totals& totals, bundle::BUNDLE_TRANSPORT_S& t) {
  winbackup::protected_file_list list;
  if (!list.load()) return 0;
  uint32_t number = 0;
  std::u16string name;
  int error = 0;
  // The number advances even for a file that is skipped below. The loop ends on the first nonzero
  // code, which is then told apart from the normal end of the list.
  while ((error = list.next(number++, name)) == 0) {
    std::string host;
    if (!exists(name, &host)) continue;
    totals.add(host);
    hand_over(t, name);
    write_record(t, close_object, "");
  }
  if (error == winbackup::error_no_more_files) return 1;
  plugin_message(level_failure, t, "Failed GetNextProtectedFile, err=%d\n", error);
  return 0;
}

int backup_boot_files(state_totals& totals, bundle::BUNDLE_TRANSPORT_S& t) {
  std::u16string system;
  fs::system_folder(system);
  // The first two characters are the drive: "C:\WINDOWS\system32" gives "C:" and so "C:\NTLDR".
  const std::u16string drive = system.substr(0, 2);
  for (const char16_t* name : {u"\\NTLDR", u"\\NTDETECT.COM", u"\\BOOT.INI"}) {
    const std::u16string path = drive + name;
    std::string host;
    // Presence decides only whether a file is counted; the path is handed over either way.
    if (exists(path, &host)) totals.add(host);
    hand_over(t, path);
  }
  write_record(t, close_object, "");
  record_place at;
  // Taken after the boot files and their closing record, so the new record carries the position
  // reached at this point.
  at.data_offset = uint32_t(QrTransportDataOffset(&t));
  at.sequence = QrTransportSequence(&t);
  write_record(t, object_record("Performance Monitor Configuration", at, perfmon_icon, false),
               "Performance Monitor Configuration");
  const std::u16string perfmon = system + u"\\PERFMON.MSC";
  std::string host;
  if (exists(perfmon, &host)) totals.add(host);
  hand_over(t, perfmon);
  write_record(t, close_object, "");
  return 1;
}

int backup_profiles(state_totals& totals, bundle::BUNDLE_TRANSPORT_S& t) {
  std::u16string profiles, own;
  // The result selects the layout: with a known profiles folder the hives are "ntuser.dat" and the
  // own profile is looked up. Otherwise "Profiles" below the Windows folder is used with
  // "user.dat", and `own` stays empty.
  const bool loaded = winbackup::profiles_directory(profiles);
  if (!loaded) {
    fs::windows_folder(profiles);
    profiles += u"\\Profiles";
  } else {
    winbackup::user_profile_directory(sec::current_identity().uid, own);
  }
  std::string host_profiles;
  if (!host_path_of(profiles, host_profiles)) return 1;
  for (const auto& entry : entries_of(host_profiles)) {
    const std::string name = entry.filename().string();
    if (name.empty() || name[0] == '.' || !is_real_folder(entry)) continue;
    std::u16string folder;
    if (fs::to_windows_path(entry.string(), folder) != fs::ok) continue;
    // Case is ignored because Windows paths may differ in it: "C:\Profiles\OP1" and
    // "c:\profiles\op1" are one folder. An empty `own` excludes no profile.
    if (!own.empty() && fs::compare_ignoring_case(folder, own) == 0) continue;
    const std::u16string hive = folder + (loaded ? u"\\ntuser.dat" : u"\\user.dat");
    std::string host;
    if (!exists(hive, &host)) continue;
    totals.add(host);
    hand_over(t, hive);
  }
  return 1;
}

}  // namespace qr::sysstate
