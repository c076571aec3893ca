#pragma once
// Rock Ridge: the System Use entries that the ISO 9660 tree's directory records carry behind
// their names (SUSP "SP", "CE" and "ER"; RRIP 1.10 "RR", "PX" and "NM"), so that readers that
// know them (Linux mounts, bsdtar, xorriso) see each name as its own bytes, whatever their
// case, length or encoding, while readers that skip the System Use field (isoinfo without
// -R, 7z, this library's import) read the records as before. Only the ISO tree carries them;
// the Joliet tree stays as it is.
//
// A record holds at most 255 bytes. What does not fit in it (the root's "ER" entry, the end
// of a long name) goes to a continuation area that a "CE" entry, the record's last, points
// at; a folder's areas lie in the blocks that follow its records, none across a block.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qr::disc::rr {

// What one record carries: its System Use bytes (even in length) and, when they did not all
// fit, its continuation area.
struct system_use {
  std::vector<uint8_t> in_record;
  std::vector<uint8_t> continuation;
  size_t ce_at = 0;  // where the "CE" entry lies in the record's bytes (with a continuation)
};

// Sizes only, for the layout: the same as the entries below would have.
struct system_use_size {
  uint32_t in_record = 0;
  uint32_t continuation = 0;
};

// Links of a folder as POSIX counts them: itself, its "." and one ".." per subfolder.
constexpr uint32_t folder_links(uint32_t subfolders) { return 2 + subfolders; }

// The root's "." record: "SP" first (it tells readers the image uses these entries), "RR",
// "PX", and a "CE" to the "ER" entry that names the extension.
system_use root_dot_entries(uint32_t links);
system_use_size root_dot_size();
// Any other "." record and every ".." record: "RR" and "PX" of the folder it names.
system_use dot_entries(uint32_t links);
system_use_size dot_size();
// A file or folder record with `room` bytes left behind its name: "RR", "PX" and "NM" with
// the name's bytes. A name no reader may take ("", ".", "..", one holding '/') gets no "NM":
// readers then show the ISO name.
system_use child_entries(std::string_view name, bool folder, uint32_t links, uint32_t room);
system_use_size child_size(std::string_view name, uint32_t room);
// Points the record's "CE" entry at its continuation area.
void place_continuation(system_use& entries, uint32_t block, uint32_t offset);

// Reading entries back (the import): the name a record's "NM" entries give and where its
// entries go on. Entries are read until "ST", the end of the bytes, or one that does not fit
// in them.
struct entry_reading {
  std::string name;
  bool named = false;      // an "NM" entry gave name bytes
  bool damaged = false;    // a name longer than `most_name_bytes`: not to be used
  bool continued = false;  // a "CE" entry points at more entries
  uint32_t ce_block = 0;
  uint32_t ce_offset = 0;
  uint32_t ce_length = 0;
};
// Names on Linux have at most 255 bytes; a series of "NM" entries may hold a few times that.
inline constexpr size_t most_name_bytes = 1024;
void read_entries(const uint8_t* bytes, size_t length, entry_reading& reading);
// Whether the System Use bytes of a root's "." record open with "SP": its tree carries these
// entries, each record's behind `skip` bytes.
bool opens_with_sp(const uint8_t* bytes, size_t length, uint8_t& skip);

// Places one folder's continuation areas in order, each whole within a block.
class continuation_packer {
 public:
  // Block (counted from the folder's first continuation block) and offset of an area.
  struct place {
    uint32_t block = 0;
    uint32_t offset = 0;
  };
  place next(uint32_t bytes);
  uint32_t blocks() const { return used_ > 0 ? block_ + 1 : block_; }

 private:
  uint32_t block_ = 0;
  uint32_t used_ = 0;
};

}  // namespace qr::disc::rr
