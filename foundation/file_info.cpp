#include "foundation/file_info.h"

#include <algorithm>

#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"

namespace qr {
namespace {

bool is_high_surrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }

void copy_cut(char16_t* field, size_t size, std::u16string_view text) {
  size_t n = std::min(text.size(), size - 1);
  if (n < text.size() && n > 0 && is_high_surrogate(text[n - 1])) --n;
  std::fill(field, field + size, u'\0');
  std::copy_n(text.begin(), n, field);
}

}  // namespace

file_info::file_info(const char16_t* name_text) {
  if (name_text) set_name(name_text);
}

void file_info::clear() { *this = file_info(); }

void file_info::set_archive(bool on) {
  attributes = on ? attributes | fs::attr_archive : attributes & ~uint32_t(fs::attr_archive);
}

void file_info::set_name(std::u16string_view text) { copy_cut(name, name_size, text); }

void file_info::set_short_name(std::u16string_view text) {
  copy_cut(short_name, short_name_size, text);
}

void set_stamp(datetime& stamp, file_time value) {
  stamp.set_filetime(value);
  // The date and time value takes milliseconds from a file time; the exact fraction goes back
  // in, so that the same time can be put back on the file.
  if (stamp.is_set() && stamp.time_value() != 0)
    stamp.set_time(stamp.time_value(), unix_from_file_time(value).nanoseconds);
}

file_time stamp_file_time(const datetime& stamp) {
  if (stamp.filetime() == 0) return 0;
  return file_time_from_unix(stamp.time_value(), stamp.nanoseconds());
}

file_time through_stamp(file_time value) {
  // A stamp keeps a time to the tick when its local year is past 1602 (and within the years
  // it holds), except the first second of 1970, which it keeps to the millisecond. The seconds
  // here are a day inside those years whatever the zone. Other times take the stamp's own
  // way: its local-time fields cost two conversions under the C library's one lock, on which
  // threads checking many files at once queue.
  constexpr int64_t whole_from = -11549865600;  // 1604-01-01 UTC
  constexpr int64_t whole_until = 253339228800;  // 9998-01-01 UTC
  const int64_t seconds = unix_from_file_time(value).seconds;
  if (seconds != 0 && seconds >= whole_from && seconds < whole_until) return value;
  datetime stamp;
  set_stamp(stamp, value);
  return stamp_file_time(stamp);
}

bigint on_disk_size(uint32_t attributes, uint64_t size, uint64_t allocated) {
  if (!(attributes & (fs::attr_compressed | fs::attr_sparse))) return bigint(size);
  return bigint(std::min(size, allocated));
}

bigint compressed_size(const file_info& info, const unistr& directory) {
  if (!(info.attributes & (fs::attr_compressed | fs::attr_sparse))) return info.size;
  std::u16string path(directory.view());
  path += u'\\';
  path += info.name_view();
  fs::file_status status;
  if (fs::get_file_status(path, status) != fs::ok) return info.size;
  return on_disk_size(info.attributes, status.size, status.allocated);
}

}  // namespace qr
