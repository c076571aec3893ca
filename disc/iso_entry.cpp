#include "disc/iso_entry.h"

#include <algorithm>

namespace qr::disc {

void CIsoDirectory::take_names(const CIsoEntry& child) {
  iso_names.take(child.iso_name);
  joliet_names.take(child.joliet_name);
}

void CIsoDirectory::release_names(const CIsoEntry& child) {
  iso_names.release(child.iso_name);
  joliet_names.release(child.joliet_name);
}

void CIsoDirectory::adopt(CIsoEntry& child) {
  children.push_back(&child);
  take_names(child);
}

void CIsoDirectory::release(CIsoEntry& child) {
  const auto it = std::find(children.begin(), children.end(), &child);
  if (it == children.end()) return;
  children.erase(it);
  release_names(child);
}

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

uint32_t CIsoDirectory::subdirectory_count() const {
  uint32_t n = 0;
  for (const CIsoEntry* child : children) n += child->is_directory ? 1 : 0;
  return n;
}

}  // namespace qr::disc
