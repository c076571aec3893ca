#pragma once
// The codes of the foreign-tape readers, named once: the format detector's classes, the
// tape stream's status bits that the readers set, the common read results and the archive
// reader's item results.

#include <cstdint>

namespace qr::legacy {

// What the format detector found on a tape.
enum format_code : int32_t {
  format_tar = 0,
  format_tar_swapped = 1,    // tar with every byte pair exchanged
  format_cpio_binary = 2,    // old binary header, either byte order
  format_cpio_ascii = 3,     // portable ASCII ("odc") header
  format_ansi_ebcdic = 4,    // ANSI labels in EBCDIC
  format_ansi_ascii = 5,     // ANSI labels in ASCII
  format_legacy_tagged = 6,  // the older product's tagged blocks
  format_current = 7,        // this system's own tape set header
  format_counting = 8,       // a counting test pattern
  format_unknown = 9,
};

// Status bits of the tape stream that the readers read and set.
inline constexpr uint32_t status_current_set = 0x0001;
inline constexpr uint32_t status_foreign = 0x0002;     // readable legacy or foreign format
inline constexpr uint32_t status_compressed = 0x0004;  // legacy blocks are compressed
inline constexpr uint32_t status_enciphered = 0x0008;  // legacy blocks are enciphered
inline constexpr uint32_t status_archive = 0x0020;     // read through the archive reader
inline constexpr uint32_t status_ansi_ebcdic = 0x0040;
inline constexpr uint32_t status_ansi_ascii = 0x0080;

// The status bits that identify sets for a detected format.
uint32_t format_status(int32_t code);

// Common results of a tape stream read.
enum read_result : int {
  read_ok = 0,
  read_failed = 1,
  read_media_changed = 2,  // done, and the set continued on a medium the changer loaded
  read_end = 3,            // end of the set's data
  read_next_volume = 4,    // end of a volume: the user must load the next one
};

// Results of the block source's reads.
enum block_result : int {
  block_ok = 0,
  block_failed = 1,
  block_error = 2,     // the drive reported an error other than a filemark
  block_filemark = 3,  // a filemark was read: the end of a tape file
};

// Archive reader: kinds and item results.
enum archive_kind : int {
  archive_tar = 1,
  archive_cpio_ascii = 2,
  archive_cpio_binary = 3,
};

enum archive_result : int {
  item_ready = 0,
  item_failed = 1,
  item_archive_end = 2,
  item_data_end = 3,  // the tape file ended while skipping to the next header
  item_empty_name = -9,
  item_not_header = -10,
};

// The changer's answer when it loaded the next medium and the drive is ready.
inline constexpr int medium_loaded = 2;

}  // namespace qr::legacy
