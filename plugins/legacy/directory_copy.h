#pragma once
// The copy of a volume's directory that the legacy product kept on disk, in the index
// folder, for extended volumes whose data section does not carry complete file headers. It
// holds the fixed headers and sections of the volume's entries in data-section order; while
// it is open, the header bytes of each entry the data section holds are taken from it.
// Opened for reading only.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qr::legacyset {

class directory_copy {
 public:
  directory_copy() = default;
  ~directory_copy() { close(); }
  directory_copy(const directory_copy&) = delete;
  directory_copy& operator=(const directory_copy&) = delete;

  // "%08lX.113" of the volume's creation stamp plus the volume index, in the index folder.
  static std::string name_of(uint32_t created, int volume_index);
  // Opens the copy; a copy that begins with "VTBL" has a 256-byte header, which is passed
  // over. False when there is no such file.
  bool open(const std::string& index_folder, uint32_t created, int volume_index);
  void close();
  bool is_open() const { return file_ != nullptr; }

  // Replaces the bytes with the copy's next ones, as many as the copy still has.
  void overlay(uint8_t* bytes, size_t n);
  // Reads and drops the copy's next bytes.
  void drop(size_t n);

 private:
  FILE* file_ = nullptr;
};

}  // namespace qr::legacyset
