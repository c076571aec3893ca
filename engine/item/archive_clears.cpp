#include "engine/item/archive_clears.h"

#include "foundation/results.h"
#include "foundation/dir_scan.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"

namespace qr::engine {

void archive_clears::add(const unistr& path, const file_info& info) {
  pending_.push_back({path, info.size, stamp_file_time(info.modified)});
}

size_t archive_clears::apply() {
  size_t cleared = 0;
  for (const pending& p : pending_) {
    dir_scan scan;
    if (scan.first(p.path) != result_ok) continue;
    const file_info& now = scan.info();
    if (now.size != p.size || stamp_file_time(now.modified) != p.modified) continue;
    const uint32_t attributes = fs::get_file_attributes(p.path.view());
    if (attributes == fs::invalid_attributes || !(attributes & fs::attr_archive)) continue;
    const uint32_t kept = attributes & fs::stored_attributes & ~uint32_t(fs::attr_archive);
    if (fs::set_file_attributes(p.path.view(), kept ? kept : uint32_t(fs::attr_normal)) == fs::ok)
      ++cleared;
  }
  pending_.clear();
  return cleared;
}

}  // namespace qr::engine
