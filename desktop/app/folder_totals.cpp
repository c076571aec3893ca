/*
 * Walks a folder tree depth first and reports the size of the files that pass the filter. The
 * counter form only wraps the sink form, which lists one folder, tests its entries and calls
 * itself for the subfolders that pass.
 */
#include "desktop/app/folder_totals.h"

#include <string>
#include <vector>

#include "platform/fs/enumeration.h"
#include "platform/fs/file_attributes.h"

namespace qr::desktop {
namespace {

constexpr std::u16string_view every_entry = u"\\*.*";

}  // namespace

void SumFolderFiles(std::u16string_view pattern, uint64_t* files, uint64_t* bytes,
                    const file_filter& filter, const std::atomic<bool>& cancel) {
  SumFolderFiles(
      pattern,
      [&](uint64_t size) {
        *bytes += size;
        *files += 1;
      },
      filter, cancel);
}

void SumFolderFiles(std::u16string_view pattern, const file_size_sink& add,
                    const file_filter& filter, const std::atomic<bool>& cancel) {
  const size_t slash = pattern.find_last_of(u'\\');
  // For "C:\Data\*.*" this is "C:\Data"; a pattern without a backslash gives an empty folder.
  const std::u16string folder(pattern.substr(0, slash == std::u16string_view::npos ? 0 : slash));
  std::vector<fs::find_entry> entries;
  if (fs::find_files(pattern, entries) != fs::ok) return;
  for (const fs::find_entry& e : entries) {
    if (cancel.load()) return;
    const uint32_t attributes = e.status.attributes;
    const std::u16string path = folder + u"\\" + e.name;
    const bool link = (attributes & fs::attr_reparse_point) != 0;
    if ((attributes & fs::attr_directory) && !link) {
      // The entries "." and ".." name this folder and its parent, and entering them would never
      // end.
      if (e.name != u"." && e.name != u".." && filter.passes(path, attributes))
        SumFolderFiles(path + std::u16string(every_entry), add, filter, cancel);
    } else if (filter.passes(path, attributes)) {
      add(e.status.size);
    }
    // A stop inside a subfolder returns to here and ends this level too.
    if (cancel.load()) return;
  }
}

}  // namespace qr::desktop
