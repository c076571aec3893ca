// The exported volume functions. The engine's media layer and the desktop program call them
// by different names; where both names stand for one function, both are exported.

#include <mutex>

#include "catalog/catalog_codes.h"
#include "catalog/catalog_state.h"
#include "catalog/change_route.h"
#include "catalog/export_support.h"
#include "catalog/media_volumes.h"
#include "catalog/qrcatalog.h"

namespace qr {

using catalog::state;
using catalog::text_of;

int DoesVolumeExist(uint32_t volId, int type) {
  std::lock_guard lock(state().mutex);
  return catalog::count_volumes(state().media, volId, type);
}

int DoesVolumeExistUI(const char* path, int /*type*/) {
  std::lock_guard lock(state().mutex);
  return catalog::volume_at(state().media, text_of(path)) ? catalog::code::done : catalog::code::none;
}

int DoesVolumeExist(const char* path, int type) { return DoesVolumeExistUI(path, type); }

int AddMediaRecord(Media& record) {
  std::lock_guard lock(state().mutex);
  return catalog::add_volume(state().media, record);
}

int AddMediaRecordUI(Media& record) {
  if (!catalog::routed()) return AddMediaRecord(record);
  CatalogChange change{};
  change.ACTION = catalog_change::add_volume;
  change.MEDIA = record;
  const int rc = catalog::send_change(change);
  if (rc != catalog::code::refused && rc != catalog::code::not_delivered) record = change.MEDIA;
  return rc;
}

int GetMediaVolume(Media& record) {
  std::lock_guard lock(state().mutex);
  return catalog::read_volume(state().media, record);
}

int GetMediaVolumeUI(Media& record) { return GetMediaVolume(record); }

int GetMediaHTreeItem(int type, uint32_t volId, uint32_t& hItem) {
  std::lock_guard lock(state().mutex);
  return catalog::tree_item_of(state().media, type, volId, hItem);
}

int GetMediaHTreeItem(int /*type*/, const char* path, uint32_t& hItem) {
  std::lock_guard lock(state().mutex);
  return catalog::tree_item_at(state().media, text_of(path), hItem);
}

int AddMedBkpRecord(Medbkp& record) {
  std::lock_guard lock(state().mutex);
  return catalog::link_volume(state().media, record);
}

int UpdateMediaHTreeItem(uint32_t volId, uint32_t hItem) {
  std::lock_guard lock(state().mutex);
  return catalog::set_tree_item(state().media, volId, hItem);
}

}  // namespace qr
