#pragma once
// The shell's namespace as the check-box tree sees it, over the drive map: the desktop holds
// "My Computer" (one child per drive letter), the personal folder ("My Documents") and, when
// the drive map names shares, "My Network Places" (one child per share); below a drive, a
// share or the personal folder lie its folders. Symbolic links are never listed, so the tree
// never leads through one. Names compare exactly: two folders that differ only in case are
// two items.
//
// Paths are Windows paths in UTF-8, as the selection database keeps them: "C:\" for a drive
// root, "C:\home\ann" for a folder, "\\server\share" for a share.

#include <cstdint>
#include <string>
#include <vector>

namespace qr::desktop {

enum class shell_kind { my_computer, personal_folder, network_places, drive, share, folder };

struct shell_item {
  shell_kind kind = shell_kind::folder;
  std::string text;          // what the tree shows
  std::string parsing_name;  // the item's path; empty for My Computer and My Network Places
  uint32_t drive_kind = 0;   // the drive map's kind (fs::drive_kind) of a drive
  bool file_system() const { return !parsing_name.empty(); }
};

// Whether a path is a drive root as the tree probes it: at most three characters ending in
// ":\" ("C:\").
bool is_drive_root(std::string_view path);

// The name of a drive's kind (fs::drive_kind): "Local Disk", "Removable Disk", "CD Drive",
// "Network Drive" or "RAM Disk", as the type column names a drive.
std::string drive_type_text(uint32_t kind);
// Which picture stands for a drive of a kind: the tree and the file list show the same.
enum class drive_icon { hard_disk, removable, optical };
drive_icon drive_icon_of(uint32_t kind);

// The text of a drive under My Computer: its label, or a name for its kind, then the letter
// in parentheses ("Local Disk (C:)").
std::string drive_text(char16_t letter, uint32_t kind, std::u16string_view label);
// The text of a share under My Network Places: "share on server".
std::string share_text(std::u16string_view share);

class shell_namespace {
 public:
  // The desktop's items in tree order: My Computer, the personal folder (when a drive holds
  // it), My Network Places (when the drive map names shares).
  std::vector<shell_item> desktop_items() const;
  // The children of an item: drives, shares, or the folders of a file-system item in the
  // order the folder listing gives (links and files left out). An unreadable folder, or a
  // drive without its medium, has none.
  std::vector<shell_item> children(const shell_item& item) const;
  // The folders below a Windows path.
  std::vector<shell_item> folders_of(const std::string& path) const;
};

}  // namespace qr::desktop
