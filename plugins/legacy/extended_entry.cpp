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
// "LT": filler that ends the entries of a spanning directory.
constexpr uint16_t filler_word = 0x544C;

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
  uint16_t path_bytes = 0;
  std::string second_name;
  // Filler of a spanning directory: nothing after it is parsed.
  bool filler = false;
};

// The fixed header and the sections of an extended entry, in either section. In the data
// section, while a directory copy is open, every byte but the section type words comes from
// the copy.
bool set_reader::read_extended_header(extended_sections& sections) {
  const bool swap = section_ == section_data && copy_.is_open();
  auto field = [&](uint8_t* into, size_t n) {
    if (!take(into, n)) return false;
    if (swap) copy_.overlay(into, n);
    return true;
  };
  uint8_t fixed[fixed_header_size];
  if (!field(fixed, sizeof fixed)) return truncated();
  const uint16_t header_length = le16(fixed);
  sections.path_bytes = le16(fixed + 10);
  sections.header_flags = fixed[14];
  if (header_length < 13) return fail(err_unknown_format);
  uint32_t header_left = header_length - 13u;
  const bool spanning_directory = section_ == section_directory && !old_layout_ &&
                                  current_.directory_last() && current_.spans_cartridges();

  entry_ = directory_entry{};
  while (header_left > 0) {
    uint8_t head[section_header_size];
    if (header_left < 2) return fail(err_unknown_format);
    if (!take(head, 2)) return truncated();
    if (swap) copy_.drop(2);
    const uint16_t type = le16(head);
    if (type == filler_word && spanning_directory) {
      sections.filler = true;
      return true;
    }
    if (type >= section_types) return fail(err_unknown_format);
    if (type == 0) return fail(err_compiled);
    if (header_left < sizeof head) return fail(err_unknown_format);
    if (!field(head + 2, sizeof head - 2)) return truncated();
    header_left -= sizeof head;
    const uint64_t stream = le64(head + 2);
    const uint16_t data_length = le16(head + 10);
    if (data_length + 2u > header_left) return fail(err_unknown_format);
    // Section data beyond a slot's room is read and dropped.
    std::array<uint8_t, slot_room> data{};
    std::vector<uint8_t> all(data_length);
    if (!field(all.data(), all.size())) return truncated();
    std::copy_n(all.begin(), std::min(all.size(), data.size()), data.begin());
    uint8_t name_length_bytes[2];
    if (!field(name_length_bytes, 2)) return truncated();
    const uint16_t name_length = le16(name_length_bytes);
    header_left -= data_length + 2u;
    if (name_length > header_left) return fail(err_unknown_format);
    std::vector<uint8_t> name(name_length);
    if (!field(name.data(), name.size())) return truncated();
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
        sections.second_name = narrow(units);
      } else {
        entry_.name = narrow(units);
      }
    }
  }
  return true;
}

// Attributes, times, size and entry flags from the recorded sections, the first recorded
// section's times winning, then from the header flags.
bool set_reader::fill_extended_entry(const extended_sections& sections) {
  for (size_t i = sections.count; i-- > 0;) {
    const uint16_t type = sections.order[i];
    const auto& d = sections.data[type];
    if (type == 2) {
      // This section's archive bit is 8; the entry's is 0x20 (8 marks a volume label).
      entry_.attributes |= (d[0] & 0x07) | ((d[0] & 0x08) != 0 ? uint32_t{attr_archive} : 0u);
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
    } else if (type == 0 || type >= section_types) {
      return fail(err_compiled);
    }
  }
  const uint8_t h = sections.header_flags;
  entry_flags_ = 0;
  if ((h & hflag_directory) != 0) {
    entry_.attributes |= attr_directory;
    entry_flags_ |= eflag_directory;
  }
  if ((h & 0x02) != 0) entry_flags_ |= eflag_sized_directory;
  if ((h & 0x08) != 0) entry_flags_ |= eflag_listing_end;
  if ((h & 0x10) != 0) entry_flags_ |= eflag_last_in_section;
  if ((h & 0x20) != 0) entry_flags_ |= eflag_last_of_set;
  if ((h & hflag_volume_label) != 0) {
    entry_.attributes = (entry_.attributes & ~attr_directory) | attr_volume_label;
    entry_flags_ |= eflag_volume_label;
    // The volume root is composed of the server, volume and drive names, which nothing in
    // this system gives.
    entry_.name.clear();
    path_ = prefix_;
  }
  return true;
}

bool set_reader::read_extended_entry(bool& more) {
  more = false;
  if (section_ == section_data) {
    bool found = false;
    if (!match_entry_marker(found)) return false;
    if (!found) return true;
  }
  extended_sections sections;
  if (!read_extended_header(sections)) return false;
  if (sections.filler) {
    section_ended_ = true;
    return true;
  }
  // A type-2 section whose attribute byte has bit 4 marks the last entry of its section.
  const bool last_in_section = sections.seen[2] && (sections.data[2][0] & 0x10) != 0;
  if (section_ == section_directory) {
    if (!fill_extended_entry(sections) || !add_to_tree()) return false;
    more = !last_in_section && (entry_flags_ & eflag_last_of_set) == 0;
    return true;
  }

  // The path: its first unit is passed over, each run of zero units separates two folders.
  std::vector<uint8_t> path(sections.path_bytes);
  if (!take(path.data(), path.size())) return truncated();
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
  if (!read_extended_streams(more, sections)) return false;
  if (last_in_section) more = false;
  return true;
}

bool set_reader::read_extended_streams(bool& more, const extended_sections& sections) {
  bool filled = false;
  for (;;) {
    // After a stream comes the next stream marker, the next entry's marker, or the end.
    size_t matched = 0;
    while (matched < sizeof stream_marker) {
      uint8_t b = 0;
      if (!get(b)) return error_ == 0 && !stopped_;
      if (b == stream_marker[matched]) {
        ++matched;
      } else if (matched == 0 && b == entry_marker_first) {
        // The next entry: its marker is taken here already.
        uint8_t rest[3];
        if (!take(rest, 3)) return truncated();
        more = rest[0] == 0x33 && rest[1] == 0xCC && rest[2] == 0x33;
        marker_taken_ = more;
        return true;
      } else {
        return true;
      }
    }
    if (!filled) {
      filled = true;
      if (!fill_extended_entry(sections)) return false;
    }
    uint8_t type_bytes[2];
    if (!take(type_bytes, 2)) return truncated();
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
