#include "foundation/dir_scan.h"

#include "foundation/path_names.h"
#include "foundation/results.h"

namespace qr {
namespace {

unistr pattern_directory(std::u16string_view pattern) {
  const size_t cut = pattern.find_last_of(u"\\/");
  if (cut != std::u16string_view::npos) return unistr(pattern.substr(0, cut));
  if (pattern.size() >= 2 && pattern[1] == u':') return unistr(pattern.substr(0, 2));
  return unistr(u".");
}

}  // namespace

int file_finder::first(const unistr& pattern, const fs::spread_fn& spread,
                       const fs::listing_options& options) {
  close();
  pattern_ = expand_path(pattern);
  directory_ = pattern_directory(pattern_.view());
  if (pattern_.empty() || fs::find_files(pattern_.view(), entries_, spread, options) != fs::ok) {
    entries_.clear();
    return result_failed;
  }
  return entries_.empty() ? result_failed : result_ok;
}

int file_finder::next() {
  if (index_ >= entries_.size()) return result_failed;
  ++index_;
  return index_ < entries_.size() ? result_ok : result_failed;
}

void file_finder::close() {
  entries_.clear();
  index_ = 0;
}

void dir_scan::fill() {
  const fs::find_entry& hit = finder_.hit();
  const fs::file_status& status = hit.status;
  info_.clear();
  info_.set_name(hit.name);
  info_.attributes = status.attributes;
  set_stamp(info_.created, status.created);
  set_stamp(info_.accessed, status.accessed);
  set_stamp(info_.modified, status.written);
  info_.size = bigint(status.size);
  // The listing already holds what the file system allocated; compressed_size would ask again.
  info_.compressed_size = on_disk_size(status.attributes, status.size, status.allocated);
}

int dir_scan::first(const unistr& path_or_pattern, const fs::spread_fn& spread,
                    const fs::listing_options& options) {
  if (finder_.first(path_or_pattern, spread, options) != result_ok) return result_failed;
  fill();
  return result_ok;
}

int dir_scan::next() {
  if (finder_.next() != result_ok) return result_failed;
  fill();
  return result_ok;
}

int file_exists(const unistr& path) {
  file_finder finder;
  return finder.first(path) == result_ok ? 1 : 0;
}

}  // namespace qr
