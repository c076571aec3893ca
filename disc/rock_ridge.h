#pragma once
// Rock Ridge: the System Use entries that the ISO 9660 tree's directory records carry behind
// their names (SUSP "SP", "CE" and "ER"; RRIP 1.10 "RR", "PX" and "NM"), so that readers that
// know them (Linux mounts, bsdtar, xorriso) see each name as its own bytes, whatever their
// case, length or encoding, while readers that skip the System Use field (isoinfo without
// -R, 7z, the import of a disc without them) read the records as before. Only the ISO tree
// carries them; the Joliet tree stays as it is.
//
// Items of an earlier session keep what its entries said of them besides their names (their
// kind, permissions and owner, a link's target, a device's number, their times, a zisofs
// file's parameters): the import reads them and a later session writes them again.
//
// A record holds at most 255 bytes. What does not fit in it (the root's "ER" entry, the end
// of a long name, kept entries) goes to a continuation area that a "CE" entry, the record's
// last, points at; a folder's areas lie in the blocks that follow its records, none across a
// block.

#include <cstddef>
#include <cstdint>
#include <memory>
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

// The kind bits of a POSIX mode, as "PX" records it.
inline constexpr uint32_t kind_mask = 0170000;
inline constexpr uint32_t kind_file = 0100000;
inline constexpr uint32_t kind_folder = 0040000;
inline constexpr uint32_t kind_link = 0120000;
inline constexpr uint32_t kind_fifo = 0010000;
inline constexpr uint32_t kind_character_device = 0020000;
inline constexpr uint32_t kind_block_device = 0060000;
inline constexpr uint32_t kind_socket = 0140000;
// What items without an earlier session's mode show: read-only, root's.
inline constexpr uint32_t default_file_mode = kind_file | 0444;
inline constexpr uint32_t default_folder_mode = kind_folder | 0555;

// What an earlier session's entries said of an item besides its name: its mode (kind and
// permissions), owner and group from "PX", and its "PN", "SL", "TF" and "ZF" entries as they
// were read, whole (a device's number, a link's target, its times with their own offsets
// from GMT, a zisofs file's parameters), so that writing them again changes none of it.
struct kept_entries {
  uint32_t mode = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  // A file with other names (hard links): its link count and file serial number, so that
  // readers join its names again. 0 and none for an item with one name.
  uint32_t links = 0;
  uint32_t serial = 0;
  bool has_serial = false;
  std::vector<uint8_t> entries;  // whole entries, each at most 255 bytes, in the order read
  uint8_t flags = 0;             // the "RR" bits of what `entries` holds

  uint32_t kind() const { return mode & kind_mask; }
  // A link, a pipe, a device or a socket: nothing a Joliet tree can show.
  bool special() const { return kind() != kind_file && kind() != kind_folder; }
  // Carries "ZF": the data is zisofs-compressed.
  bool zisofs() const;
  // Drops every entry but the first "TF": all a folder keeps besides its mode.
  void keep_times_only();
};
// A kind "PX" may give; false for any other.
bool known_kind(uint32_t mode);
// What a new item of the local disks records of whose it is: its owner and group and, of its
// permissions, the read and search bits (nobody writes a disc, and no set-ID or sticky bit goes
// with it), so that the disc lets read it whom the item let read it. None when that is what an
// item without entries shows anyway (root's, 0444 or 0555).
std::unique_ptr<kept_entries> host_access(uint32_t mode, uint32_t owner, uint32_t group,
                                          bool folder);

// The root's "." record: "SP" first (it tells readers the image uses these entries), "RR",
// "PX", the root's kept times, and a "CE" to the "ER" entry that names the extension.
system_use root_dot_entries(uint32_t links, const kept_entries* kept = nullptr);
system_use_size root_dot_size(const kept_entries* kept = nullptr);
// Any other "." record and every ".." record: "RR", "PX" and the kept times of the folder it
// names. A folder keeps only "TF" entries; its other kept entries go with its own record.
system_use dot_entries(uint32_t links, const kept_entries* kept = nullptr);
system_use_size dot_size(const kept_entries* kept = nullptr);
// A file or folder record with `room` bytes left behind its name: "RR", "PX", the kept
// entries of an earlier session's item, and "NM" with the name's bytes. A name no reader may
// take ("", ".", "..", one holding '/') gets no "NM": readers then show the ISO name. Kept
// entries that do not fit go on in the continuation area, whole.
system_use child_entries(std::string_view name, bool folder, uint32_t links, uint32_t room,
                         const kept_entries* kept = nullptr);
system_use_size child_size(std::string_view name, uint32_t room,
                           const kept_entries* kept = nullptr);
// Points the record's "CE" entry at its continuation area.
void place_continuation(system_use& entries, uint32_t block, uint32_t offset);

// Reading entries back (the import): the name a record's "NM" entries give, what the item
// keeps, how Rock Ridge moved a deep folder, and where its entries go on. Entries are read
// until "ST", the end of the bytes, or one that does not fit in them.
struct entry_reading {
  std::string name;
  bool named = false;      // an "NM" entry gave name bytes
  bool damaged = false;    // a name longer than `most_name_bytes`: not to be used
  bool continued = false;  // a "CE" entry points at more entries
  uint32_t ce_block = 0;
  uint32_t ce_offset = 0;
  uint32_t ce_length = 0;
  bool has_mode = false;  // a "PX" entry gave the mode, owner and group (and links, serial)
  kept_entries kept;
  // "CL": this file record stands for a folder moved to `child_block`; "RE": this folder
  // record is such a moved folder, listed where it was moved to.
  bool child_link = false;
  uint32_t child_block = 0;
  bool relocated = false;
  std::string unknown;  // signatures of entries not kept, each once ("AL SF")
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
