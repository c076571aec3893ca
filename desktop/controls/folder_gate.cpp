/*
 * Decides which host folders a picker may return, and supplies the places and names it offers. A
 * host folder is first matched to a drive of the drive map, then turned into a Windows path, and
 * that path is judged by the drive's kind and the device names. The refusal text runs the same
 * decision again and reads its cause from whether a path came back, so both answers agree.
 */
#include "desktop/controls/folder_gate.h"

#include <sys/stat.h>

#include "platform/fs/drive_entry.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/home_folder.h"
#include "platform/fs/name_compare.h"
#include "platform/fs/name_mapping.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop {

namespace {

bool same_letter(char16_t a, char16_t b) { return fs::fold_case(a) == fs::fold_case(b); }

// The path's drive ("E:") is the start of a device's name.
bool device_on_drive(std::u16string_view path, const std::vector<std::string>& device_names) {
  if (path.size() < 2 || path[1] != u':') return false;
  for (const std::string& name : device_names) {
    // Case is folded on both sides, so a device named "e:..." matches the path "E:\\Data". A name
    // shorter than two characters matches nothing.
    if (name.size() >= 2 && name[1] == ':' && same_letter(char16_t(name[0]), path[0])) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool folder_allowed(std::u16string_view windows_path, unsigned drive_kind,
                    const std::vector<std::string>& device_names) {
  switch (drive_kind) {
    case fs::kind_removable:
      if (windows_path.size() >= 2 && same_letter(windows_path[0], u'A') &&
          windows_path[1] == u':') {
        return true;
      }
      return device_on_drive(windows_path, device_names);
    case fs::kind_cdrom:
      return device_on_drive(windows_path, device_names);
    default:
      // Kinds other than removable and CD/DVD pass without a look at the device names.
      return true;
  }
}

bool host_folder_allowed(const std::string& host_folder,
                         const std::vector<std::string>& device_names,
                         std::u16string& windows_path) {
  windows_path.clear();
  fs::drive_entry drive;
  size_t prefix = 0;
  if (!fs::find_drive_holding(host_folder, drive, prefix)) return false;
  if (fs::to_windows_path(host_folder, windows_path) != fs::result::ok) {
    // An empty path is how host_folder_refusal tells "on no drive" from "no device there", so a
    // failed conversion must not leave a partial path behind.
    windows_path.clear();
    return false;
  }
  return folder_allowed(windows_path, drive.kind, device_names);
}

std::string host_folder_refusal(const std::string& host_folder,
                                const std::vector<std::string>& device_names) {
  std::u16string windows_path;
  if (host_folder_allowed(host_folder, device_names, windows_path)) return {};
  if (windows_path.empty())
    return "This folder lies on no drive of the drive map: backups and restores name every "
           "place by its drive. Choose a folder on one of the drives.";
  return "No device of the service uses drive " + fs::to_utf8(windows_path.substr(0, 2)) +
         ": a removable or CD/DVD drive is written through its device. Choose another drive.";
}

std::string first_drive_folder() {
  const std::vector<fs::drive_entry> drives = fs::all_drives();
  fs::drive_entry c;
  // A C: that exists but is not fixed is passed over here. With a removable C: and a fixed D:, the
  // loop below returns D:'s folder; with no fixed drive at all, the first entry of the map is
  // used.
  if (fs::find_drive(u'C', c) && c.kind == fs::kind_fixed) return c.folder;
  for (const fs::drive_entry& d : drives)
    if (d.kind == fs::kind_fixed) return d.folder;
  return drives.empty() ? std::string() : drives.front().folder;
}

std::vector<picker_root> picker_roots() {
  std::vector<picker_root> roots;
  for (const fs::drive_entry& d : fs::all_drives())
    if (d.letter != 0) roots.push_back({d.folder, fs::to_utf8(std::u16string{d.letter, u':'})});
  const std::string home = fs::home_folder().string();
  fs::drive_entry holder;
  size_t prefix = 0;
  if (!home.empty() && fs::find_drive_holding(home, holder, prefix))
    roots.push_back({home, "Home"});
  return roots;
}

std::string free_folder_name(const std::string& host_folder) {
  for (int n = 1;; ++n) {
    const std::string name = n == 1 ? "New Folder" : "New Folder (" + std::to_string(n) + ")";
    struct stat st {};
    // lstat does not follow links, so a dangling symbolic link still counts as a taken name. Any
    // failure of the call ends the search, so an unreadable or absent parent gives "New Folder",
    // and the later mkdir reports the real trouble.
    if (::lstat((host_folder + "/" + name).c_str(), &st) != 0) return name;
  }
}

bool acceptable_folder_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

}  // namespace qr::desktop
