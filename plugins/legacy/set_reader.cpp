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
                  dos_directory = 0x20, dos_listing_end = 0x40, dos_last = 0x80;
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

// The set ended inside something it announced; a stopped reader was not cut short, and a
// directory section ends where its size says.
bool set_reader::truncated() {
  if (stopped_ || error_ != 0 || section_ended_) return false;
  return fail(err_read);
}

int set_reader::run() {
  if (open_volume() && start_volume_data()) {
    bool read = false;
    if (current_.directory_last()) {
      read = read_data_section() && end_data_section() && read_directory_section();
    } else {
      read = read_directory_section() && read_data_section();
    }
    if (read) {
      raise(ev_volume, 2);
      raise(ev_set, 2);
    }
  }
  copy_.close();
  device_.close();
  return stopped_ ? 0 : error_;
}

// The first archive file: its header entry is the volume to read.
bool set_reader::open_volume() {
  if (const int code = device_.open(); code != 0) return fail(code);
  if (!device_.read_header(current_.raw.data())) return fail(err_unknown_format);
  const accepted_volume a = accept_volume(current_);
  if (a.error != 0) return fail(a.error);
  old_layout_ = a.old_layout;
  if (!a.old_layout && !readable_os(current_.os_type())) return fail(err_namespace);
  // An extended volume without complete headers in its data section needs its copy of the
  // directory from the index folder.
  if (current_.os_type() != os_dos && !current_.vendor_code_at(62, "QRXE") &&
      !copy_.open(index_folder_, current_.created(), volume_index_))
    return fail(err_no_directory_copy);
  compression_mode_ = a.compression_mode;
  // Nothing in this system names the server, volume or drive of an extended volume.
  prefix_ = current_.os_type() == os_dos ? dos_prefix(current_.logical_device()) : std::string();
  path_ = prefix_;
  entry_flags_ = 0;
  cartridge_left_ = current_.data_size();
  if (!raise(ev_volume, 0)) return false;
  if (build_tree_) tree_.start(prefix_);
  return true;
}

bool set_reader::start_volume_data() {
  if (!device_.seek_segment(current_.start_segment())) return fail(err_unknown_format);
  blocks_.set_transform(compression_mode_);
  bytes_.drop_block();
  base_consumed_ = bytes_.consumed();
  base_offset_ = segment_offset(current_.start_segment());
  return true;
}

// The data of a section that must start on a segment of its own begins in the segment after
// the one that held the last byte read.
bool set_reader::seek_next_segment() {
  uint32_t next = blocks_.header_segment() + 1;
  if (compression_mode_ == 0) {
    const uint64_t read = bytes_.consumed() - base_consumed_;
    const uint64_t last = base_offset_ + (read > 0 ? read - 1 : 0);
    next = static_cast<uint32_t>((last - header_size) / segment_size) + first_data_segment + 1;
  }
  if (!device_.seek_segment(next)) return fail(err_unknown_format);
  blocks_.reset_transform();
  bytes_.drop_block();
  base_consumed_ = bytes_.consumed();
  base_offset_ = segment_offset(next);
  return true;
}

