#pragma once
// The stream file in which the directory and certificate parts stage their database and log
// files (adir_bkp.txt, cert_bkp.txt): a tag record "EXH1" and the set header of the database
// files, one entry per database file, a tag record "EXHL" and the header of the whole set,
// one entry per log file. An entry is "EXF1" with a 12-byte file header, "EXFN" with the name
// and its zero byte, then the file's bytes. Integers are 32-bit little-endian; a tag is its
// four letters in file order.
//
// The file comes back from a backup set, so the reader trusts none of its counts or lengths:
// what the component tables (50 names) or a 32-bit size cannot hold is refused as an illegal
// header before anything is written.

#include <cstdint>
#include <string>

namespace qr::sysstate {

inline constexpr uint32_t tag_database_set = 0x31485845;  // "EXH1"
inline constexpr uint32_t tag_log_set = 0x4C485845;       // "EXHL"
inline constexpr uint32_t tag_file = 0x31465845;          // "EXF1"
inline constexpr uint32_t tag_file_name = 0x4E465845;     // "EXFN"

inline constexpr size_t tag_record_size = 8;
inline constexpr size_t set_header_size = 16;
inline constexpr size_t file_header_size = 12;
// Data moves in pieces of this size both ways.
inline constexpr size_t stream_piece_size = 524288;
// Names (databases and logs together) a component's table holds.
inline constexpr uint32_t stream_name_limit = 50;
// The longest name record accepted: a path of the interfaces' 260 characters, each at most
// four bytes once narrowed, and its zero byte.
inline constexpr uint32_t stream_name_bytes_limit = 1041;
// `log_count` behind "EXH1": the log names are not known yet.
inline constexpr uint32_t logs_not_listed = 0xFFFFFFFF;
inline constexpr uint8_t type_log = '!';

inline constexpr char text_illegal_set_header[] = "ERROR: Illegal backup header\n";
inline constexpr char text_illegal_file_header[] = "ERROR: Illegal file header\n";

struct set_header {
  uint32_t set_version = 1;
  uint32_t total_count = 0;
  uint32_t database_count = 0;
  uint32_t log_count = 0;
};

struct file_header {
  uint32_t file_size = 0;
  uint8_t type_char = 0;
  uint32_t is_log = 0;
};

// Writes records to an open stream file. Every record is written whole or the write fails.
class stream_writer {
 public:
  explicit stream_writer(int fd) : fd_(fd) {}
  bool write_set(uint32_t tag, const set_header& header);
  // The "EXF1" and "EXFN" records of one file; false for a size of 4 GiB or more, which the
  // 32-bit field cannot carry, without writing anything.
  bool write_entry_head(uint8_t type_char, uint64_t size, const std::string& name);
  bool write_data(const void* data, size_t length);

 private:
  int fd_;
};

// Reads records of an open stream file. A false answer leaves the failure's text (with its
// line end) in `message`.
class stream_reader {
 public:
  explicit stream_reader(int fd) : fd_(fd) {}
  // The tag record `tag` and its set header. The log count behind "EXH1" is not consulted;
  // behind "EXHL" the counts must add up.
  bool read_set(uint32_t tag, set_header& header, std::string& message);
  // The file header and the name (without its zero byte) of the next entry.
  bool read_entry_head(file_header& header, std::string& name, std::string& message);
  // Copies the entry's `size` data bytes to `target`.
  bool copy_data(uint32_t size, int target, std::string& message);

 private:
  // Reads exactly `length` bytes: 1, 0 at a short read, -1 on a read error.
  int read_exact(void* buffer, size_t length);
  int fd_;
};

}  // namespace qr::sysstate
