/*
 * Lists one folder through the platform's find call, turning each match into an entry with UTF-8
 * text and then sorting the result.
 */
#include "desktop/backup/folder_entries.h"

#include <algorithm>

#include "platform/fs/enumeration.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/name_mapping.h"

namespace qr::desktop {

std::vector<folder_entry> folder_entries_of(const std::string& folder) {
  std::vector<folder_entry> out;
  // "C:\" already ends in the separator and "C:\data" gains one, so no path gets a doubled
  // backslash.
  const std::string prefix = folder.ends_with('\\') ? folder : folder + "\\";
  std::vector<fs::find_entry> entries;
  if (fs::find_files(fs::from_utf8(prefix + "*.*"), entries) != fs::ok) return out;
  for (const fs::find_entry& e : entries) {
    if (e.name == u"." || e.name == u"..") continue;
    const uint32_t a = e.status.attributes;
    if ((a & fs::attr_reparse_point) != 0) continue;
    folder_entry f;
    f.name = fs::to_utf8(e.name);
    f.path = prefix + f.name;
    f.folder = (a & fs::attr_directory) != 0;
    f.size = f.folder ? 0 : e.status.size;
    f.written = e.status.written;
    out.push_back(std::move(f));
  }
  std::sort(out.begin(), out.end(), [](const folder_entry& x, const folder_entry& y) {
    // Names compare by their bytes, so "B" comes before "a".
    return x.folder != y.folder ? x.folder : x.name < y.name;
  });
  return out;
}

}  // namespace qr::desktop
