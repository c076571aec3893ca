#pragma once
// The bundle stream: the content of every backup set, one continuous run of tagged blocks.
// Every block is an 8-byte header (tag, size, enc, pad: four little-endian 16-bit words)
// followed by `size` payload bytes. The device layer frames the stream (set files, spans,
// tape headers) but never looks inside it.
//
//   "NV" volume header  1024 bytes: the set header text, NUL, zero filling   never enciphered
//   "I=" index line     the line and its NUL                                 never enciphered
//   "H{" item begin     the item name and its NUL                            never enciphered
//   "##" data           1 to 32768 bytes                                     enciphered when keyed
//   "}F" item end       empty; enc 1 when keyed                              header only
//   "E!" end of set     "]]]]"                                               never enciphered
//
// An enciphered payload is first extended with zero bytes to a multiple of 8 (pad counts
// them), so a padded block never passes 32768 bytes either. A header whose size is above
// 32768, or whose pad is above 7 or above its size, is damage.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qr::bundle {

inline constexpr size_t header_size = 8;
inline constexpr uint16_t max_payload = 32768;
inline constexpr uint16_t max_pad = 7;
inline constexpr uint16_t volume_header_size = 1024;
// The largest item begin header that resynchronisation accepts after damage.
inline constexpr uint16_t max_resync_name = 1024;
// Blocks of the security descriptor inside an item.
inline constexpr size_t acl_chunk = 1024;

// A tag word: the first character is the low byte (the byte written first).
constexpr uint16_t make_tag(char first, char second) {
  return uint16_t(uint8_t(first) | uint16_t(uint8_t(second)) << 8);
}

inline constexpr uint16_t tag_volume = make_tag('N', 'V');
inline constexpr uint16_t tag_index = make_tag('I', '=');
inline constexpr uint16_t tag_item_begin = make_tag('H', '{');
inline constexpr uint16_t tag_data = make_tag('#', '#');
inline constexpr uint16_t tag_item_end = make_tag('}', 'F');
inline constexpr uint16_t tag_end = make_tag('E', '!');

inline constexpr char end_payload[] = "]]]]";
inline constexpr size_t end_payload_size = 4;

struct block_header {
  uint16_t tag = 0;
  uint16_t size = 0;
  uint16_t enc = 0;
  uint16_t pad = 0;
};

void encode_header(const block_header& header, uint8_t (&out)[header_size]);
block_header decode_header(const uint8_t (&in)[header_size]);
// True when the header cannot be a block this format writes: its sizes are beyond the
// format's (header_damaged), or its tag is none of the format's, or a block of a fixed size
// (volume header, item end, end of set) has another (block_damaged too).
bool header_damaged(const block_header& header);
bool block_damaged(const block_header& header);
// Whether a text block (index line, item name) is whole as the writer makes it: plain text
// without a NUL but its last byte, and never enciphered.
bool text_block_whole(const block_header& header, const uint8_t* payload);
// An item begin header a scan past damage accepts: a name of at most max_resync_name bytes,
// never enciphered.
bool resync_candidate(const block_header& header);
// The path a catalogue index line of a file names ("<file name=... path=\"...\" ..."), as
// written (escaped); empty for any other line.
std::string_view index_line_path(std::string_view line);

// What the block writer does with a block: kind_frame (volume header, end of set) and
// kind_plain (index lines, item begin) are never enciphered; kind_data (data, item end) is
// whenever the stream has a key.
enum block_kind : int { kind_frame = 0, kind_plain = 1, kind_data = 2 };

// Volume header texts (printf formats) and their fields.
inline constexpr char volume_text_plain[] = "[[[[ v7.1 dr=%d\n windir=%s\n id=%s\n";
inline constexpr char volume_text_keyed[] = "[[[[ v7.1 dr=%d\n windir=%s\n ek=%s\n id=%s\n";
inline constexpr char volume_field_windir[] = "windir=";
inline constexpr char volume_field_key_check[] = "ek=";
inline constexpr char volume_field_id[] = "id=";
inline constexpr size_t max_windir = 260;
// The key-check text every writer enciphers into "ek=" and every reader compares (7
// characters, then one zero byte to fill the 8-byte block).
inline constexpr char key_check_text[] = "QrKeyOk";
inline constexpr size_t key_check_length = 7;
inline constexpr size_t key_check_hex_digits = 16;

// Item body markers (one data block of 3 bytes each).
inline constexpr char body_stored[] = "--";
inline constexpr char body_compressed[] = "GZ";
inline constexpr char acl_marker[] = "ACLs";

// Log texts of the reader.
inline constexpr char text_read_failed[] =
    "Couldn't read file.  The file may be missing or corrupt, program is setting eof\n";
// A scan past damage: where the damage was and how many bytes were skipped (decimal texts),
// then each item whose data lay in them, by its path.
inline constexpr char text_damage_skipped[] =
    "The set is damaged at byte %s: %s bytes were skipped to the next item that could be read\n";
inline constexpr char text_damage_to_end[] =
    "The set is damaged at byte %s: no item could be read after it (%s bytes were skipped)\n";
// A catalogue line that does not name the item after it: the line is damaged.
inline constexpr char text_index_line_damaged[] =
    "The catalogue line of the item is damaged where the set stores it: %s\n";
// An item's blocks broken off by another item's, or by the set's frame, before its end block:
// bytes were lost from inside it (its data took the end block for its own, or more), however
// the blocks after it line up again.
inline constexpr char text_item_end_missing[] =
    "The set is damaged at byte %s: the item breaks off there without its end block, so what "
    "was read of it is not what was stored: %s\n";
inline constexpr char text_item_lost[] =
    "The item is stored where the set is damaged and could not be read: %s\n";
// The catalogue index line that precedes every file's item, and where its path stands.
inline constexpr char index_file_open[] = "<file ";
inline constexpr char index_path_field[] = " path=\"";
// Without a line end: the desktop shows it in a box, the log adds one.
inline constexpr char text_invalid_key[] = "Invalid encryption key specified";
// A damaged key check: near the key's own, the key is the set's and the set is read with it;
// past telling any key, nothing of the set is read.
inline constexpr char text_key_check_damaged[] =
    "The backup set's header is damaged: a digit or two of its key check are not the ones the "
    "key given makes, and no other key's come so near: the set is read with the key given\n";
inline constexpr char text_key_check_unreadable[] =
    "The backup set's header is damaged: its key check cannot be read, so no key can be told "
    "right for it, and no item of the set can be read\n";
inline constexpr char text_key_missing[] =
    "The backup set is encrypted and no key was given to read it\n";
inline constexpr char text_set_cut_short[] = "the set ends before its end\n";
inline constexpr char text_data_encrypted[] = "Data is encrypted\n";
inline constexpr char text_write_failed[] = "Couldn't write the backup set: the device refused data\n";

}  // namespace qr::bundle
