// Laying out the image: the address of every descriptor, directory, path table and file.
#include <deque>

#include "disc/disc_bytes.h"
#include "disc/iso_format.h"
#include "disc/iso_image_builder.h"
#include "disc/rock_ridge.h"

namespace qr::disc {

uint32_t CIsoImageBuilder::dot_records_length(const CIsoDirectory& dir, hierarchy h) const {
  if (!rock_ridge(h)) return iso::dot_records_bytes;
  const uint32_t dot = dir.is_root ? rr::root_dot_size().in_record : rr::dot_size().in_record;
  return iso::dot_records_bytes + dot + rr::dot_size().in_record;
}

void CIsoImageBuilder::assign_directories(CIsoDirectory& dir, hierarchy h) {
  const std::vector<CIsoEntry*> sorted = dir.sorted_children(h);
  const bool extended = rock_ridge(h);
  rr::continuation_packer areas;
  if (extended && dir.is_root) areas.next(rr::root_dot_size().continuation);
  uint32_t bytes = dot_records_length(dir, h);
  uint32_t blocks = 0;
  for (CIsoEntry* child : sorted) {
    // Lengths follow the naming rules in force now (a boot image turns the version off).
    const bool file = !child->is_directory;
    child->iso_record_length = iso_record_length(child->iso_name, file, rules_);
    child->joliet_record_length = joliet_record_length(child->joliet_name, file, rules_);
    if (extended) {
      const rr::system_use_size su =
          rr::child_size(child->own_name, iso::max_record_bytes - child->iso_record_length);
      child->iso_record_length += su.in_record;
      if (su.continuation > 0) areas.next(su.continuation);
    }
    const uint32_t length = child->record_length(h);
    // A record never crosses a block: one that does not fit starts the next.
    if (bytes + length > iso::block_size) {
      ++blocks;
      bytes = length;
    } else {
      bytes += length;
    }
  }
  if (bytes > 0) ++blocks;
  dir.place(h).extent = counters_.m_dwNextLBA;
  dir.place(h).blocks = blocks;
  dir.place(h).continuation_blocks = areas.blocks();
  counters_.m_dwNextLBA += blocks + areas.blocks();
  for (CIsoEntry* child : sorted)
    if (child->is_directory) assign_directories(static_cast<CIsoDirectory&>(*child), h);
}

// Path table numbers go breadth first: the root is 1, then level by level the subfolders of
// each numbered folder, in number order, each folder's in sorted order.
void CIsoImageBuilder::number_directories(hierarchy h) {
  std::deque<CIsoDirectory*> queue{root_.get()};
  uint16_t number = 0;
  while (!queue.empty()) {
    CIsoDirectory* dir = queue.front();
    queue.pop_front();
    dir->place(h).path_number = ++number;
    for (CIsoDirectory* sub : dir->sorted_subdirectories(h)) queue.push_back(sub);
  }
}

void CIsoImageBuilder::assign_path_tables(hierarchy h) {
  number_directories(h);
  uint32_t size = 0;
  for (const auto& [key, dir] : directories_) size += dir->place(h).path_record_length;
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
    if (file->imported) continue;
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
  assign_directories(*root_, hierarchy::iso);
  assign_path_tables(hierarchy::iso);
  if (joliet_) {
    assign_directories(*root_, hierarchy::joliet);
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
