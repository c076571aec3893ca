// Entries of the extended format (every operating-system type but DOS): a fixed header,
// typed sections with their names, the UTF-16 directory path, then the streams, each opened
// by a stream marker and its type; the type-7 stream is the file's contents.

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/datetime.h"
#include "plugins/legacy/legacy_errors.h"
#include "plugins/legacy/little_endian.h"
#include "plugins/legacy/set_reader.h"

namespace qr::legacyset {

namespace {

constexpr uint8_t stream_marker[4] = {0x99, 0x66, 0x99, 0x66};
constexpr uint8_t entry_marker_first = 0xCC;
constexpr size_t fixed_header_size = 15;
constexpr size_t section_header_size = 12;
constexpr uint16_t section_types = 11;
constexpr uint16_t contents_stream = 7;
// Room for a section's data: the largest any type carries, header excluded.
constexpr size_t slot_room = 111 - section_header_size;
constexpr size_t max_name_units = 1024;
constexpr uint8_t hflag_directory = 0x01, hflag_volume_label = 0x40;
constexpr uint8_t os_windows_nt = 5, os_windows_95 = 7;

// UTF-16 code units to UTF-8; unpaired surrogates become '?'.
std::string narrow(const std::u16string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c < 0xE000) {
      c = '?';
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | c >> 6);
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | c >> 12);
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | c >> 18);
      out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// An 8-byte section time: seconds since 1970 (all ones: none), then a word whose signed top
// 12 bits add minutes. Sets the DOS pair; false when there is no time.
bool section_time(const uint8_t* p, uint16_t& date, uint16_t& time) {
  const uint32_t seconds = le32(p);
  if (seconds == 0xFFFFFFFFu) return false;
  const int32_t adjust = static_cast<int32_t>(le32(p + 4)) >> 20;
  datetime t(int64_t{seconds} + int64_t{adjust} * 60);
  date = t.dos_date();
  time = t.dos_time();
  return true;
}

}  // namespace

struct extended_sections {
  std::array<bool, section_types> seen{};
  std::array<uint64_t, section_types> stream_length{};
  std::array<std::array<uint8_t, slot_room>, section_types> data{};
  std::array<uint16_t, 12> order{};  // the types in the order they came
  size_t count = 0;
  uint8_t header_flags = 0;
};

bool set_reader::read_extended_entry(bool& more) {
  more = false;
  bool found = false;
  if (!match_entry_marker(found)) return false;
  if (!found) return true;

  uint8_t fixed[fixed_header_size];
  if (!data_take(fixed, sizeof fixed)) return truncated();
  const uint16_t header_length = le16(fixed);
  const uint16_t path_bytes = le16(fixed + 10);
  if (header_length < 13) return fail(err_unknown_format);
  uint32_t header_left = header_length - 13u;

  extended_sections sections;
  sections.header_flags = fixed[14];
  entry_ = directory_entry{};
  std::string second_name;
  while (header_left > 0) {
    uint8_t head[section_header_size];
    if (header_left < sizeof head) return fail(err_unknown_format);
    if (!data_take(head, sizeof head)) return truncated();
    header_left -= sizeof head;
    const uint16_t type = le16(head);
    if (type >= section_types) return fail(err_unknown_format);
    if (type == 0) return fail(err_compiled);
    const uint64_t stream = le64(head + 2);
    const uint16_t data_length = le16(head + 10);
    if (data_length + 2u > header_left) return fail(err_unknown_format);
    // Section data beyond a slot's room is read and dropped.
    std::array<uint8_t, slot_room> data{};
    std::vector<uint8_t> all(data_length);
    if (!data_take(all.data(), all.size())) return truncated();
    std::copy_n(all.begin(), std::min(all.size(), data.size()), data.begin());
    uint8_t name_length_bytes[2];
    if (!data_take(name_length_bytes, 2)) return truncated();
    const uint16_t name_length = le16(name_length_bytes);
    header_left -= data_length + 2u;
    if (name_length > header_left) return fail(err_unknown_format);
    std::vector<uint8_t> name(name_length);
    if (!data_take(name.data(), name.size())) return truncated();
    header_left -= name_length;

    sections.seen[type] = true;
    sections.stream_length[type] = stream == ~uint64_t{0} ? 0 : stream;
    sections.data[type] = data;
    if (sections.count < sections.order.size()) sections.order[sections.count++] = type;
    if (name_length > 0) {
      std::u16string units;
      for (size_t i = 0; i + 1 < name.size() && units.size() < max_name_units; i += 2) {
        const char16_t u = static_cast<char16_t>(name[i] | name[i + 1] << 8);
        if (u == 0) break;
        units += u;
      }
      const uint8_t os = current_.os_type();
      if (type == 2 && (os == os_windows_nt || os == os_windows_95)) {
        second_name = narrow(units);
      } else {
        entry_.name = narrow(units);
      }
    }
  }

  // The path: its first unit is passed over, each run of zero units separates two folders.
  std::vector<uint8_t> path(path_bytes);
  if (!data_take(path.data(), path.size())) return truncated();
  std::u16string folder;
  bool separator = false;
  for (size_t i = 2; i + 1 < path.size(); i += 2) {
    const char16_t u = static_cast<char16_t>(path[i] | path[i + 1] << 8);
    if (u == 0) {
      separator = !folder.empty();
      continue;
    }
    if (separator) folder += u'\\';
    separator = false;
    folder += u;
  }
  if (!folder.empty()) folder += u'\\';
  path_ = (prefix_ + narrow(folder)).substr(0, max_path);
  entry_.name = entry_.name.substr(0, max_path - std::min(max_path, path_.size()));
  if (!raise(ev_path, 0)) return false;
  return read_extended_streams(more, sections);
}

