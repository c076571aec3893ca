#include "foundation/file_stamp.h"

#include "foundation/results.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/file_times.h"

namespace qr {

int set_file_attributes(const unistr& path, uint32_t attributes) {
  const uint32_t wanted = attributes ? attributes : uint32_t(fs::attr_normal);
  const uint32_t current = fs::get_file_attributes(path.view());
  if (current == fs::invalid_attributes) return result_failed;
  if ((current & fs::stored_attributes) == (wanted & fs::stored_attributes)) return result_ok;
  return fs::set_file_attributes(path.view(), wanted) == fs::ok ? result_ok : result_failed;
}

int apply_file_attributes(const unistr& path, const file_info& info) {
  return set_file_attributes(path, info.attributes);
}

int set_file_times(file_handle*, const unistr& path, const file_info& info, bool) {
  const file_time created = stamp_file_time(info.created);
  const file_time accessed = stamp_file_time(info.accessed);
  const file_time written = stamp_file_time(info.modified);
  if (fs::set_file_times(path.view(), created, accessed, written) == fs::ok) return result_ok;
  bool all = true;
  if (created) all &= fs::set_file_times(path.view(), created, 0, 0) == fs::ok;
  if (accessed) all &= fs::set_file_times(path.view(), 0, accessed, 0) == fs::ok;
  if (written) all &= fs::set_file_times(path.view(), 0, 0, written) == fs::ok;
  return all ? result_ok : result_failed;
}

int apply_file_stamp(file_handle* handle, const unistr& path, file_info& info, int mode) {
  const bool archived = info.attributes & fs::attr_archive;
  const bool write_attributes = (mode & stamp_write_attributes) ||
                                ((mode & stamp_clear_archive) && archived) ||
                                ((mode & stamp_set_archive) && !archived);
  if (handle && handle->is_open()) {
    handle->close();
    if (write_attributes) {
      if (mode & stamp_clear_archive)
        info.set_archive(false);
      else if (mode & stamp_set_archive)
        info.set_archive(true);
    }
  }
  if (write_attributes) apply_file_attributes(path, info);
  set_file_times(nullptr, path, info, false);
  return result_ok;
}

}  // namespace qr
