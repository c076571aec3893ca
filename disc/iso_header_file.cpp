// Writing the metadata blocks of the image into the image cache file.
#include <algorithm>
#include <cstring>

#include "disc/byte_buffer.h"
#include "disc/disc_bytes.h"
#include "disc/disc_codes.h"
#include "disc/host_file.h"
#include "disc/iso_format.h"
#include "disc/iso_image_builder.h"
#include "disc/rock_ridge.h"

namespace qr::disc {

// Fills 2048-byte blocks and writes them out: directory records never cross a block, path
// table records flow across blocks. The first failing write sticks.
class header_writer {
 public:
  explicit header_writer(host_file& file) : file_(file) { ok_ = block_.Allocate(iso::block_size); }

  bool ok() const { return ok_; }
  uint8_t* block() { return block_.data(); }

  void flush() {
    // Once ok_ is false later writes are skipped, but the block and used_ are still reset, so
    // callers can run on and ask ok() at the end.
    if (ok_) ok_ = file_.Write(block_.data(), iso::block_size);
    block_.Clear();
    used_ = 0;
  }
  void flush_if_used() {
    if (used_ > 0) flush();
  }
  void record(const iso::record_fields& fields) {
    const size_t length = iso::directory_record_length(fields.name.size(), fields.system_use.size());
    // With 2000 bytes used a 48-byte record still fits exactly; a 50-byte one would make 2050, so
    // it opens the next block.
    if (used_ + length > iso::block_size) flush();
    used_ += iso::write_directory_record(block_.data() + used_, fields);
  }
  // Whole blocks, after what was written before has been flushed.
  void blocks(const std::vector<uint8_t>& bytes) {
    // Each round copies a full block, so the size must be a multiple of 2048, as
    // continuation_blocks makes it; an empty vector writes nothing.
    for (size_t at = 0; at < bytes.size(); at += iso::block_size) {
      std::memcpy(block_.data(), bytes.data() + at, iso::block_size);
      used_ = iso::block_size;
      flush();
    }
  }
  void stream(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      block_.data()[used_++] = bytes[i];
      // A 14-byte record at 2040 puts 8 bytes here and 6 in the next block. A full block goes out
      // at once, so used_ is below 2048 on return.
      if (used_ == iso::block_size) flush();
    }
  }

 private:
  host_file& file_;
  byte_buffer block_;
  size_t used_ = 0;
  bool ok_ = false;
};

namespace {

std::vector<uint8_t> recorded_name(const CIsoEntry& entry, hierarchy h, bool suffix) {
  const bool file = !entry.is_directory;
  if (h == hierarchy::iso)
    return iso::iso_identifier(entry.iso_name + (file && suffix ? ";1" : ""));
  return iso::joliet_identifier(entry.joliet_name + (file && suffix ? u";1" : u""));
}

}  // namespace

void CIsoImageBuilder::fill_directory_record(const CIsoEntry& entry, hierarchy h, bool as_dot,
                                             bool as_dotdot, iso::record_fields& out) const {
  if (entry.is_directory) {
    const auto& dir = static_cast<const CIsoDirectory&>(entry);
    out.extent = dir.place(h).extent;
    // A folder has a place in each hierarchy; 3 blocks give 6144 bytes, without the continuation
    // blocks behind them. A file's records in both trees share one extent.
    out.data_length = dir.place(h).blocks * iso::block_size;
  } else {
    const auto& file = static_cast<const CIsoFile&>(entry);
    out.extent = file.extent;
    out.data_length = file.size;
  }
  out.time = entry.time;
  out.flags = entry.file_flags;
  if (as_dot || as_dotdot)
    out.name.assign(1, as_dot ? 0 : 1);
  else
    out.name = recorded_name(entry, h, rules_.version_suffix);
}

std::vector<uint8_t> CIsoImageBuilder::root_record(hierarchy h) const {
  iso::record_fields fields;
  fill_directory_record(*root_, h, true, false, fields);
  // 33 fixed bytes and the one-byte name make 34. No system use is set here: with it the record
  // would outgrow this buffer.
  std::vector<uint8_t> bytes(iso::dr::dot_record_bytes);
  iso::write_directory_record(bytes.data(), fields);
  return bytes;
}

