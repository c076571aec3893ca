/*
 * Saves the registry's first-level keys into the staging folder and posts them back from there.
 * The backup gives each key a number that ties together its work file, its old file and its hive
 * map; the restore finds the keys again by reading the maps, not by counting. Both directions walk
 * root_keys in order and take one root per pass. A key that fails is logged and the loop goes on
 * with the next one. The work counter is shared by all calls in the process.
 */
#include "plugins/sysstate/registry_component.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/special_folders.h"
#include "platform/registry/reg_key.h"
#include "platform/registry/saved_keys.h"
#include "plugins/sysstate/hive_map.h"
#include "plugins/sysstate/registry_log.h"
#include "plugins/sysstate/system_merge.h"

namespace qr::sysstate {
namespace {

struct root_row {
  const char* name;
  reg::hive hive;
};
// The local machine has to stay first: its pass starts the recovery map afresh and the later roots
// append to it. The names are what the restore compares with the root read from each hive map.
constexpr root_row root_keys[] = {{hive_roots[0], reg::hive::local_machine},
                                  {hive_roots[1], reg::hive::users},
                                  {hive_roots[2], reg::hive::current_user}};

// Raised for every subkey the backup enumerates, across roots and jobs.
unsigned work_counter = 0;

// A hive map is three short lines; anything longer is not one.
constexpr size_t map_size_limit = 4096;

// lstat does not follow links, so a dangling link counts as existing and remove_leftover takes it
// away too.
bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

// A host path that has no Windows form is returned unchanged.
std::string windows_form(const std::string& host) {
  std::u16string windows;
  return fs::to_windows_path(host, windows) == fs::ok ? fs::to_utf8(windows) : host;
}

// The profile hive of a user SID, from the profile list of the local machine.
bool profile_hive_path(const std::u16string& sid, std::string& path) {
  reg::key profile;
  std::u16string image;
  if (reg::key::open(reg::hive::local_machine,
                     u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList\\" + sid,
                     profile) != reg::ok ||
      profile.query_text(u"ProfileImagePath", image) != reg::ok)
    return false;
  path = expand_environment(fs::to_utf8(image));
  std::string host;
  struct stat st {};
  const bool is_file = fs::to_host_path(fs::from_utf8(path), host) == fs::ok &&
                       ::stat(host.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  // The profile list may name the profile's folder instead of the hive file. A value that does not
  // lead to an existing file, such as "C:\Users\x" for a folder, becomes "C:\Users\x\ntuser.dat".
  if (!is_file) path += "\\ntuser.dat";
  // A path of 256 bytes or more counts as not found, and the key then gets no recovery line.
  return path.size() < 256;
}

void remove_leftover(const std::string& path) {
  if (!exists(path)) return;
  registry_log("Backup: overwriting previously created Backup file: %s\n", path.c_str());
  ::unlink(path.c_str());
}

// Saves one root's first-level keys: 0, or registry_enumeration_failed.
int save_root_keys(const root_row& root, const std::string& folder) {
  const std::string d = folder + "/";
  // Opened with "wb" for the local machine, which drops the lines of an earlier backup, and with
  // "ab" for the other roots. If it cannot be opened, the keys are saved all the same, without
  // recovery lines.
  std::FILE* recovery =
      std::fopen((d + recovery_map_name).c_str(), root.hive == reg::hive::local_machine ? "wb" : "ab");
  std::string config_prefix;
  if (root.hive == reg::hive::local_machine) {
    std::u16string system;
    fs::system_folder(system);
    config_prefix = fs::to_utf8(system) + "\\Config\\";
  }
  reg::key top;
  int result = 0;
  // The names are gathered before any key is saved. An enumeration error ends the gathering, but
  // the names found so far are still saved and the error is returned at the end.
  std::vector<std::u16string> subkeys;
  if (reg::key::open(root.hive, u"", top) == reg::ok) {
    for (uint32_t i = 0;; ++i) {
      std::u16string name;
      const reg::result r = top.enum_subkey(i, name);
      if (r == reg::no_more_items) break;
      if (r != reg::ok) {
        log_system_error("RegEnumKeyEx()", r);
        result = registry_enumeration_failed;
        break;
      }
      subkeys.push_back(name);
    }
  }
  for (const std::u16string& wide : subkeys) {
    const std::string name = fs::to_utf8(wide);
    // Taken once per key, so that the work file, the old file and the map carry the same number.
    const unsigned n = work_counter;
    const std::string work = d + hive_work_name(n), old = d + hive_old_name(n);
    // The counter starts at 0 in each process, so files left by an earlier one can bear the same
    // names. They are removed before the new map and hive are written.
    remove_leftover(work + ".LOG");
    remove_leftover(old);
    remove_leftover(old + ".MAP");
    remove_leftover(work + ".MAP");
    std::FILE* map = std::fopen((work + ".MAP").c_str(), "wb");
    remove_leftover(work);
    if (map != nullptr) {
      const std::string text = hive_map_text(root.name, name, n);
      std::fwrite(text.data(), 1, text.size(), map);
      std::fclose(map);
      ::chmod((work + ".MAP").c_str(), 0600);
      std::string line;
      // The comparison covers 8 characters and ignores case, so any local machine key whose name
      // begins with "Hardware" gets no recovery line. Others map a file in the system folder's
      // Config to the work file.
      if (root.hive == reg::hive::local_machine && strncasecmp(name.c_str(), "Hardware", 8) != 0)
        line = "Path:\"" + config_prefix + name + "\"=" + windows_form(work) + "\r\n";
      std::string profile;
      // Only users with a known profile hive get a line. Keys of the current user match neither
      // case, so line stays empty for them.
      if (root.hive == reg::hive::users && profile_hive_path(wide, profile))
        line = "Path:\"" + profile + "\"=" + windows_form(work) + "\r\n";
      if (recovery != nullptr && !line.empty()) {
        std::fwrite(line.data(), 1, line.size(), recovery);
        std::fflush(recovery);
      }
    }
    // Raised even when the map or the save fails, so a number is never used for two keys.
    ++work_counter;
    if (name.rfind("S-", 0) == 0) registry_log("Username:   %s: %s\n", name.c_str(), "");
    // Shows the first 8 characters, with dots for a longer name: "SOFTWARE" stays whole,
    // "Identities" becomes "Identiti...".
    registry_log("Saving key: %8.8s%3s--> %*.*s\n", name.c_str(), name.size() > 8 ? "..." : "",
                 int(work.size()), int(work.size()), work.c_str());
    reg::key subkey;
    reg::result r = top.open_subkey(wide, subkey);
    if (r == reg::ok) r = reg::save_key(subkey, work);
    if (r != reg::ok) log_system_error("Enum Save Subkey", r);
  }
  if (recovery != nullptr) std::fclose(recovery);
  if (exists(d + recovery_map_name)) ::chmod((d + recovery_map_name).c_str(), 0600);
  return result;
}

// The staged hive maps, in name order.
std::vector<std::string> map_names(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The recovery map ends in .MAP as well and is listed here; restore_root_keys passes over it
    // by its first character.
    if (name.size() >= 4 && strcasecmp(name.c_str() + name.size() - 4, ".MAP") == 0)
      names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool read_small_file(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Asks for one byte more than the limit to tell a full file from an overlong one: 4096 bytes are
  // accepted, while 4097 or more fill the buffer and are refused.
  text.assign(map_size_limit + 1, '\0');
  in.read(text.data(), std::streamsize(text.size()));
  text.resize(size_t(in.gcount()));
  return text.size() <= map_size_limit;
}

// 0 or the replacement's error; the hardware key, which has no file, counts as posted.
int replace_subkey(reg::hive h, const std::string& subkey, const std::string& new_file,
                   const std::string& old_file) {
  const reg::result r = reg::replace_key(h, fs::from_utf8(subkey), new_file, old_file);
  if (r == reg::invalid_handle && strcasecmp(subkey.c_str(), "HARDWARE") == 0) return 0;
  if (r != reg::ok) registry_log(" *** Error RegReplaceKey()\n");
  return r;
}

void restore_root_keys(const root_row& root, const std::string& folder, const merge_flags& flags) {
  const std::string d = folder + "/";
  registry_log("Restoring from: %s\n", d.c_str());
  // The list is complete before the loop starts, so the renames below do not disturb it.
  for (const std::string& name : map_names(folder)) {
    std::string text, reason;
    if (!read_small_file(d + name, text)) continue;
    // The recovery map is no hive map; it stays as it is without a word.
    if (text.empty() || text[0] != '[') continue;
    const std::optional<hive_map> map = read_hive_map(name, text, reason);
    if (!map) {
      registry_log("Skipping %s: %s\n", name.c_str(), reason.c_str());
      continue;
    }
    if (map->root != root.name) continue;  // left for the pass of its own root
    const std::string work = d + map->work_name, old = d + map->old_name;
    // After a directory or certificate restore the SYSTEM key goes through merge_system_key in
    // place of the plain replacement. With both flags false it is posted like any other key.
    if (strcasecmp(map->subkey.c_str(), "SYSTEM") == 0 && (flags.directory || flags.certificates)) {
      const int r = merge_system_key(work, flags);
      if (r != 0)
        registry_log("MergeSysKey failed. Error: %d\n", r);
      else
        registry_log("MergeSysKey completed successfully\n");
    } else {
      registry_log("Posting key: %8s <-- %s\n   (backup):              %s\n", map->subkey.c_str(),
                   work.c_str(), old.c_str());
      if (const int r = replace_subkey(root.hive, map->subkey, work, old); r != 0)
        log_system_error("Restore Subkey", r);
    }
    registry_log("Copying: %s --> %s\n", (d + name).c_str(), (old + ".MAP").c_str());
    // Runs whether or not the posting succeeded. The map moves to the old file's name, or is
    // deleted when the rename fails, so it does not stay behind under its work name.
    if (::rename((d + name).c_str(), (old + ".MAP").c_str()) != 0) ::unlink((d + name).c_str());
  }
}

constexpr const char* restart_banner[] = {
    "************************************************************\n",
    "*                                                          *\n",
    "* You MUST restart your system for changes to take effect. *\n",
    "*                                                          *\n",
    "************************************************************\n"};

}  // namespace

unsigned next_registry_work_number() { return work_counter; }

int run_registry_command(const std::string& command, const std::string& folder,
                         bool directory_restored, bool certificates_restored) {
  if (command.empty()) return registry_no_command;
  std::u16string system;
  // Checked before either command, since save_root_keys builds the Config paths from this folder
  // without testing the result again.
  if (fs::system_folder(system) != fs::ok) return registry_no_system_folder;
  registry_log("System dir: %s\n", fs::to_utf8(system).c_str());
  if (command == "b") {
    registry_log("Registry backup.\n");
    for (const root_row& root : root_keys) save_root_keys(root, folder);
  } else if (command == "r") {
    registry_log("Registry restore.\n");
    const merge_flags flags{directory_restored, certificates_restored};
    for (const root_row& root : root_keys) restore_root_keys(root, folder, flags);
    for (const char* line : restart_banner) registry_log("%s", line);
  }
  // A command other than "b" and "r" comes here too, having logged the system folder only.
  return 0;
}

}  // namespace qr::sysstate
