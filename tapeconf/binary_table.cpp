/*
 * Turns a drive table into one block of bytes in two passes. The first adds up the modes and the
 * text lengths, which fixes where each region starts and how large the block is; the second writes
 * the records and appends their strings. The writer neither grows its buffer nor checks bounds, so
 * both passes must count the same strings and mode bytes. Saving builds the whole image in memory
 * before handing it to the table-file writer.
 */
#include "tapeconf/binary_table.h"

#include <algorithm>
#include <cstring>

#include "devices/scsi/table_file.h"

namespace qr {
namespace {

// Fills one block front to back; records and the string area each have their own cursor.
class image_writer {
 public:
  // The zero fill matters: pad bytes, link fields, text terminators and pointers meaning none are
  // left unwritten and must read as 0.
  explicit image_writer(size_t size) : bytes_(size, 0) {}

  // Shifts the value out low byte first, so the image does not depend on the host's byte order:
  // 120 is stored as 78 00 00 00.
  void put32(size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_[at + size_t(i)] = uint8_t(value >> (8 * i));
  }
  // Copies at most field - 1 bytes, so the last one stays zero as terminator: a 12-byte vendor in
  // its 10-byte field keeps 9.
  void put_text(size_t at, const std::string& text, size_t field) {
    std::memcpy(&bytes_[at], text.data(), std::min(text.size(), field - 1));
  }
  // Vendor, model, revision and remote id, back to back as both kinds of record hold them.
  template <typename Entry>
  void put_identity(size_t at, const Entry& e) {
    put_text(at, e.vendor, 10);
    put_text(at + 10, e.model, 18);
    put_text(at + 28, e.revision, 6);
    put_text(at + 34, e.remote_id, 20);
  }
  void put_map(size_t at, const std::array<int32_t, changer_drive_slots>& map) {
    for (size_t i = 0; i < map.size(); ++i) put32(at + 4 * i, uint32_t(map[i]));
  }
  // Appends bytes to the string area; their offset.
  uint32_t add_string(const void* data, size_t length, bool terminated) {
    // An empty text still takes one zero byte, while an empty run of mode bytes takes none and
    // shares its offset with the next string.
    const size_t at = strings_;
    if (length) std::memcpy(&bytes_[at], data, length);
    strings_ += length + (terminated ? 1 : 0);
    return uint32_t(at);
  }
  uint32_t add_text(const std::string& text) { return add_string(text.data(), text.size(), true); }
  void start_strings(size_t at) { strings_ = at; }

  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
  size_t strings_ = 0;
};

}  // namespace

// The changer's type is written at 336, which is 80 + 256, so a different slot count would make
// the map overlap it or leave a gap.
static_assert(changer_drive_slots * 4 == 256, "the element map takes 256 bytes");

std::vector<uint8_t> binary_table_image(const drive_table& table) {
  const auto& drives = table.drives();
  const auto& changers = table.changers();
  // This count has to mirror the add_text and add_string calls below: one extra byte for each
  // text's terminator, none for mode bytes, and nothing for an empty changer name.
  size_t modes = 0, strings = 0;
  for (const auto& d : drives) {
    strings += d.name.size() + 1;
    if (!d.changer_name.empty()) strings += d.changer_name.size() + 1;
    for (const auto& c : d.configs) strings += c.name.size() + 1 + c.mode_select.size();
    modes += d.configs.size();
  }
  for (const auto& c : changers) strings += c.name.size() + 1;

  // With one drive, one changer and one mode the regions start at 32, 152, 496 and 516.
  const size_t first_drive = btb_header_size;
  const size_t first_changer = first_drive + btb_drive_size * drives.size();
  const size_t first_mode = first_changer + btb_changer_size * changers.size();
  const size_t string_area = first_mode + btb_mode_size * modes;
  image_writer out(string_area + strings + btb_padding);
  out.put32(0, 0);  // base
  out.put32(4, uint32_t(first_drive));
  out.put32(8, uint32_t(drives.size()));
  out.put32(12, uint32_t(first_changer));
  out.put32(16, uint32_t(changers.size()));
  out.put32(20, uint32_t(first_mode));
  out.put32(24, uint32_t(modes));
  out.put32(28, uint32_t(string_area));
  out.start_strings(string_area);

  // The modes of all drives lie in one run, so this cursor carries on from drive to drive.
  size_t mode_at = first_mode;
  for (size_t i = 0; i < drives.size(); ++i) {
    const tape_drive_entry& d = drives[i];
    const size_t at = first_drive + btb_drive_size * i;
    out.put32(at + 0, out.add_text(d.name));
    out.put32(at + 4, d.flags);
    out.put_identity(at + 8, d);
    out.put32(at + 64, uint32_t(d.scsi_level));
    out.put32(at + 68, uint32_t(d.type));
    out.put32(at + 72, uint32_t(d.min_block));
    out.put32(at + 76, uint32_t(d.max_block));
    out.put32(at + 80, uint32_t(d.best_block));
    out.put32(at + 84, uint32_t(d.block_size));
    out.put32(at + 88, d.options);
    if (!d.changer_name.empty()) out.put32(at + 92, out.add_text(d.changer_name));
    out.put32(at + 96, uint32_t(d.changer_unit));
    if (!d.configs.empty()) out.put32(at + 100, uint32_t(mode_at));
    for (size_t m = 0; m < d.configs.size(); ++m, mode_at += btb_mode_size) {
      const drive_config& c = d.configs[m];
      out.put32(mode_at + 0, c.paged ? 1 : 0);
      out.put32(mode_at + 4, out.add_text(c.name));
      out.put32(mode_at + 8, out.add_string(c.mode_select.data(), c.mode_select.size(), false));
      out.put32(mode_at + 12, uint32_t(c.mode_select.size()));
      // Chains the modes of one drive: with modes at 152 and 172, the first holds 172 and the last
      // keeps 0.
      if (m + 1 < d.configs.size()) out.put32(mode_at + 16, uint32_t(mode_at + btb_mode_size));
      // An index outside the drive's modes matches none here, and the current-mode pointer stays
      // 0.
      if (d.current == int(m)) out.put32(at + 104, uint32_t(mode_at));
    }
    out.put32(at + 108, uint32_t(d.address));
    out.put32(at + 112, uint32_t(d.local_address));
  }
  for (size_t i = 0; i < changers.size(); ++i) {
    const media_changer_entry& c = changers[i];
    const size_t at = first_changer + btb_changer_size * i;
    out.put32(at + 0, out.add_text(c.name));
    out.put32(at + 4, c.flags);
    out.put32(at + 8, c.options);
    out.put_identity(at + 12, c);
    out.put32(at + 68, uint32_t(c.scsi_level));
    out.put32(at + 72, uint32_t(c.address));
    out.put32(at + 76, uint32_t(c.local_address));
    out.put_map(at + 80, c.drive_addresses);
    out.put32(at + 336, uint32_t(c.type));
  }
  return out.take();
}

int write_binary_table(const drive_table& table) {
  if (table.file_name().empty()) return 0;
  const std::vector<uint8_t> image = binary_table_image(table);
  return write_table_file(replace_extension(table.file_name(), ".btb"),
                          std::string(image.begin(), image.end()));
}

}  // namespace qr
