// Laying out the image: the address of every descriptor, directory, path table and file.
#include <deque>

#include "disc/disc_bytes.h"
#include "disc/iso_format.h"
#include "disc/iso_image_builder.h"
#include "disc/rock_ridge.h"

namespace qr::disc {

uint32_t CIsoImageBuilder::dot_records_length(const CIsoDirectory& dir, hierarchy h) const {
  if (!rock_ridge(h)) return iso::dot_records_bytes;
  const rr::kept_entries* own = dir.kept.get();
  const uint32_t dot = dir.is_root ? rr::root_dot_size(own).in_record : rr::dot_size(own).in_record;
  const CIsoDirectory& parent = dir.is_root ? dir : *dir.parent;
  return iso::dot_records_bytes + dot + rr::dot_size(parent.kept.get()).in_record;
}

// A record's lengths follow the naming rules in force (a boot image turns the version off).
void CIsoImageBuilder::measure_entry(CIsoEntry& entry) {
  const bool file = !entry.is_directory;
  entry.iso_record_length = iso_record_length(entry.iso_name, file, rules_);
  entry.joliet_record_length = joliet_record_length(entry.joliet_name, file, rules_);
  entry.continuation_bytes = 0;
  if (rock_ridge_) {
    const rr::system_use_size su = rr::child_size(
        entry.rock_ridge_name(), iso::max_record_bytes - entry.iso_record_length, entry.kept.get());
    entry.iso_record_length += su.in_record;
    entry.continuation_bytes = su.continuation;
  }
  if (file) update_carried(static_cast<CIsoFile&>(entry));
}

// The blocks of one folder's records, and of their Rock Ridge continuation areas behind them.
// Its extent is given later, by the folder's place in the order of all folders.
void CIsoImageBuilder::measure_directory(CIsoDirectory& dir, hierarchy h) {
  const bool extended = rock_ridge(h);
  rr::continuation_packer areas;
  if (extended && dir.is_root) areas.next(rr::root_dot_size(dir.kept.get()).continuation);
  uint32_t bytes = dot_records_length(dir, h);
  uint32_t blocks = 0;
  for (const uint32_t weight : dir.record_weights(h)) {
    const uint32_t length = weight & 0xFFFF;
    if (extended && weight >> 16 != 0) areas.next(weight >> 16);
    // A record never crosses a block: one that does not fit starts the next.
    if (bytes + length > iso::block_size) {
      ++blocks;
      bytes = length;
    } else {
      bytes += length;
    }
  }
  if (bytes > 0) ++blocks;
  directory_place& place = dir.place(h);
  hierarchy_layout& laid = laid_out_[int(h)];
  const uint32_t before = place.blocks + place.continuation_blocks;
  place.blocks = blocks;
  place.continuation_blocks = areas.blocks();
  if (blocks + areas.blocks() == before) return;
  laid.directory_blocks += blocks + areas.blocks() - before;
  laid.placed = false;
}

void CIsoImageBuilder::measure_changed_directories() {
  const record_rules now{rules_.version_suffix, rock_ridge_, joliet_};
  if (measured_with_ != now) {
    // Every record may have another length.
    for (const auto& [key, entry] : entries_) measure_entry(*entry);
    for (const auto& [key, dir] : directories_) {
      dir->reweigh();
      changed_.insert(dir);
    }
    measured_with_ = now;
  }
  for (CIsoDirectory* dir : changed_) {
    measure_directory(*dir, hierarchy::iso);
    if (joliet_) measure_directory(*dir, hierarchy::joliet);
  }
  changed_.clear();
}

// Folders in the order of their extents and records: depth first, a folder before its
// subfolders, each folder's subfolders in name order.
void CIsoImageBuilder::order_directories(hierarchy h) {
  hierarchy_layout& laid = laid_out_[int(h)];
  laid.order.clear();
  laid.path_table_bytes = 0;
  laid.directory_blocks = 0;
  laid.placed = false;
  std::vector<CIsoDirectory*> pending{root_.get()};
  while (!pending.empty()) {
    CIsoDirectory* dir = pending.back();
    pending.pop_back();
    laid.order.push_back(dir);
    laid.path_table_bytes += dir->place(h).path_record_length;
    laid.directory_blocks += dir->place(h).blocks + dir->place(h).continuation_blocks;
    const std::vector<CIsoDirectory*>& subs = dir->sorted_subdirectories(h);
    pending.insert(pending.end(), subs.rbegin(), subs.rend());
  }
}

// Path table numbers go breadth first: the root is 1, then level by level the subfolders of
// each numbered folder, in number order, each folder's in sorted order. A record's number is
// its place in the table, which has no bound; only the parent field has 16 bits. So any
// number of folders fit while those that have subfolders come among the first 65,535, as
// they do in any tree whose folders are not mostly parents of deeper ones.
void CIsoImageBuilder::number_directories(hierarchy h) {
  hierarchy_layout& laid = laid_out_[int(h)];
  laid.unreachable_parent = nullptr;
  std::deque<CIsoDirectory*> queue{root_.get()};
  uint32_t number = 0;
  while (!queue.empty()) {
    CIsoDirectory* dir = queue.front();
    queue.pop_front();
    dir->place(h).path_number = ++number;
    const std::vector<CIsoDirectory*>& subs = dir->sorted_subdirectories(h);
    if (!subs.empty() && number > iso::pt::max_parent_number && !laid.unreachable_parent)
      laid.unreachable_parent = dir;
    queue.insert(queue.end(), subs.begin(), subs.end());
  }
}

const CIsoDirectory* CIsoImageBuilder::UnreachableParent() const {
  if (const CIsoDirectory* dir = laid_out_[int(hierarchy::iso)].unreachable_parent) return dir;
  return joliet_ ? laid_out_[int(hierarchy::joliet)].unreachable_parent : nullptr;
}

// Each folder's extent, given again only when a folder's size or the first extent moved.
void CIsoImageBuilder::place_directories(hierarchy h) {
  hierarchy_layout& laid = laid_out_[int(h)];
  if (!laid.placed || laid.first_extent != counters_.m_dwNextLBA) {
    uint32_t next = counters_.m_dwNextLBA;
    for (CIsoDirectory* dir : laid.order) {
      dir->place(h).extent = next;
      next += dir->place(h).blocks + dir->place(h).continuation_blocks;
    }
    laid.first_extent = counters_.m_dwNextLBA;
    laid.placed = true;
  }
  counters_.m_dwNextLBA += laid.directory_blocks;
}

void CIsoImageBuilder::assign_path_tables(hierarchy h) {
  const uint32_t size = laid_out_[int(h)].path_table_bytes;
  const uint32_t blocks = uint32_t(blocks_for_bytes(size, iso::block_size));
  const bool iso_side = h == hierarchy::iso;
  (iso_side ? counters_.m_dwPVPathTableSizeBytes : counters_.m_dwSVPathTableSizeBytes) = size;
  (iso_side ? counters_.m_dwPVLPathTableLBA : counters_.m_dwSVLPathTableLBA) = counters_.m_dwNextLBA;
  counters_.m_dwNextLBA += blocks;
  (iso_side ? counters_.m_dwPVMPathTableLBA : counters_.m_dwSVMPathTableLBA) = counters_.m_dwNextLBA;
  counters_.m_dwNextLBA += blocks;
}

void CIsoImageBuilder::assign_files() {
  write_list_.clear();
  write_list_.push_back(header_entry_.get());
  if (boot_present_) {
    boot_image_->extent = counters_.m_dwNextLBA;
    counters_.m_dwNextLBA += boot_image_->blocks;
    write_list_.push_back(boot_image_.get());
  }
  for (const auto& [key, entry] : entries_) {
    if (entry->is_directory) continue;
    auto* file = static_cast<CIsoFile*>(entry.get());
    if (file->imported && !file->carried) {
      file->extent = file->earlier_extent;
      continue;
    }
    file->extent = counters_.m_dwNextLBA;
    counters_.m_dwNextLBA += file->blocks;
    write_list_.push_back(file);
  }
}

void CIsoImageBuilder::round_volume_size() {
  const uint32_t size = counters_.m_dwNextLBA - counters_.m_dwInitialLBA;
  uint32_t rounded = uint32_t(blocks_for_bytes(size, iso::volume_rounding_blocks)) *
                     iso::volume_rounding_blocks;
  if (minimum_size_ && rounded < minimum_image_blocks) rounded = minimum_image_blocks;
  trailing_fill_ = rounded - size + 2 * iso::trailing_blocks;
  counters_.m_dwPVVolumeSpaceSize = rounded;
  counters_.m_dwSVVolumeSpaceSize = rounded - 1;
}

uint32_t CIsoImageBuilder::Layout(bool assign_file_addresses) {
  iso_counters& c = counters_;
  c.m_dwNextLBA = c.m_dwInitialLBA + iso::system_area_blocks + 1;
  if (boot_present_) ++c.m_dwNextLBA;
  if (joliet_) ++c.m_dwNextLBA;
  ++c.m_dwNextLBA;  // terminator
  boot_catalog_ = c.m_dwNextLBA;
  if (boot_present_) ++c.m_dwNextLBA;
  measure_changed_directories();
  if (folders_changed_) {
    for (const hierarchy h : {hierarchy::iso, hierarchy::joliet}) {
      order_directories(h);
      number_directories(h);
    }
    folders_changed_ = false;
  }
  place_directories(hierarchy::iso);
  assign_path_tables(hierarchy::iso);
  if (joliet_) {
    place_directories(hierarchy::joliet);
    assign_path_tables(hierarchy::joliet);
  }
  if (assign_file_addresses)
    assign_files();
  else
    c.m_dwNextLBA += c.m_dwTotalFileSizeBlocks;
  c.m_dwNextLBA += iso::trailing_blocks;
  round_volume_size();
  const uint32_t track_blocks = c.m_dwPVVolumeSpaceSize + iso::trailing_blocks;
  length_.SetFrames(track_blocks);
  SetStartAddress(start_.Frames());
  return c.m_dwFileCount == 0 && c.m_dwDirCount == 0 ? 0 : track_blocks;
}

}  // namespace qr::disc
