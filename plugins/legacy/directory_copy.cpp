/*
 * Replaces bytes read from a volume with those of an on-disk file, in step. Once open() has placed
 * the file at its first entry, overlay() and drop() each move it forward, so the caller must
 * account for every header byte in order.
 */
#include "plugins/legacy/directory_copy.h"

#include <cstring>

#include "foundation/unc_files.h"

namespace qr::legacyset {

namespace {

constexpr size_t copy_header_size = 256;

}  // namespace

std::string directory_copy::name_of(uint32_t created, int volume_index) {
  char name[16];
  // The sum wraps at 32 bits: 0x12345678 with index 2 gives "1234567A.113", 13 bytes with the
  // terminator.
  std::snprintf(name, sizeof name, "%08lX.%s",
                static_cast<unsigned long>(uint32_t(created + static_cast<uint32_t>(volume_index))),
                "113");
  return name;
}

bool directory_copy::open(const std::string& index_folder, uint32_t created, int volume_index) {
  close();
  std::string path = index_folder;
  if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
  // Through the path layer: the index folder may be a drive path or carry a root macro.
  file_ = unc_fopen(unistr((path + name_of(created, volume_index)).c_str()), unistr("rb"));
  if (file_ == nullptr) return false;
  char signature[4] = {};
  const bool header = std::fread(signature, 1, sizeof signature, file_) == sizeof signature &&
                      std::memcmp(signature, "VTBL", 4) == 0;
  // The signature test consumed up to four bytes, so a file without the header must return to its
  // start.
  std::fseek(file_, header ? static_cast<long>(copy_header_size) : 0L, SEEK_SET);
  return true;
}

void directory_copy::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void directory_copy::overlay(uint8_t* bytes, size_t n) {
  if (file_ == nullptr || n == 0) return;
  uint8_t from_copy[512];
  while (n > 0) {
    const size_t want = n < sizeof from_copy ? n : sizeof from_copy;
    const size_t got = std::fread(from_copy, 1, want, file_);
    std::memcpy(bytes, from_copy, got);
    if (got < want) return;  // the copy has ended: the rest stays as it came
    bytes += got;
    n -= got;
  }
}

// Keeps the file aligned where the volume's own bytes are used, as read_extended_header() does for
// section type words.
void directory_copy::drop(size_t n) {
  if (file_ == nullptr) return;
  uint8_t scratch[2];
  while (n > 0) {
    const size_t want = n < sizeof scratch ? n : sizeof scratch;
    if (std::fread(scratch, 1, want, file_) < want) return;
    n -= want;
  }
}

}  // namespace qr::legacyset
