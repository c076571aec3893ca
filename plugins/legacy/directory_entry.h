#pragma once
// The reader's current directory entry: what one entry of a legacy volume says about a file.

#include <cstdint>
#include <string>

namespace qr::legacyset {

enum entry_attribute : uint32_t {
  attr_read_only = 0x01,
  attr_hidden = 0x02,
  attr_system = 0x04,
  attr_volume_label = 0x08,
  attr_directory = 0x10,
  attr_archive = 0x20,
};

struct directory_entry {
  std::string name;
  uint32_t size = 0;
  uint32_t attributes = 0;
  // Four DOS date and time pairs (local time): 1 written, 2 created, 3 accessed, 4 spare.
  uint16_t dos_date[4] = {};
  uint16_t dos_time[4] = {};
};

// Reader events: (event, sub-code), sub-code 0 begins, 1 a data chunk, 2 ends.
enum reader_event : int {
  ev_set = 1,
  ev_volume = 2,
  ev_directory_section = 4,
  ev_data_section = 5,
  ev_path = 6,
  ev_file = 7,
  ev_contents = 8,
  ev_stream = 9,
};

enum section_state : int { section_directory = 4, section_data = 5 };

}  // namespace qr::legacyset
