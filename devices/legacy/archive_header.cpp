/*
 * Decodes tar and cpio headers from raw bytes into an archive_item, keeping no state between
 * calls. A tar block is first checked with tar_checksum_ok and then read with read_tar_header,
 * which verifies nothing itself. The cpio readers test the magic and read the fields in one call,
 * and also return the length of the name that follows the header. Once the caller has read that
 * name, finish_cpio_item completes the item.
 */
#include "devices/legacy/archive_header.h"

#include <string.h>

#include <cstring>
#include <iterator>

#include "platform/xbase/byte_order.h"

namespace qr::legacy {
namespace {

// tar header fields: offset and width.
constexpr size_t tar_name = 0, tar_name_size = 100;
constexpr size_t tar_mode = 100, tar_uid = 108, tar_gid = 116, tar_id_size = 8;
constexpr size_t tar_size = 124, tar_time = 136, tar_number_size = 12;
constexpr size_t tar_checksum_field = 148, tar_checksum_size = 8;
constexpr size_t tar_type = 156;
constexpr size_t tar_magic = 257;
constexpr size_t tar_prefix = 345, tar_prefix_size = 155;
constexpr uint32_t mode_type_mask = 0170000, mode_directory = 0040000;

// GNU tar stores numbers too large for octal as big-endian binary behind a 0x80 byte.
uint64_t tar_number(const uint8_t* field, size_t width) {
  if (field[0] & 0x80) {
    uint64_t value = 0;
    for (size_t i = 1; i < width; ++i) value = value << 8 | field[i];
    return value;
  }
  uint64_t value = 0;
  // The result is ignored on purpose: a field without digits leaves value at 0.
  parse_octal(field, width, value);
  return value;
}

// A field filled to its full width has no NUL, so the length is bounded by the width.
std::string field_text(const uint8_t* field, size_t width) {
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, width));
}

// A name that is only "/" keeps its one character, so the root directory does not end up nameless.
void drop_trailing_slash(archive_item& item) {
  while (item.name.size() > 1 && item.name.back() == '/') item.name.pop_back();
}

}  // namespace

bool parse_octal(const uint8_t* field, size_t width, uint64_t& value) {
  size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  const size_t first = i;
  value = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    // Stopping here keeps the next shift by three bits from losing high bits of the 64-bit value.
    if (value >> 60) return false;  // wider than any field can hold
    value = value << 3 | uint64_t(field[i] - '0');
  }
  return i > first;
}

bool all_zero(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (bytes[i]) return false;
  }
  return true;
}

uint32_t tar_checksum(const uint8_t* block) {
  uint32_t sum = 0;
  for (size_t i = 0; i < tar_block; ++i) {
    const bool in_field = i >= tar_checksum_field && i < tar_checksum_field + tar_checksum_size;
    sum += in_field ? uint32_t(' ') : block[i];
  }
  return sum;
}

bool tar_checksum_ok(const uint8_t* block) {
  uint64_t stored = 0;
  if (!parse_octal(block + tar_checksum_field, tar_checksum_size, stored)) return false;
  const uint32_t with_blanks = tar_checksum(block);
  // The second form is the sum with the field counted as zeros: 8 blanks of 32 make 256, so a sum
  // of 5000 with blanks also matches a stored 4744. The sum with blanks is at least 256, so the
  // subtraction cannot wrap.
  return stored == with_blanks || stored == with_blanks - tar_checksum_size * ' ';
}

// Works from item.mode, which must be set first; mode 0754 gives '7', '5' and '4'.
void set_permission_digits(archive_item& item) {
  item.owner = char('0' + ((item.mode >> 6) & 7));
  item.group = char('0' + ((item.mode >> 3) & 7));
  item.other = char('0' + (item.mode & 7));
}

void read_tar_header(const uint8_t* block, archive_item& item) {
  item = archive_item{};
  item.name = field_text(block + tar_name, tar_name_size);
  // Only headers with the "ustar" magic have a prefix here. Prefix "usr/share" and name "doc/a"
  // become "usr/share/doc/a".
  if (std::memcmp(block + tar_magic, "ustar", 5) == 0 && block[tar_prefix]) {
    item.name = field_text(block + tar_prefix, tar_prefix_size) + "/" + item.name;
  }
  item.size = tar_number(block + tar_size, tar_number_size);
  item.modified = static_cast<int64_t>(tar_number(block + tar_time, tar_number_size));
  uint64_t value = 0;
  parse_octal(block + tar_mode, tar_id_size, value);
  item.mode = static_cast<uint32_t>(value & 07777777);
  item.user_id = static_cast<uint32_t>(tar_number(block + tar_uid, tar_id_size));
  item.group_id = static_cast<uint32_t>(tar_number(block + tar_gid, tar_id_size));
  set_permission_digits(item);
  const char type = static_cast<char>(block[tar_type]);
  const bool plain_type = type == '\0' || type == '0';
  // Old tar archives have no directory type and mark a directory by a slash at the end of a plain
  // file's name, so this test must come before the slash is dropped.
  item.directory = type == '5' || (plain_type && !item.name.empty() && item.name.back() == '/');
  if (item.directory) drop_trailing_slash(item);
}

bool read_cpio_binary(const uint8_t* header, archive_item& item, size_t& name_size) {
  uint16_t words[cpio_binary_header / 2];
  for (size_t i = 0; i < std::size(words); ++i) words[i] = xbase::load_le16(header + 2 * i);
  if (words[0] != cpio_magic) {
    // The words are loaded as little-endian, so a header from a big-endian machine shows the magic
    // 0x71C7 as 0xC771. All words are then exchanged, not just the magic.
    if (words[0] != uint16_t(cpio_magic >> 8 | (cpio_magic & 0xFF) << 8)) return false;
    for (uint16_t& word : words) word = uint16_t(word >> 8 | word << 8);
  }
  item = archive_item{};
  item.mode = words[3];
  item.user_id = words[4];
  item.group_id = words[5];
  // 32-bit values are stored with the high word first, whatever the byte order within a word:
  // words 1 and 2 give 65538.
  item.modified = int64_t(words[8]) << 16 | words[9];
  name_size = words[10];
  item.size = uint64_t(words[11]) << 16 | words[12];
  set_permission_digits(item);
  return true;
}

bool read_cpio_ascii(const uint8_t* header, archive_item& item, size_t& name_size) {
  // Widths of magic, dev, ino, mode, uid, gid, nlink, rdev, mtime, namesize, filesize.
  static constexpr size_t widths[] = {6, 6, 6, 6, 6, 6, 6, 6, 11, 6, 11};
  uint64_t fields[std::size(widths)] = {};
  size_t at = 0;
  for (size_t i = 0; i < std::size(widths); ++i) {
    // One field without an octal digit rejects the header before item is touched. The widths add
    // up to the 76 bytes of cpio_ascii_header.
    if (!parse_octal(header + at, widths[i], fields[i])) return false;
    at += widths[i];
  }
  if (fields[0] != cpio_magic) return false;
  item = archive_item{};
  item.mode = static_cast<uint32_t>(fields[3]);
  item.user_id = static_cast<uint32_t>(fields[4]);
  item.group_id = static_cast<uint32_t>(fields[5]);
  item.modified = static_cast<int64_t>(fields[8]);
  name_size = static_cast<size_t>(fields[9]);
  item.size = fields[10];
  set_permission_digits(item);
  return true;
}

void finish_cpio_item(archive_item& item) {
  item.directory = (item.mode & mode_type_mask) == mode_directory;
  drop_trailing_slash(item);
}

}  // namespace qr::legacy
