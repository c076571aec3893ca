#pragma once
// The numbers the disc library reports: cache notices of a data source, status codes of a
// track being read, and the reasons a multisession import fails.

#include <cstdint>

namespace qr::disc {

// Sent to a CacheStatusSink while a data source copies itself into a cache file.
enum cache_notice : int32_t {
  cache_opening = 0,       // the cache file is open, the source is opened next
  cache_progress = 1,      // a chunk was written; the record carries the percentage
  cache_closing = 2,       // the copy ended (successfully or not)
  cache_write_failed = 3,  // a chunk could not be written
};

// Sent to a TrackStatusSink by the image builder while the writer reads it.
enum track_status_code : int32_t {
  track_item_started = 0,     // an item's data starts; the record names its source
  track_volume_creating = 1,  // the metadata blocks are being built
  track_item_unreadable = 2,  // an item's source cannot be opened; zeros stand for its data,
                              // or an inserted item was left out of the image (with its reason)
  track_image_read = 3,       // the whole image was read
  track_item_changed = 4,     // a file changed since it was inserted and is written as it is
                              // now (the record's reason says how)
};

// Why a multisession import failed (the importer's last error).
enum eImportError : int32_t {
  import_no_descriptor = 0,     // the terminator came before a descriptor of the wanted type
  import_no_path_table = 1,     // the descriptor gives no path table
  import_directory_failed = 2,  // a directory of the path table could not be imported
  import_open_failed = 3,       // the image file could not be opened
  import_no_memory = 4,         // a block buffer could not be allocated
  import_short_read = 5,        // a block could not be read completely from the image file
  import_drive_read = 6,        // a block could not be read from the drive
  import_not_iso = 7,           // a descriptor block lacks "CD001"
  import_running = 8,           // set when an import starts and kept when it succeeds
  import_bad_arguments = 9,     // no builder or no drive
  import_malformed = 10,        // a length, number or name on the disc is out of range
};

}  // namespace qr::disc
