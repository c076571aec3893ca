#pragma once
// The listing run's worker: reads a legacy set on its own thread and hands files and their
// data chunks to the calling thread one at a time. One run at a time per loaded library.
//
// Every wait of either side also ends when the worker has finished, so a set that breaks off
// in the middle of a file (a truncated archive) ends the walk instead of blocking it.

#include <cstddef>
#include <cstdint>
#include <string>

namespace qr::legacyset {

// The consumer's record of one file. Texts are cut to their bounds.
struct duv_entry {
  static constexpr size_t max_root = 127, max_directory = 2047, max_leaf = 511;
  std::string root;
  std::string directory;
  std::string leaf;
  std::string display_name;
  int depth = 0;
  const uint8_t* chunk = nullptr;
  uint32_t chunk_length = 0;  // 0: no more data for this file (or the set)
  bool directory_flag = false;
  uint32_t attributes = 0;  // DOS attribute bits
  uint32_t size = 0;
  std::string times[4];  // ISO 8601 texts: written, accessed, created, spare
};

int duv_init(const std::string& index_folder);
int duv_start_thread(const std::string& set_path);
uint64_t duv_unique_id();
bool duv_thread_done();
void duv_do_break();
// The next file (folders and volume labels are passed over); false, with a cleared entry,
// when the set holds no more.
bool duv_next_file(duv_entry& entry);
void duv_get_chunk(duv_entry& entry);
// Stops the worker and returns once it has finished.
void duv_stop();
// The reader's error code of the last run (0 when the set was read to its end).
int duv_last_error();

}  // namespace qr::legacyset
