#pragma once
// Reads a legacy backup set from its archive files and reports what it finds through one
// event callback: volumes, sections, file entries, contents chunks and extra streams. A
// volume continues in the next archive file (the next cartridge) when its entry says so.
// Every length taken from the set is checked against what the set still holds; damage ends
// the run with the library's error code.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "plugins/legacy/archive_device.h"
#include "plugins/legacy/block_reader.h"
#include "plugins/legacy/directory_copy.h"
#include "plugins/legacy/directory_entry.h"
#include "plugins/legacy/path_tree.h"
#include "plugins/legacy/volume_bytes.h"
#include "plugins/legacy/volume_entry.h"

namespace qr::legacyset {

class set_reader {
 public:
  // A non-zero answer stops the reader at once.
  using event_fn = std::function<int(set_reader&, int event, int sub)>;

  // Longest path prefix plus directory path, and longest full path.
  static constexpr size_t max_path = 519;
  static constexpr size_t max_chunk = 32768;

  // The index folder holds the directory copies of extended volumes whose data section lacks
  // complete headers.
  set_reader(std::string archive_path, event_fn on_event, std::string index_folder = {});

  // Reads the whole set. Returns 0 when it was read to its end, else the error code; a
  // callback that stopped the reader gives 0 with stopped() set.
  int run();
  bool stopped() const { return stopped_; }
  // Builds the folder tree of directory sections and reports each of their entries (4,1),
  // its path() the folders above it.
  void set_build_tree(bool on) { build_tree_ = on; }

  // Entry flags of the current entry.
  enum : uint16_t {
    eflag_directory = 0x01,
    eflag_sized_directory = 0x02,
    eflag_listing_end = 0x08,
    eflag_last_in_section = 0x10,
    eflag_last_of_set = 0x20,
    eflag_volume_label = 0x40,
  };
  uint16_t entry_flags() const { return entry_flags_; }

  const directory_entry& entry() const { return entry_; }
  // The volume's path prefix ("C:\") followed by the directory of the current file.
  const std::string& path() const { return path_; }
  const uint8_t* chunk() const { return chunk_; }
  size_t chunk_length() const { return chunk_length_; }
  int section() const { return section_; }
  const volume_entry& volume() const { return current_; }
  // Entries of other volumes passed over while looking for a continuation.
  int volume_index() const { return volume_index_; }

 private:
  bool raise(int event, int sub);
  bool fail(int code);
  bool open_volume();
  bool start_volume_data();
  bool next_cartridge();
  bool read_directory_section();
  bool read_data_section();
  bool end_data_section();
  bool seek_next_segment();
  bool match_entry_marker(bool& found);
  bool read_dos_entry(bool& more);
  bool read_dos_directory_entry(bool& more);
  void fill_dos_entry(const uint8_t* fixed, const char* name, size_t name_length);
  bool read_extended_entry(bool& more);
  bool read_extended_header(struct extended_sections& sections);
  bool fill_extended_entry(const struct extended_sections& sections);
  bool read_extended_streams(bool& more, const struct extended_sections& sections);
  bool add_to_tree();
  bool deliver(uint64_t length, int event);
  // Bytes of the current section: the data section may continue on the next cartridge; the
  // directory section ends where its size (or its own length) says.
  bool get(uint8_t& byte);
  bool take(uint8_t* into, size_t n);
  size_t view(const uint8_t*& data, size_t most);
  size_t data_view(const uint8_t*& data, size_t most);
  size_t directory_view(const uint8_t*& data, size_t most);
  // False, with err_read, when the set ended inside something it announced; false without an
  // error when a stopped reader or the end of a directory section cut it short.
  bool truncated();

  event_fn on_event_;
  std::string index_folder_;
  archive_device device_;
  block_reader blocks_;
  volume_bytes bytes_;
  volume_entry current_;
  bool old_layout_ = false;
  int compression_mode_ = 0;
  bool marker_taken_ = false;  // the next entry's marker was read with the last entry
  // Data bytes of the volume still to come on this cartridge.
  uint64_t cartridge_left_ = 0;
  // Where this cartridge's volume data began: bytes handed out then, and its file offset.
  uint64_t base_consumed_ = 0;
  uint64_t base_offset_ = 0;
  // Directory bytes still to come, and how many of them may be parsed.
  uint64_t directory_left_ = 0;
  uint64_t parse_left_ = 0;
  bool section_ended_ = false;
  bool build_tree_ = false;
  path_tree tree_;
  directory_copy copy_;
  uint16_t entry_flags_ = 0;
  int error_ = 0;
  bool stopped_ = false;
  int section_ = 0;
  int volume_index_ = 0;
  std::string prefix_;
  std::string path_;
  directory_entry entry_;
  const uint8_t* chunk_ = nullptr;
  size_t chunk_length_ = 0;
};

}  // namespace qr::legacyset