bool set_reader::read_extended_streams(bool& more, const extended_sections& sections) {
  bool filled = false;
  for (;;) {
    // After a stream comes the next stream marker, the next entry's marker, or the end.
    size_t matched = 0;
    while (matched < sizeof stream_marker) {
      uint8_t b = 0;
      if (!data_get(b)) return error_ == 0 && !stopped_;
      if (b == stream_marker[matched]) {
        ++matched;
      } else if (matched == 0 && b == entry_marker_first) {
        // The next entry: its marker is taken here already.
        uint8_t rest[3];
        if (!data_take(rest, 3)) return truncated();
        more = rest[0] == 0x33 && rest[1] == 0xCC && rest[2] == 0x33;
        marker_taken_ = more;
        return true;
      } else {
        return true;
      }
    }
    if (!filled) {
      filled = true;
      // The attributes and times of the sections, the first recorded section's times last.
      for (size_t i = sections.count; i-- > 0;) {
        const uint16_t type = sections.order[i];
        const auto& d = sections.data[type];
        if (type == 2) {
          entry_.attributes |= d[0] & 0x0F;
          if (section_time(&d[4], entry_.dos_date[0], entry_.dos_time[0])) {
            for (int k = 1; k < 4; ++k) {
              entry_.dos_date[k] = entry_.dos_date[0];
              entry_.dos_time[k] = entry_.dos_time[0];
            }
          }
        } else if (type == 4 || type == 5 || type == 10) {
          entry_.attributes |= d[0] & 0x37;
          section_time(&d[20], entry_.dos_date[0], entry_.dos_time[0]);
          for (int k = 1; k < 4; ++k) {
            static constexpr size_t at[4] = {20, 4, 12, 0};
            if (k == 3 || !section_time(&d[at[k]], entry_.dos_date[k], entry_.dos_time[k])) {
              entry_.dos_date[k] = entry_.dos_date[0];
              entry_.dos_time[k] = entry_.dos_time[0];
            }
          }
        } else if (type == contents_stream) {
          entry_.size = static_cast<uint32_t>(sections.stream_length[type]);
        }
      }
      if ((sections.header_flags & hflag_directory) != 0) entry_.attributes |= attr_directory;
      if ((sections.header_flags & hflag_volume_label) != 0)
        entry_.attributes = (entry_.attributes & ~attr_directory) | attr_volume_label;
    }
    uint8_t type_bytes[2];
    if (!data_take(type_bytes, 2)) return truncated();
    const uint16_t type = le16(type_bytes);
    const uint64_t length =
        type < section_types ? sections.stream_length[type] & 0xFFFFFFFFu : 0;
    if (type == contents_stream) {
      if (!raise(ev_file, 0) || !raise(ev_contents, 0) || !deliver(length, ev_contents))
        return false;
      continue;
    }
    // Other streams are passed over by the length their section gave.
    for (uint64_t left = length; left > 0;) {
      const uint8_t* p = nullptr;
      const size_t got = data_view(p, static_cast<size_t>(std::min<uint64_t>(left, max_chunk)));
      if (got == 0) return truncated();
      left -= got;
    }
  }
}

}  // namespace qr::legacyset
