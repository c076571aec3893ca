#include "disc/iso_entry.h"

#include <algorithm>

namespace qr::disc {

std::vector<CIsoEntry*> CIsoDirectory::sorted_children(hierarchy h) const {
  std::vector<CIsoEntry*> sorted = children;
  if (h == hierarchy::iso)
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CIsoEntry* a, const CIsoEntry* b) { return a->iso_name < b->iso_name; });
  else
    std::stable_sort(sorted.begin(), sorted.end(), [](const CIsoEntry* a, const CIsoEntry* b) {
      return a->joliet_name < b->joliet_name;
    });
  return sorted;
}

std::vector<CIsoDirectory*> CIsoDirectory::sorted_subdirectories(hierarchy h) const {
  std::vector<CIsoDirectory*> dirs;
  for (CIsoEntry* e : sorted_children(h))
    if (e->is_directory) dirs.push_back(static_cast<CIsoDirectory*>(e));
  return dirs;
}

}  // namespace qr::disc
