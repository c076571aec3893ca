#include "plugins/legacy/archive_device.h"

#include <cctype>

#include "foundation/unc_files.h"
#include "plugins/legacy/legacy_errors.h"

namespace qr::legacyset {

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string duv_archive_name(const std::string& archive_path, unsigned volume) {
  size_t cut = std::string::npos;
  for (size_t i = archive_path.size(); i > 0; --i) {
    if (is_separator(archive_path[i - 1])) {
      cut = i;
      break;
    }
  }
  if (cut == std::string::npos) return {};
  std::string stem = archive_path.substr(cut);
  stem = stem.substr(0, stem.find('.'));
  if (stem.size() >= 3 && std::isxdigit(static_cast<unsigned char>(stem[0])) &&
      std::isxdigit(static_cast<unsigned char>(stem[1])) &&
      std::isxdigit(static_cast<unsigned char>(stem[2]))) {
    stem.erase(0, 3);
  }
  char number[16];
  std::snprintf(number, sizeof number, "%03X", volume & 0xFFFFu);
  return archive_path.substr(0, cut) + number + stem + ".DUV";
}

uint64_t segment_offset(uint32_t segment) {
  if (segment < first_data_segment) return 0;
  return uint64_t{segment - first_data_segment} * segment_size + header_size;
}

int archive_device::open() {
  if (file_ != nullptr) return err_none;
  const std::string name = duv_archive_name(path_, volume_);
  if (name.empty()) return err_archive_name;
  // Through the path layer, so that a set named by its drive path ("C:\sets\MYSET") is found.
  file_ = unc_fopen(unistr(name.c_str()), unistr("rb"));
  if (file_ == nullptr) return err_not_next_volume;
  position_ = 0;
  return err_none;
}

void archive_device::close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

void archive_device::next_cartridge() {
  close();
  ++volume_;
}

bool archive_device::read_header(uint8_t* entry) {
  if (!seek_segment(2)) return false;
  return read(entry, header_size) == header_size;
}

bool archive_device::seek_segment(uint32_t segment) {
  if (file_ == nullptr) return false;
  const uint64_t at = segment_offset(segment);
  if (fseeko(file_, static_cast<off_t>(at), SEEK_SET) != 0) return false;
  position_ = at;
  return true;
}

size_t archive_device::read(uint8_t* buffer, size_t n) {
  if (file_ == nullptr || n == 0) return 0;
  const size_t got = std::fread(buffer, 1, n, file_);
  position_ += got;
  return got;
}

uint32_t archive_device::segment() const {
  if (position_ < header_size) return 2;
  return static_cast<uint32_t>((position_ - header_size) / segment_size) + first_data_segment;
}

uint32_t archive_device::used_in_segment() const {
  if (position_ < header_size) return static_cast<uint32_t>(position_);
  return static_cast<uint32_t>((position_ - header_size) % segment_size);
}

}  // namespace qr::legacyset