iso::descriptor_fields CIsoImageBuilder::descriptor(hierarchy h, const uint8_t* root) const {
  const iso_counters& c = counters_;
  const bool joliet = h == hierarchy::joliet;
  iso::descriptor_fields f;
  f.joliet = joliet;
  f.xa = xa_;
  f.identifiers = ids_;
  // A volume starting at block 10,000 with 5,000 blocks is recorded as 15,000.
  f.space_size = c.m_dwInitialLBA + (joliet ? c.m_dwSVVolumeSpaceSize : c.m_dwPVVolumeSpaceSize);
  f.path_table_size = joliet ? c.m_dwSVPathTableSizeBytes : c.m_dwPVPathTableSizeBytes;
  f.path_table_l = joliet ? c.m_dwSVLPathTableLBA : c.m_dwPVLPathTableLBA;
  f.path_table_m = joliet ? c.m_dwSVMPathTableLBA : c.m_dwPVMPathTableLBA;
  f.root_record = root;
  for (int i = 0; i < 4; ++i) f.dates[i] = dates_[i];
  return f;
}

void CIsoImageBuilder::copy_to_head(uint32_t block_index, const uint8_t* block) {
  // Block 16 needs a buffer of 17 * 2048 = 34,816 bytes; with a shorter one only the file gets the
  // block.
  if (head_buffer_.size() >= (block_index + 1) * size_t(iso::block_size))
    std::memcpy(head_buffer_.data() + block_index * iso::block_size, block, iso::block_size);
}

bool CIsoImageBuilder::WriteHeaderFile() {
  status_.current_item.clear();
  Report(track_volume_creating);
  settle_carried();
  // The extents, lengths and path numbers written below come from the layout, so it has to run
  // before the parent check and the first record.
  Layout(true);
  if (const CIsoDirectory* dir = UnreachableParent()) {
    status_.current_item = dir->key;
    status_.reason =
        "the disc cannot be written: this folder has subfolders but comes after the first "
        "65,535 folders of the path tables, whose parent numbers have 16 bits";
    status_.refuses_write = true;
    Report(track_item_unreadable);
    return false;
  }
  host_file file;
  // The cache names every file of the session, whoever's it is, in a stage of the job's
  // user: it is the service's alone, as the copies of earlier data are.
  if (!file.CreateServiceCopy(image_cache_file_)) {
    status_.current_item = image_cache_file_;
    status_.reason = "the disc cannot be written: the image's cache file cannot be made";
    status_.refuses_write = true;
    Report(track_item_unreadable);
    return false;
  }
  header_writer out(file);
  if (!out.ok()) return false;
  const std::vector<uint8_t> iso_root = root_record(hierarchy::iso);
  const std::vector<uint8_t> joliet_root = root_record(hierarchy::joliet);
  // Counts in step with the blocks of the file: the 16 system area blocks are flushed but not
  // copied to the head.
  uint32_t head_index = iso::system_area_blocks;
  for (uint32_t i = 0; i < iso::system_area_blocks; ++i) out.flush();

  // Descriptors carry the absolute end of the volume: a later session then starts past
  // every earlier one, however the disc is read back.
  iso::write_volume_descriptor(out.block(), descriptor(hierarchy::iso, iso_root.data()));
  // The copy comes before flush, which clears the block.
  copy_to_head(head_index++, out.block());
  out.flush();
  // El Torito wants its boot record in block 17 of the volume, so it directly follows the primary
  // descriptor in block 16.
  if (boot_present_) {
    iso::write_boot_record(out.block(), boot_catalog_);
    copy_to_head(head_index++, out.block());
    out.flush();
  }
  if (joliet_) {
    iso::write_volume_descriptor(out.block(), descriptor(hierarchy::joliet, joliet_root.data()));
    copy_to_head(head_index++, out.block());
    out.flush();
  }
  iso::write_terminator(out.block());
  copy_to_head(head_index++, out.block());
  out.flush();
  if (boot_present_) {
    iso::boot_entry entry = boot_;
    // The image's address is settled by Layout and goes into a copy of boot_. The catalog is block
    // 20 with Joliet, 19 without.
    entry.image_extent = boot_image_->extent;
    iso::write_boot_catalog(out.block(), entry);
    copy_to_head(head_index, out.block());
    out.flush();
  }
  // The writer has no way to seek, so folders, their continuation areas and the path tables must
  // follow in the order of the addresses the layout gave them.
  for (const hierarchy h : {hierarchy::iso, hierarchy::joliet}) {
    if (h == hierarchy::joliet && !joliet_) break;
    // The order in which the layout placed the folders.
    for (const CIsoDirectory* dir : laid_out_[int(h)].order) write_directory(out, *dir, h);
    write_path_tables(out, h);
  }
  const bool written = out.ok();
  file.Close();
  if (written) header_entry_->source_path = image_cache_file_;
  header_entry_->source.SetServiceCopy(true);
  host_file check;
  const uint64_t length = check.OpenServiceCopy(image_cache_file_) ? check.Length() : 0;
  header_entry_->size = uint32_t(blocks_for_bytes(length, iso::block_size) * iso::block_size);
  header_entry_->source.SetRecordedSize(header_entry_->size);
  return written;
}

