#pragma once
// The headers of tar and cpio archives: recognising them and reading their fields. Every
// length and number is taken from its fixed-width field only.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qr::legacy {

// One archive item as its header describes it.
struct archive_item {
  std::string name;
  uint64_t size = 0;
  int64_t modified = 0;  // seconds since 1970
  uint32_t mode = 0;
  // Permission digits "0" to "7" of the owner, the group and the others.
  char owner = '0', group = '0', other = '0';
  uint32_t user_id = 0, group_id = 0;
  bool directory = false;
};

inline constexpr size_t tar_block = 512;
inline constexpr size_t cpio_binary_header = 26;
inline constexpr size_t cpio_ascii_header = 76;
inline constexpr uint16_t cpio_magic = 070707;
inline constexpr char cpio_ascii_magic[] = "070707";
inline constexpr char cpio_trailer[] = "TRAILER!!!";
// The longest item name an archive reader accepts from a header.
inline constexpr size_t archive_name_limit = 4096;

// An octal number in a fixed-width field: blanks before it are passed over, it ends at the
// first other character. False when the field holds no digit.
bool parse_octal(const uint8_t* field, size_t width, uint64_t& value);

bool all_zero(const uint8_t* bytes, size_t length);
// A tar header whose checksum is right (the checksum field counted as blanks or as zeros).
bool tar_checksum_ok(const uint8_t* block);
uint32_t tar_checksum(const uint8_t* block);
// The fields of a tar header whose checksum was checked. The name includes the POSIX prefix;
// a directory's name has no trailing "/".
void read_tar_header(const uint8_t* block, archive_item& item);

// Old binary cpio header: true when its magic stands there in either byte order; then the
// fields and the name length (with its NUL).
bool read_cpio_binary(const uint8_t* header, archive_item& item, size_t& name_size);
// Portable ASCII cpio header: true when the magic and every field read.
bool read_cpio_ascii(const uint8_t* header, archive_item& item, size_t& name_size);
// Directory flag and name form of a cpio item once its name is known.
void finish_cpio_item(archive_item& item);

// The three permission digits of a mode.
void set_permission_digits(archive_item& item);

}  // namespace qr::legacy
