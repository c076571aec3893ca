/*
 * Keeps a folder's children in step in several views: a linked list in the order of adding, orders
 * by ISO and by Joliet name for the children and again for the subfolders, and the sets of names
 * already taken. adopt links a child and then takes its names; release lets the names go and then
 * unlinks it. A rename uses only the name half, release_names, then the new names, then
 * take_names, so the list is not touched. The Joliet set compares names through joliet_fold, whose
 * hash and equality must fold case alike.
 */
#include "disc/iso_entry.h"

#include "platform/fs/name_compare.h"

namespace qr::disc {

size_t joliet_fold::hash::operator()(const std::u16string& name) const {
  // FNV-1a over the folded units.
  uint64_t h = 1469598103934665603ull;
  for (const char16_t u : name) h = (h ^ fs::fold_case(u)) * 1099511628211ull;
  return size_t(h);
}

bool joliet_fold::equal::operator()(const std::u16string& a, const std::u16string& b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (fs::fold_case(a[i]) != fs::fold_case(b[i])) return false;
  return true;
}

void CIsoDirectory::take_names(CIsoEntry& child) {
  iso_names.take(child.iso_name);
  // The weight is a snapshot: a record of 120 bytes with 300 continuation bytes enters as 300 *
  // 65536 + 120 = 19660920.
  iso_children_.add(&child, child.record_weight(hierarchy::iso));
  if (child.in_joliet()) {
    joliet_names.take(child.joliet_name);
    joliet_children_.add(&child, child.record_weight(hierarchy::joliet));
  }
  if (!child.is_directory) return;
  auto* dir = static_cast<CIsoDirectory*>(&child);
  iso_subdirectories_.add(dir);
  joliet_subdirectories_.add(dir);
}

// The orders find the child by the names it holds now: they go before the names change.
void CIsoDirectory::release_names(CIsoEntry& child) {
  iso_children_.remove(&child);
  // The same test as in take_names: child.kept must not change in between, or the Joliet order
  // would keep a child that has left.
  if (child.in_joliet()) joliet_children_.remove(&child);
  if (child.is_directory) {
    const auto* dir = static_cast<const CIsoDirectory*>(&child);
    iso_subdirectories_.remove(dir);
    joliet_subdirectories_.remove(dir);
  }
  iso_names.release(child.iso_name);
  if (child.in_joliet()) joliet_names.release(child.joliet_name);
}

void CIsoDirectory::adopt(CIsoEntry& child) {
  child.previous_sibling = last_child_;
  child.next_sibling = nullptr;
  (last_child_ ? last_child_->next_sibling : first_child_) = &child;
  last_child_ = &child;
  take_names(child);
}

void CIsoDirectory::release(CIsoEntry& child) {
  release_names(child);
  (child.previous_sibling ? child.previous_sibling->next_sibling : first_child_) =
      child.next_sibling;
  (child.next_sibling ? child.next_sibling->previous_sibling : last_child_) =
      child.previous_sibling;
  // child.parent is left as it was; only the sibling links are cleared.
  child.previous_sibling = child.next_sibling = nullptr;
}

const std::vector<CIsoEntry*>& CIsoDirectory::sorted_children(hierarchy h) const {
  return h == hierarchy::iso ? iso_children_.sorted() : joliet_children_.sorted();
}

const std::vector<CIsoDirectory*>& CIsoDirectory::sorted_subdirectories(hierarchy h) const {
  return h == hierarchy::iso ? iso_subdirectories_.sorted() : joliet_subdirectories_.sorted();
}

const std::vector<uint32_t>& CIsoDirectory::record_weights(hierarchy h) const {
  return h == hierarchy::iso ? iso_children_.weights() : joliet_children_.weights();
}

void CIsoDirectory::reweigh() {
  iso_children_.reweigh([](const CIsoEntry& e) { return e.record_weight(hierarchy::iso); });
  joliet_children_.reweigh([](const CIsoEntry& e) { return e.record_weight(hierarchy::joliet); });
}

}  // namespace qr::disc
