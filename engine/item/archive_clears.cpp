#include "engine/item/archive_clears.h"

#include <atomic>
#include <string>
#include <type_traits>

#include "engine/item/own_file_changes.h"
#include "foundation/datetime.h"
#include "foundation/side_by_side.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/file_time.h"

namespace qr::engine {
namespace {

// A note in the temporary file: the path's length in UTF-16 units, its units, the size, the
// write time and the status the backup left, in this process's own layout (the file lives
// only as long as the job).
static_assert(std::is_trivially_copyable_v<bigint> && std::is_trivially_copyable_v<file_time> &&
              std::is_trivially_copyable_v<file_handle::status>);

bool put(std::FILE* file, const void* bytes, size_t length) {
  return std::fwrite(bytes, 1, length, file) == length;
}

bool get(std::FILE* file, void* bytes, size_t length) {
  return std::fread(bytes, 1, length, file) == length;
}

// Notes cleared together: each clear waits on the file system (a status read and two attribute
// writes), so a batch is spread over threads.
constexpr size_t batch_notes = 8192;

// The write time as the backup recorded it: through a stamp, as the listing gives it.
file_time listed_write_time(file_time written) {
  datetime stamp;
  set_stamp(stamp, written);
  return stamp_file_time(stamp);
}

}  // namespace

void archive_clears::add(const unistr& path, const file_info& info,
                         const file_handle::status& kept) {
  pending p{path, info.size, stamp_file_time(info.modified), kept};
  if (!spill_tried_) {
    spill_tried_ = true;
    spilled_.reset(std::tmpfile());
  }
  if (spilled_ && spill(p)) {
    ++spilled_count_;
    ++count_;
    return;
  }
  if (spilled_) {
    // A note cut short would garble the ones after it: the file's notes are given up (those
    // files keep their bits) and the rest wait in memory.
    spilled_.reset();
    count_ -= spilled_count_;
    spilled_count_ = 0;
  }
  pending_.push_back(std::move(p));
  ++count_;
}

bool archive_clears::spill(const pending& p) {
  const std::u16string_view units = p.path.view();
  const uint32_t length = uint32_t(units.size());
  return put(spilled_.get(), &length, sizeof length) &&
         put(spilled_.get(), units.data(), units.size() * sizeof(char16_t)) &&
         put(spilled_.get(), &p.size, sizeof p.size) &&
         put(spilled_.get(), &p.modified, sizeof p.modified) &&
         put(spilled_.get(), &p.kept, sizeof p.kept);
}

template <typename Each>
void archive_clears::read_spilled(Each each) {
  std::FILE* file = spilled_.get();
  if (file == nullptr || std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) return;
  std::u16string units;
  for (uint32_t length = 0; get(file, &length, sizeof length);) {
    units.resize(length);
    pending p;
    if (!get(file, units.data(), length * sizeof(char16_t)) || !get(file, &p.size, sizeof p.size) ||
        !get(file, &p.modified, sizeof p.modified) || !get(file, &p.kept, sizeof p.kept))
      return;
    p.path = unistr(std::u16string_view(units));
    each(p);
  }
}

bool archive_clears::clear(const pending& p) {
  // One status read and one attribute read give the size, the write time and the attributes
  // the clear keeps. The change time tells a change that kept both, and is moved by the clear
  // itself: that is one more change of the backup's own.
  own_change change(p.kept);
  bool cleared = false;
  struct stat found {}, after {};
  fs::clear_archive_attribute(
      p.path.view(),
      [&](const struct stat& st) {
        found = st;
        return uint64_t(st.st_size) == p.size.low64() &&
               listed_write_time(fs::from_timespec(st.st_mtim)) == p.modified &&
               uint64_t(st.st_dev) == p.kept.device && uint64_t(st.st_ino) == p.kept.inode &&
               change.only_own_since(p.kept.changed, st.st_ctim);
      },
      cleared, &after);
  change.noted(found.st_ctim, after.st_ctim);
  return cleared;
}

size_t archive_clears::clear_all(const std::vector<pending>& notes) {
  std::atomic<size_t> cleared{0};
  run_side_by_side(notes.size(), [&](size_t at) {
    if (clear(notes[at])) cleared.fetch_add(1, std::memory_order_relaxed);
  });
  return cleared;
}

size_t archive_clears::apply() {
  size_t cleared = clear_all(pending_);
  std::vector<pending> batch;
  read_spilled([&](pending& p) {
    batch.push_back(std::move(p));
    if (batch.size() < batch_notes) return;
    cleared += clear_all(batch);
    batch.clear();
  });
  cleared += clear_all(batch);
  discard();
  return cleared;
}

void archive_clears::discard() {
  pending_.clear();
  spilled_.reset();
  spill_tried_ = false;
  spilled_count_ = count_ = 0;
}

}  // namespace qr::engine
