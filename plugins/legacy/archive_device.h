#pragma once
// The archive files of a legacy set on disk: one file per cartridge, laid out in tape
// segments of 29696 bytes. A file begins with the 128-byte volume-table entry, which stands
// for the start of segment 2; data segment s (s >= 3) begins at (s - 3) * 29696 + 128.
// Reading never creates, moves or ejects anything.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qr::legacyset {

inline constexpr uint32_t segment_size = 29696;
inline constexpr uint32_t header_size = 128;
inline constexpr uint32_t first_data_segment = 3;

// The name of the archive of one volume number: three upper-case hexadecimal digits and the
// stem, ".DUV". The stem is the last component of the path cut at its first '.', without a
// leading three-hex-digit number; a path ending in a separator names a folder (empty stem).
// Empty when the path has no separator.
std::string duv_archive_name(const std::string& archive_path, unsigned volume);

// The file offset where a segment begins (segment 2: the header at offset 0).
uint64_t segment_offset(uint32_t segment);

class archive_device {
 public:
  explicit archive_device(std::string archive_path) : path_(std::move(archive_path)) {}
  ~archive_device() { close(); }
  archive_device(const archive_device&) = delete;
  archive_device& operator=(const archive_device&) = delete;

  // Opens the archive of the current volume number; an error code (15, 27) or 0.
  int open();
  void close();
  bool is_open() const { return file_ != nullptr; }
  // Closes this cartridge's file and steps to the next volume number.
  void next_cartridge();
  unsigned volume() const { return volume_; }

  // Reads the 128-byte header entry from offset 0; false when the file is shorter.
  bool read_header(uint8_t* entry);
  bool seek_segment(uint32_t segment);
  // Reads up to n bytes at the current position; the count read, 0 at the end of the file.
  size_t read(uint8_t* buffer, size_t n);
  // Position within the segment layout: segment number and bytes used in it.
  uint32_t segment() const;
  uint32_t used_in_segment() const;

 private:
  std::string path_;
  unsigned volume_ = 1;
  FILE* file_ = nullptr;
  uint64_t position_ = 0;
};

}  // namespace qr::legacyset