namespace {

// A folder's Rock Ridge continuation areas, gathered in the order the layout placed them.
class continuation_blocks {
 public:
  // Extent 500 with 3 record blocks puts the first continuation block at 503. The bytes start as
  // zeros, so gaps between areas are written as zeros.
  explicit continuation_blocks(const directory_place& place)
      : first_(place.extent + place.blocks), bytes_(size_t(place.continuation_blocks) * iso::block_size) {}

  // Gives the record its entries, and their continuation a place.
  void attach(rr::system_use entries, iso::record_fields& fields) {
    if (!entries.continuation.empty()) {
      // The place depends on the calls before it: records must be attached in the layout's order,
      // ".", "..", then the sorted children.
      const rr::continuation_packer::place at = areas_.next(uint32_t(entries.continuation.size()));
      // Must run before in_record is moved out below, as the pointer to the continuation lies in
      // it. Block 1, offset 300 gives block first_ + 1 and byte 2348 of bytes_.
      rr::place_continuation(entries, first_ + at.block, at.offset);
      const size_t offset = size_t(at.block) * iso::block_size + at.offset;
      if (offset + entries.continuation.size() <= bytes_.size())
        std::copy(entries.continuation.begin(), entries.continuation.end(), bytes_.begin() + offset);
    }
    fields.system_use = std::move(entries.in_record);
  }
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  uint32_t first_;
  rr::continuation_packer areas_;
  std::vector<uint8_t> bytes_;
};

uint32_t links_of(const CIsoEntry& entry) {
  return entry.is_directory
             ? rr::folder_links(static_cast<const CIsoDirectory&>(entry).subdirectory_count())
             : 1;
}

}  // namespace

void CIsoImageBuilder::write_directory(header_writer& out, const CIsoDirectory& dir,
                                       hierarchy h) const {
  const bool extended = rock_ridge(h);
  continuation_blocks areas(dir.place(h));
  // The root is its own parent, so its ".." leads to the root again.
  const CIsoDirectory& parent = dir.is_root ? dir : *dir.parent;
  iso::record_fields fields;
  fill_directory_record(dir, h, true, false, fields);
  const rr::kept_entries* own = dir.kept.get();
  if (extended)
    areas.attach(dir.is_root ? rr::root_dot_entries(links_of(dir), own)
                             : rr::dot_entries(links_of(dir), own),
                 fields);
  out.record(fields);
  fields = iso::record_fields();
  fill_directory_record(parent, h, false, true, fields);
  if (extended) areas.attach(rr::dot_entries(links_of(parent), parent.kept.get()), fields);
  out.record(fields);
  for (const CIsoEntry* child : dir.sorted_children(h)) {
    fields = iso::record_fields();
    fill_directory_record(*child, h, false, false, fields);
    // child_entries is told the room left in the record: an 11-byte name takes 33 + 11 = 44 bytes,
    // which leaves 255 - 44 = 211.
    if (extended)
      areas.attach(rr::child_entries(child->rock_ridge_name(), child->is_directory, links_of(*child),
                                     iso::max_record_bytes -
                                         uint32_t(iso::directory_record_length(fields.name.size())),
                                     child->kept.get()),
                   fields);
    out.record(fields);
  }
  // record() holds back even an exactly full block, so one is always pending here. It must go out
  // before blocks(), which fills the same buffer from its start.
  out.flush();
  out.blocks(areas.bytes());
}

void CIsoImageBuilder::write_path_tables(header_writer& out, hierarchy h) const {
  std::vector<const CIsoDirectory*> by_number(directories_.size());
  // Path numbers must run from 1 to the folder count without gaps: number 1 goes to slot 0, and a
  // missing number would leave a null pointer for the loop below.
  for (const auto& [key, dir] : directories_) by_number[dir->place(h).path_number - 1] = dir;
  for (const bool big_endian : {false, true}) {
    for (const CIsoDirectory* dir : by_number) {
      uint8_t record[iso::pt::name + 2 * 255 + 2] = {};
      const std::vector<uint8_t> name =
          dir->is_root ? std::vector<uint8_t>{0} : recorded_name(*dir, h, false);
      // Layout found every parent among the first 65,535 (Open stops otherwise).
      const auto parent = uint16_t(dir->is_root ? 1 : dir->parent->place(h).path_number);
      // The record is built while the arguments are evaluated, before stream reads it.
      out.stream(record, iso::write_path_record(record, name, dir->place(h).extent, parent,
                                                big_endian));
    }
    // Each table starts on a new block. One that ended exactly at a block's end is already out; a
    // plain flush would add a blank block and shift what follows.
    out.flush_if_used();
  }
}

}  // namespace qr::disc
