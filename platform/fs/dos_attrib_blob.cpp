#include "platform/fs/dos_attrib_blob.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace qr::fs {
namespace {

class ndr_writer {
 public:
  void align(size_t n) { bytes_.resize((bytes_.size() + n - 1) / n * n, 0); }
  void u16(uint16_t v) { put(v, 2); }
  void u32(uint32_t v) { put(v, 4); }
  void u64(uint64_t v) { put(v, 8); }
  void text(const char* s) { bytes_.insert(bytes_.end(), s, s + std::strlen(s) + 1); }
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  void put(uint64_t v, int size) {
    for (int i = 0; i < size; ++i) bytes_.push_back(uint8_t(v >> (8 * i)));
  }
  std::vector<uint8_t> bytes_;
};

class ndr_reader {
 public:
  ndr_reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool align(size_t n) {
    at_ = (at_ + n - 1) / n * n;
    return at_ <= size_;
  }
  bool u16(uint32_t& v) { return get(v, 2); }
  bool u32(uint32_t& v) { return get(v, 4); }
  bool u64(uint64_t& v) { return get(v, 8); }
  bool skip(size_t n) {
    if (size_ - at_ < n) return false;
    at_ += n;
    return true;
  }
  // A NUL-terminated text; false when no NUL ends it.
  bool text(std::string& s) {
    if (at_ >= size_) return false;
    const void* nul = std::memchr(data_ + at_, 0, size_ - at_);
    if (!nul) return false;
    const size_t end = size_t(static_cast<const uint8_t*>(nul) - data_);
    s.assign(reinterpret_cast<const char*>(data_ + at_), end - at_);
    at_ = end + 1;
    return true;
  }
  bool at_end() const { return at_ >= size_; }

 private:
  template <typename T>
  bool get(T& v, size_t size) {
    if (size_ - at_ < size) return false;
    uint64_t x = 0;
    for (size_t i = 0; i < size; ++i) x |= uint64_t(data_[at_ + i]) << (8 * i);
    v = T(x);
    at_ += size;
    return true;
  }
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

bool parse_hex(const std::string& text, uint32_t& value) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text.c_str() + 2, &end, 16);
  if (*end != 0 || v > 0xFFFFFFFFul) return false;
  value = uint32_t(v);
  return true;
}

}  // namespace

std::vector<uint8_t> encode_dos_attrib(const dos_info& info) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", unsigned(info.attributes));
  ndr_writer w;
  w.text(hex);
  w.align(2);
  w.u16(4);  // version
  w.u16(4);  // union level
  w.align(4);
  w.u32(dosinfo_valid_attrib | (info.has_create_time ? dosinfo_valid_create_time : 0));
  w.u32(info.attributes);
  w.u64(0);  // itime: not kept here
  w.u64(info.has_create_time ? info.create_time : 0);
  return w.take();
}

bool decode_dos_attrib(const uint8_t* data, size_t size, dos_info& info) {
  info = dos_info{};
  ndr_reader r(data, size);
  std::string hex;
  if (!r.text(hex)) return false;
  uint32_t hex_value = 0;
  const bool has_hex = parse_hex(hex, hex_value);
  if (r.at_end() || (r.align(2) && r.at_end())) {
    // The oldest form: nothing but the text.
    info.attributes = hex_value;
    return has_hex;
  }
  uint32_t version = 0, level = 0, flags = dosinfo_valid_attrib, unused = 0;
  uint64_t create_time = 0, skip64 = 0;
  if (!r.u16(version) || !r.align(2) || !r.u16(level) || level != version || !r.align(4))
    return false;
  bool read = false;
  switch (version) {
    case 1:
      read = r.u32(info.attributes) && r.u32(unused) && r.u64(skip64) && r.u64(skip64) &&
             r.u64(create_time);
      flags |= dosinfo_valid_create_time;
      break;
    case 2:
      read = r.u32(unused) && r.u32(info.attributes) && r.u32(unused) && r.u64(skip64) &&
             r.u64(skip64) && r.u64(create_time);
      flags |= dosinfo_valid_create_time;
      break;
    case 3:
      read = r.u32(flags) && r.u32(info.attributes) && r.u32(unused) && r.u64(skip64) &&
             r.u64(skip64) && r.u64(create_time);
      break;
    case 4:
      read = r.u32(flags) && r.u32(info.attributes) && r.u64(skip64) && r.u64(create_time);
      break;
    case 5:
      read = r.u32(flags) && r.u32(info.attributes) && r.u64(create_time);
      break;
    default:
      return false;
  }
  if (!read) return false;
  if (!(flags & dosinfo_valid_attrib)) info.attributes = has_hex ? hex_value : 0;
  info.has_create_time = (flags & dosinfo_valid_create_time) != 0 && create_time != 0;
  info.create_time = info.has_create_time ? create_time : 0;
  return true;
}

}  // namespace qr::fs
