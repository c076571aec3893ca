#include "plugins/legacy/set_reader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "plugins/legacy/legacy_errors.h"
#include "plugins/legacy/legacy_time.h"
#include "plugins/legacy/little_endian.h"

namespace qr::legacyset {

namespace {

constexpr uint8_t entry_marker[4] = {0xCC, 0x33, 0xCC, 0x33};

// The DOS entry's fixed part, offsets counted from its length byte.
constexpr size_t dos_fixed_kept = 19;
constexpr size_t dos_flags = 1, dos_stamp = 2, dos_size = 6, dos_vendor = 11, dos_stream_type = 15,
                 dos_stream_length = 16;
constexpr uint8_t dos_read_write = 0x02, dos_hidden = 0x08, dos_system = 0x10,
                  dos_directory = 0x20, dos_last = 0x80;
constexpr uint8_t stream_extension_type = 3;

bool readable_os(uint8_t os) { return os == 1 || os == 3 || os == 5 || os == 6 || os == 7; }

std::string dos_prefix(uint8_t logical_device) {
  const int drive = logical_device == 0 ? 3 : logical_device;
  if (drive < 1 || drive > 26) return {};
  return std::string(1, static_cast<char>('A' + drive - 1)) + ":\\";
}

}  // namespace

set_reader::set_reader(std::string archive_path, event_fn on_event, std::string index_folder)
    : on_event_(std::move(on_event)),
      index_folder_(std::move(index_folder)),
      device_(std::move(archive_path)),
      blocks_(device_),
      bytes_(blocks_) {}

bool set_reader::raise(int event, int sub) {
  if (stopped_) return false;
  if (on_event_ && on_event_(*this, event, sub) != 0) stopped_ = true;
  return !stopped_;
}

bool set_reader::fail(int code) {
  if (error_ == 0) error_ = code;
  return false;
}

// The set ended inside something it announced; a stopped reader was not cut short.
bool set_reader::truncated() { return stopped_ ? false : fail(err_read); }

int set_reader::run() {
  if (open_volume() && start_volume_data()) {
    const bool directory_first = !current_.directory_last();
    if ((!directory_first || read_directory_section()) && read_data_section()) {
      raise(ev_volume, 2);
      raise(ev_set, 2);
    }
  }
  device_.close();
  return stopped_ ? 0 : error_;
}

// The first archive file: its header entry is the volume to read.
bool set_reader::open_volume() {
  if (const int code = device_.open(); code != 0) return fail(code);
  if (!device_.read_header(current_.raw.data())) return fail(err_unknown_format);
  const accepted_volume a = accept_volume(current_);
  if (a.error != 0) return fail(a.error);
  if (!a.old_layout && !readable_os(current_.os_type())) return fail(err_namespace);
  // An extended volume without complete headers in its data section needs its copy of the
  // directory from the index folder.
  if (current_.os_type() != os_dos && !current_.vendor_code_at(62, "QRXE") &&
      !directory_copy_present())
    return fail(err_no_directory_copy);
  compression_mode_ = a.compression_mode;
  // Nothing in this system names the server, volume or drive of an extended volume.
  prefix_ = current_.os_type() == os_dos ? dos_prefix(current_.logical_device()) : std::string();
  path_ = prefix_;
  cartridge_left_ = current_.data_size();
  return raise(ev_volume, 0);
}

bool set_reader::start_volume_data() {
  if (!device_.seek_segment(current_.start_segment())) return fail(err_unknown_format);
  blocks_.set_transform(compression_mode_);
  bytes_.drop_block();
  return true;
}

bool set_reader::read_directory_section() {
  section_ = section_directory;
  if (!raise(ev_directory_section, 0)) return false;
  // The listing needs the complete entries of the data section only.
  if (!bytes_.skip(current_.directory_size())) return truncated();
  if (!raise(ev_directory_section, 2)) return false;
  if (current_.vendor_code_at(58, "MTN")) {
    // The data section of these volumes starts in the segment after the directory's end.
    uint32_t next = blocks_.header_segment() + 1;
    if (compression_mode_ == 0) {
      const uint64_t end = segment_offset(current_.start_segment()) + bytes_.consumed();
      next = static_cast<uint32_t>((end - 1 - header_size) / segment_size) + first_data_segment + 1;
    }
    if (!device_.seek_segment(next)) return fail(err_unknown_format);
    blocks_.reset_transform();
    bytes_.drop_block();
  }
  return true;
}

bool set_reader::read_data_section() {
  section_ = section_data;
  if (!raise(ev_data_section, 0)) return false;
  bool more = true;
  const bool dos = current_.os_type() == os_dos;
  while (more) {
    if (!(dos ? read_dos_entry(more) : read_extended_entry(more))) return false;
  }
  return raise(ev_data_section, 2);
}

bool set_reader::next_cartridge() {
  if (!raise(ev_volume, 2)) return false;
  device_.next_cartridge();
  if (const int code = device_.open(); code != 0) return fail(code);
  volume_entry next;
  if (!device_.read_header(next.raw.data())) return fail(err_unknown_format);
  if (std::memcmp(next.raw.data(), "VTBL", 4) != 0 && std::memcmp(next.raw.data(), "XTBL", 4) != 0)
    return fail(err_unknown_format);
  if (!same_volume(next, current_)) {
    // Only padding follows another volume's entry in an archive file.
    ++volume_index_;
    return fail(err_set_range);
  }
  if (next.sequence() != current_.sequence() + 1) return fail(err_cannot_continue);
  const accepted_volume a = accept_volume(next);
  if (a.error != 0) return fail(a.error);
  // Each cartridge's entry counts the data of the volume up to its own end.
  const uint64_t before = current_.data_size();
  const uint64_t total = next.data_size();
  if (total != before && total < before) return fail(err_unknown_format);
  cartridge_left_ = total != before ? total - before : total;
  current_ = next;
  compression_mode_ = a.compression_mode;
  if (!start_volume_data()) return false;
  return raise(ev_volume, 0);
}

size_t set_reader::data_view(const uint8_t*& data, size_t most) {
  if ((current_.flags() & vflag_multi_cartridge) == 0) return bytes_.view(data, most);
  while (cartridge_left_ == 0) {
    if ((current_.flags() & vflag_multi_cartridge) == 0) return bytes_.view(data, most);
    if (!next_cartridge()) return 0;
  }
  const size_t got = bytes_.view(data, static_cast<size_t>(std::min<uint64_t>(most, cartridge_left_)));
  cartridge_left_ -= got;
  return got;
}

bool set_reader::data_get(uint8_t& byte) {
  const uint8_t* p = nullptr;
  if (data_view(p, 1) != 1) return false;
  byte = *p;
  return true;
}

bool set_reader::data_take(uint8_t* into, size_t n) {
  while (n > 0) {
    const uint8_t* p = nullptr;
    const size_t got = data_view(p, n);
    if (got == 0) return false;
    std::memcpy(into, p, got);
    into += got;
    n -= got;
  }
  return true;
}

bool set_reader::deliver(uint64_t length, int event) {
  while (length > 0) {
    const uint8_t* p = nullptr;
    const size_t got = data_view(p, static_cast<size_t>(std::min<uint64_t>(length, max_chunk)));
    if (got == 0) return truncated();
    chunk_ = p;
    chunk_length_ = got;
    length -= got;
    if (!raise(event, 1)) return false;
  }
  chunk_ = nullptr;
  chunk_length_ = 0;
  return raise(event, 2);
}

bool set_reader::directory_copy_present() const {
  char name[16];
  std::snprintf(name, sizeof name, "%08lX.%s",
                static_cast<unsigned long>(current_.created() + volume_index_), "113");
  std::string path = index_folder_;
  if (!path.empty() && path.back() != '/') path += '/';
  FILE* f = std::fopen((path + name).c_str(), "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

// The section ends at the first byte that does not continue an entry marker.
bool set_reader::match_entry_marker(bool& found) {
  found = marker_taken_;
  marker_taken_ = false;
  if (found) return true;
  size_t matched = 0;
  while (matched < sizeof entry_marker) {
    uint8_t b = 0;
    if (!data_get(b)) return error_ == 0 && !stopped_;
    if (b == entry_marker[matched]) {
      ++matched;
    } else if (b == entry_marker[0]) {
      matched = 1;
    } else {
      return true;
    }
  }
  found = true;
  return true;
}

bool set_reader::read_dos_entry(bool& more) {
  more = false;
  bool found = false;
  if (!match_entry_marker(found)) return false;
  if (!found) return true;
  uint8_t length = 0;
  do {
    if (!data_get(length)) return truncated();
  } while (length == 0);
  std::array<uint8_t, 256> fixed{};
  if (!data_take(fixed.data() + 1, length)) return truncated();
  uint8_t name_length = 0;
  std::array<char, 256> name{};
  if (!data_get(name_length) || !data_take(reinterpret_cast<uint8_t*>(name.data()), name_length))
    return truncated();
  uint8_t path_length = 0;
  std::array<uint8_t, 256> dir{};
  if (!data_get(path_length) || !data_take(dir.data(), path_length)) return truncated();
  if (length < dos_size + 3) return fail(err_unknown_format);

  std::string folder;
  if (path_length > 0) {
    for (size_t i = 0; i < path_length; ++i) folder += dir[i] == 0 ? '\\' : static_cast<char>(dir[i]);
    folder += '\\';
  }
  path_ = (prefix_ + folder).substr(0, max_path);
  if (!raise(ev_path, 0)) return false;

  const uint8_t flags = fixed[dos_flags];
  const uint32_t size = le32(&fixed[dos_size]);
  const uint32_t overhead = 7u + length + name_length + path_length;
  // A size smaller than the entry's own fields is damage, not an empty file.
  if (size != 0 && size < overhead) return fail(err_unknown_format);
  const uint32_t contents = size == 0 ? 0 : size - overhead;
  uint32_t stream = 0;
  if (length >= dos_stream_length + 3 && std::memcmp(&fixed[dos_vendor], "QRX2", 4) == 0 &&
      fixed[dos_stream_type] == stream_extension_type) {
    stream = le32(&fixed[dos_stream_length]);
    if (stream > contents) return fail(err_unknown_format);
  }

  entry_ = directory_entry{};
  entry_.name.assign(name.data(), name_length);
  entry_.name = entry_.name.substr(0, std::min(entry_.name.size(), max_path - std::min(max_path, path_.size())));
  entry_.size = contents - stream;
  if ((flags & dos_read_write) == 0) entry_.attributes |= attr_read_only;
  if ((flags & dos_hidden) != 0) entry_.attributes |= attr_hidden;
  if ((flags & dos_system) != 0) entry_.attributes |= attr_system;
  if ((flags & dos_directory) != 0) entry_.attributes |= attr_directory;
  uint16_t date = 0, time = 0;
  fields_to_dos(qic_stamp_decode(le32(&fixed[dos_stamp])), date, time);
  for (int i = 0; i < 4; ++i) {
    entry_.dos_date[i] = date;
    entry_.dos_time[i] = time;
  }

  if (!raise(ev_file, 0) || !raise(ev_contents, 0) || !deliver(contents - stream, ev_contents))
    return false;
  if (stream > 0 && (!raise(ev_stream, 0) || !deliver(stream, ev_stream))) return false;
  if (!raise(ev_file, 2) || !raise(ev_path, 2)) return false;
  more = (flags & dos_last) == 0;
  return true;
}

}  // namespace qr::legacyset
