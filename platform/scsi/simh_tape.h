#pragma once
// A tape kept as a SIMH tape image, the format simh's tools (mtdump) read:
//   each record: its length (32-bit little-endian), the data padded to an even byte count,
//   the length again;
//   a filemark: a length of 0;
//   the end of recorded data: FFFFFFFFh (end of medium), or the end of the file.
// A length with bit 31 set marks a record the writer knew to be bad; FFFFFFFEh is an erase
// gap, skipped when reading.
//
// Positions are byte offsets into the image, always at an object's start. Writing at a
// position cuts off everything behind it, as on a real tape, and ends the image with the
// end-of-medium marker.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qr::scsi {

inline constexpr uint32_t simh_filemark = 0x00000000;
inline constexpr uint32_t simh_end_of_medium = 0xFFFFFFFF;
inline constexpr uint32_t simh_erase_gap = 0xFFFFFFFE;
inline constexpr uint32_t simh_bad_record = 0x80000000;
inline constexpr uint32_t simh_length_mask = 0x00FFFFFF;

// Bytes an object of `length` data bytes takes in the image.
inline uint64_t simh_record_size(uint32_t length) { return 8 + length + (length & 1); }

enum class tape_object { record, filemark, end_of_data, bad };

struct tape_step {
  tape_object kind = tape_object::end_of_data;
  uint32_t length = 0;    // a record's data length
  uint64_t start = 0;     // where the object starts
  uint64_t next = 0;      // where the object after it starts
};

class simh_tape {
 public:
  // Opens the image (read and write unless `read_only`); is_open() tells.
  simh_tape(const std::string& path, bool read_only);
  // Takes an image already opened (read and write, or read only), or none for -1.
  explicit simh_tape(int fd) : fd_(fd) {}
  ~simh_tape();
  simh_tape(const simh_tape&) = delete;
  simh_tape& operator=(const simh_tape&) = delete;

  bool is_open() const { return fd_ >= 0; }

  // The object at `at`; its data goes into `data` (resized) when given. A length that runs
  // past the end of the image, or trailing length that differs, is `bad`.
  tape_step forward(uint64_t at, std::vector<uint8_t>* data = nullptr) const;
  // The object that ends at `at` (kind end_of_data at the beginning of the tape).
  tape_step backward(uint64_t at) const;

  // Cut the image at `at` and append; false when the image could not be written.
  bool write_record(uint64_t at, std::span<const uint8_t> data);
  bool write_filemark(uint64_t at);
  // Cut the image at `at` and mark the end of data there.
  bool erase(uint64_t at);

 private:
  bool read_word(uint64_t at, uint32_t& word) const;
  bool write_at(uint64_t at, std::span<const uint8_t> bytes);

  int fd_ = -1;
};

}  // namespace qr::scsi
