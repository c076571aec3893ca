#include "desktop/controls/folder_gate.h"

#include "platform/fs/drive_entry.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/name_compare.h"
#include "platform/fs/path_mapping.h"

namespace qr::desktop {

namespace {

bool same_letter(char16_t a, char16_t b) { return fs::fold_case(a) == fs::fold_case(b); }

// The path's drive ("E:") is the start of a device's name.
bool device_on_drive(std::u16string_view path, const std::vector<std::string>& device_names) {
  if (path.size() < 2 || path[1] != u':') return false;
  for (const std::string& name : device_names) {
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
    windows_path.clear();
    return false;
  }
  return folder_allowed(windows_path, drive.kind, device_names);
}

}  // namespace qr::desktop