bool set_reader::read_directory_section() {
  section_ = section_directory;
  if (!raise(ev_directory_section, 0)) return false;
  directory_left_ = current_.directory_size();
  parse_left_ = directory_left_;
  section_ended_ = false;
  const bool dos = current_.os_type() == os_dos;
  // A directory written after the data of a volume that spans cartridges is framed by its
  // own length (DOS) or by the entry's directory size; its last byte is never an entry's.
  if (!old_layout_ && current_.directory_last() && current_.spans_cartridges()) {
    parse_left_ = directory_left_ > 0 ? directory_left_ - 1 : 0;
    if (dos) {
      uint8_t length[4];
      if (!take(length, sizeof length)) {
        if (!truncated() && error_ == 0 && !stopped_) section_ended_ = true;
      } else {
        const uint32_t framed = le32(length);
        const uint64_t window = framed >= 4 ? framed - 4u : 0;
        parse_left_ = std::min<uint64_t>(directory_left_, window > 0 ? window - 1 : 0);
      }
    }
  }
  bool more = !section_ended_;
  while (more && !section_ended_) {
    const bool ok = dos ? read_dos_directory_entry(more) : read_extended_entry(more);
    if (!ok) {
      if (error_ != 0 || stopped_) return false;
      break;
    }
  }
  // The rest of the section is passed over unparsed.
  section_ended_ = false;
  if (!bytes_.skip(directory_left_)) return truncated();
  directory_left_ = 0;
  if (!raise(ev_directory_section, 2)) return false;
  if (!current_.directory_last() && current_.vendor_code_at(58, "MTN")) {
    // The data section of these volumes starts in the segment after the directory's end.
    return seek_next_segment();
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

// Before the directory of a directory-last volume: data bytes the entries left over are
// passed over; a data section used up exactly is followed by the directory in the next
// segment.
bool set_reader::end_data_section() {
  if (cartridge_left_ > 0) {
    while (cartridge_left_ > 0) {
      const uint8_t* p = nullptr;
      if (data_view(p, max_chunk) == 0) return truncated();
    }
    return true;
  }
  return seek_next_segment();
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
  if (next.sequence() != current_.sequence() + 1) return fail(err_not_next_volume);
  const accepted_volume a = accept_volume(next);
  if (a.error != 0) return fail(a.error);
  // Each cartridge's entry counts the data of the volume up to its own end.
  const uint64_t before = current_.data_size();
  const uint64_t total = next.data_size();
  if (total != before && total < before) return fail(err_unknown_format);
  cartridge_left_ = total != before ? total - before : total;
  current_ = next;
  old_layout_ = a.old_layout;
  compression_mode_ = a.compression_mode;
  if (!start_volume_data()) return false;
  return raise(ev_volume, 0);
}

size_t set_reader::data_view(const uint8_t*& data, size_t most) {
  const bool multi = (current_.flags() & vflag_multi_cartridge) != 0;
  while (multi && cartridge_left_ == 0) {
    if ((current_.flags() & vflag_multi_cartridge) == 0) break;
    if (!next_cartridge()) return 0;
  }
  if ((current_.flags() & vflag_multi_cartridge) != 0)
    most = static_cast<size_t>(std::min<uint64_t>(most, cartridge_left_));
  const size_t got = bytes_.view(data, most);
  cartridge_left_ -= std::min<uint64_t>(cartridge_left_, got);
  return got;
}

size_t set_reader::directory_view(const uint8_t*& data, size_t most) {
  if (parse_left_ == 0) {
    section_ended_ = true;
    return 0;
  }
  const size_t got = bytes_.view(data, static_cast<size_t>(std::min<uint64_t>(most, parse_left_)));
  parse_left_ -= got;
  directory_left_ -= std::min<uint64_t>(directory_left_, got);
  return got;
}

size_t set_reader::view(const uint8_t*& data, size_t most) {
  return section_ == section_directory ? directory_view(data, most) : data_view(data, most);
}

bool set_reader::get(uint8_t& byte) {
  const uint8_t* p = nullptr;
  if (view(p, 1) != 1) return false;
  byte = *p;
  return true;
}

bool set_reader::take(uint8_t* into, size_t n) {
  return take_through_views([this](const uint8_t*& data, size_t most) { return view(data, most); },
                            into, n);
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

bool set_reader::add_to_tree() {
  if (!build_tree_) return true;
  tree_.add(entry_.name, entry_flags_);
  path_ = tree_.path();
  return raise(ev_directory_section, 1);
}

// The section ends at the first byte that does not continue an entry marker.
bool set_reader::match_entry_marker(bool& found) {
  found = marker_taken_;
  marker_taken_ = false;
  if (found) return true;
  size_t matched = 0;
  while (matched < sizeof entry_marker) {
    uint8_t b = 0;
    if (!get(b)) return error_ == 0 && !stopped_;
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

// Name, attributes, the four times from the one stamp, and the entry flags of a DOS entry.
void set_reader::fill_dos_entry(const uint8_t* fixed, const char* name, size_t name_length) {
  const uint8_t flags = fixed[dos_flags];
  entry_ = directory_entry{};
  entry_.name.assign(name, name_length);
  entry_.name.resize(std::min(entry_.name.size(), max_path - std::min(max_path, path_.size())));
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
  entry_flags_ = 0;
  if ((flags & dos_directory) != 0) entry_flags_ |= eflag_directory;
  if ((flags & dos_listing_end) != 0) entry_flags_ |= eflag_listing_end;
  if ((flags & dos_last) != 0) {
    entry_flags_ |= eflag_last_in_section;
    if ((current_.flags() & vflag_multi_cartridge) == 0) entry_flags_ |= eflag_last_of_set;
  }
}

// A DOS entry of the directory section: length, fixed part and name, no marker, no path, no
// contents. A length byte 0 ends the section.
bool set_reader::read_dos_directory_entry(bool& more) {
  more = false;
  uint8_t length = 0;
  if (!get(length)) return truncated();
  if (length == 0) return true;
  std::array<uint8_t, 256> fixed{};
  uint8_t name_length = 0;
  std::array<char, 256> name{};
  if (!take(fixed.data() + 1, length) || !get(name_length) ||
      !take(reinterpret_cast<uint8_t*>(name.data()), name_length))
    return truncated();
  if (length < dos_size + 3) return fail(err_unknown_format);
  fill_dos_entry(fixed.data(), name.data(), name_length);
  // The size a directory entry gives counts no path; the listing's own adjustment for the
  // path buffer follows the product's.
  const uint32_t size = le32(&fixed[dos_size]);
  const uint32_t overhead = 7u + length + name_length;
  int64_t pass = size == 0 || size < overhead ? 0 : int64_t{size - overhead};
  if ((entry_.attributes & attr_directory) != 0) {
    if (pass != 0) entry_flags_ |= eflag_sized_directory;
    pass = 0;
  } else {
    pass += 4 - static_cast<int64_t>(path_.size());
  }
  entry_.size = static_cast<uint32_t>(std::max<int64_t>(pass, 0));
  if (!add_to_tree()) return false;
  more = (entry_flags_ & eflag_last_in_section) == 0;
  return true;
}

bool set_reader::read_dos_entry(bool& more) {
  more = false;
  bool found = false;
  if (!match_entry_marker(found)) return false;
  if (!found) return true;
  uint8_t length = 0;
  do {
    if (!get(length)) return truncated();
  } while (length == 0);
  std::array<uint8_t, 256> fixed{};
  if (!take(fixed.data() + 1, length)) return truncated();
  uint8_t name_length = 0;
  std::array<char, 256> name{};
  if (!get(name_length) || !take(reinterpret_cast<uint8_t*>(name.data()), name_length))
    return truncated();
  uint8_t path_length = 0;
  std::array<uint8_t, 256> dir{};
  if (!get(path_length) || !take(dir.data(), path_length)) return truncated();
  if (length < dos_size + 3) return fail(err_unknown_format);

  std::string folder;
  if (path_length > 0) {
    for (size_t i = 0; i < path_length; ++i) folder += dir[i] == 0 ? '\\' : static_cast<char>(dir[i]);
    folder += '\\';
  }
  path_ = (prefix_ + folder).substr(0, max_path);
  if (!raise(ev_path, 0)) return false;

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
  fill_dos_entry(fixed.data(), name.data(), name_length);
  entry_.size = contents - stream;
  if ((entry_.attributes & attr_directory) != 0 && contents != 0) entry_flags_ |= eflag_sized_directory;

  if (!raise(ev_file, 0) || !raise(ev_contents, 0) || !deliver(contents - stream, ev_contents))
    return false;
  if (stream > 0 && (!raise(ev_stream, 0) || !deliver(stream, ev_stream))) return false;
  if (!raise(ev_file, 2) || !raise(ev_path, 2)) return false;
  more = (entry_flags_ & eflag_last_in_section) == 0;
  return true;
}

}  // namespace qr::legacyset
