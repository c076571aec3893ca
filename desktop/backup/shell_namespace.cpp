/*
 * Builds the rows of a shell-like tree from the mapped drives and the file system. The top level
 * comes from desktop_items; each row is then passed back to children, which lists drives or shares
 * for the two container rows and subfolders for the others. The parsing name carries the path from
 * one level to the next, while the display text is only for show. Nothing is cached, so each call
 * reads the current state.
 */
#include "desktop/backup/shell_namespace.h"

#include "desktop/backup/personal_folder.h"
#include "desktop/backup/tree_texts.h"
#include "platform/fs/drive_map.h"
#include "platform/fs/enumeration.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/name_mapping.h"

namespace qr::desktop {
namespace {

std::string folder_path(const std::string& parent, std::u16string_view name) {
  std::string path = parent;
  // A drive root already ends in a backslash: "C:\" and "Docs" give "C:\Docs", not "C:\\Docs".
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + fs::to_utf8(name);
}

}  // namespace

std::string drive_type_text(uint32_t kind) {
  switch (kind) {
    case fs::kind_removable:
      return "Removable Disk";
    case fs::kind_remote:
      return "Network Drive";
    case fs::kind_cdrom:
      return "CD Drive";
    case fs::kind_ramdisk:
      return "RAM Disk";
    default:
      return "Local Disk";
  }
}

drive_icon drive_icon_of(uint32_t kind) {
  switch (kind) {
    case fs::kind_removable:
      return drive_icon::removable;
    case fs::kind_cdrom:
      return drive_icon::optical;
    default:
      return drive_icon::hard_disk;
  }
}

// "C:\" passes; "C:" and "C:\Docs" do not.
bool is_drive_root(std::string_view path) {
  return path.size() >= 2 && path.size() <= 3 && path.substr(path.size() - 2) == ":\\";
}

std::string drive_text(char16_t letter, uint32_t kind, std::u16string_view label) {
  std::string text = label.empty() ? drive_type_text(kind) : fs::to_utf8(label);
  text += " (";
  text += char(letter);
  text += ":)";
  return text;
}

// "\\server\docs" becomes "docs on server"; a name with no inner backslash is shown whole.
std::string share_text(std::u16string_view share) {
  while (!share.empty() && share.front() == u'\\') share.remove_prefix(1);
  const size_t slash = share.find(u'\\');
  if (slash == std::u16string_view::npos) return fs::to_utf8(share);
  return fs::to_utf8(share.substr(slash + 1)) + " on " + fs::to_utf8(share.substr(0, slash));
}

std::vector<shell_item> shell_namespace::desktop_items() const {
  std::vector<shell_item> items;
  items.push_back({shell_kind::my_computer, my_computer_text, {}, 0});
  if (std::string personal = personal_folder_path(); !personal.empty()) {
    items.push_back({shell_kind::personal_folder, my_documents_text, personal, 0});
  }
  for (const fs::drive_entry& d : fs::all_drives()) {
    // An entry without a letter is a share; the first one found is enough to show the network row.
    if (d.letter != 0) continue;
    items.push_back({shell_kind::network_places, my_network_places_text, {}, 0});
    break;
  }
  return items;
}

std::vector<shell_item> shell_namespace::children(const shell_item& item) const {
  std::vector<shell_item> items;
  if (item.kind == shell_kind::my_computer || item.kind == shell_kind::network_places) {
    const bool drives = item.kind == shell_kind::my_computer;
    for (const fs::drive_entry& d : fs::all_drives()) {
      if (drives && d.letter != 0) {
        std::string root = "?:\\";
        root[0] = char(d.letter);
        items.push_back({shell_kind::drive, drive_text(d.letter, d.kind, d.label), root, d.kind});
      } else if (!drives && d.letter == 0) {
        items.push_back({shell_kind::share, share_text(d.share), fs::to_utf8(d.share), d.kind});
      }
    }
    return items;
  }
  // The container rows have an empty parsing name, so they must have returned before this point.
  return folders_of(item.parsing_name);
}

std::vector<shell_item> shell_namespace::folders_of(const std::string& path) const {
  std::vector<shell_item> items;
  std::vector<fs::find_entry> entries;
  const std::string pattern = folder_path(path, u"*.*");
  // A folder that cannot be listed looks the same as an empty one.
  if (fs::find_files(fs::from_utf8(pattern), entries) != fs::ok) return items;
  for (const fs::find_entry& e : entries) {
    if (e.name == u"." || e.name == u"..") continue;
    const uint32_t a = e.status.attributes;
    // Reparse points are left out, so a link back to a parent cannot make the tree endless.
    if ((a & fs::attr_directory) == 0 || (a & fs::attr_reparse_point) != 0) continue;
    items.push_back({shell_kind::folder, fs::to_utf8(e.name), folder_path(path, e.name), 0});
  }
  return items;
}

}  // namespace qr::desktop
