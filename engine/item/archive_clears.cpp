#include "engine/item/archive_clears.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>

#include "engine/item/own_file_changes.h"
#include "engine/item/scanned_file.h"
#include "foundation/datetime.h"
#include "foundation/file_info.h"
#include "foundation/side_by_side.h"
#include "platform/fs/attribute_store.h"
#include "platform/fs/drive_open.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/file_time.h"
#include "platform/fs/path_mapping.h"

namespace qr::engine {
namespace {

// A note in the temporary file: the path's length in UTF-16 units, its units, the size, the
// write time, the status the backup left, the host name's length and its bytes, then the DOS
// information its listing read, in this process's own layout (the file lives only as long as
// the job).
static_assert(std::is_trivially_copyable_v<bigint> && std::is_trivially_copyable_v<file_time> &&
              std::is_trivially_copyable_v<file_handle::status> &&
              std::is_trivially_copyable_v<fs::read_dos_record>);

void put(std::string& note, const void* bytes, size_t length) {
  note.append(static_cast<const char*>(bytes), length);
}

// The file is this object's alone, on one thread: its stream lock would only cost.
bool get(std::FILE* file, void* bytes, size_t length) {
  return ::fread_unlocked(bytes, 1, length, file) == length;
}

// The temporary file's buffer: notes are small, and go to the disk in few large writes.
constexpr size_t spill_buffer_size = size_t(1) << 20;

// Notes cleared together: each clear waits on the file system (a status read and two attribute
// writes), so a batch is spread over threads.
constexpr size_t batch_notes = 8192;

// The Windows folder of a note's path ("C:\\Data" of "C:\\Data\\a.txt").
std::u16string_view folder_of(std::u16string_view path) {
  const size_t cut = path.find_last_of(u'\\');
  return cut == std::u16string_view::npos ? std::u16string_view() : path.substr(0, cut);
}

}  // namespace

// A folder opened for the notes of it that come together: within its drive, for looking
// things up below it only.
struct archive_clears::folder_slot {
  int fd = -1;
  std::string host_path;
  ~folder_slot() {
    if (fd >= 0) ::close(fd);
  }
};

void archive_clears::add(const unistr& path, const file_info& info,
                         const file_handle::status& kept, const scanned_file* found) {
  const bool listed = found != nullptr && found->reachable();
  pending p{path, info.size, stamp_file_time(info.modified), kept,
            listed ? found->host_name : std::string(),
            listed ? found->status.dos_record : fs::read_dos_record{}};
  if (!spill_tried_) {
    spill_tried_ = true;
    spilled_.reset(std::tmpfile());
    if (!spill_buffer_) spill_buffer_ = std::make_unique_for_overwrite<char[]>(spill_buffer_size);
    if (spilled_) std::setvbuf(spilled_.get(), spill_buffer_.get(), _IOFBF, spill_buffer_size);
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
  // A note's pieces are gathered and go to the stream in one call (and unlocked, as above):
  // a backup notes every file it stores, on the scan's thread.
  const std::u16string_view units = p.path.view();
  const uint32_t length = uint32_t(units.size());
  const uint32_t name_length = uint32_t(p.host_name.size());
  note_.clear();
  put(note_, &length, sizeof length);
  put(note_, units.data(), units.size() * sizeof(char16_t));
  put(note_, &p.size, sizeof p.size);
  put(note_, &p.modified, sizeof p.modified);
  put(note_, &p.kept, sizeof p.kept);
  put(note_, &name_length, sizeof name_length);
  put(note_, p.host_name.data(), name_length);
  put(note_, &p.listed, sizeof p.listed);
  return ::fwrite_unlocked(note_.data(), 1, note_.size(), spilled_.get()) == note_.size();
}

template <typename Each>
void archive_clears::read_spilled(Each each) {
  std::FILE* file = spilled_.get();
  if (file == nullptr || std::fflush(file) != 0 || std::fseek(file, 0, SEEK_SET) != 0) return;
  std::u16string units;
  for (uint32_t length = 0; get(file, &length, sizeof length);) {
    units.resize(length);
    pending p;
    uint32_t name_length = 0;
    if (!get(file, units.data(), length * sizeof(char16_t)) || !get(file, &p.size, sizeof p.size) ||
        !get(file, &p.modified, sizeof p.modified) || !get(file, &p.kept, sizeof p.kept) ||
        !get(file, &name_length, sizeof name_length))
      return;
    p.host_name.resize(name_length);
    if (!get(file, p.host_name.data(), name_length) || !get(file, &p.listed, sizeof p.listed))
      return;
    p.path = unistr(std::u16string_view(units));
    if (!each(p)) return;
  }
}

bool archive_clears::clear(const pending& p, const folder_slot* folder) {
  // One status read gives the size and the write time, and the listing's read of the file's
  // DOS information the attributes the clear keeps (read again when the file changed since). The change time tells a change that kept both, and is moved by the clear
  // itself: that is one more change of the backup's own.
  own_change change(p.kept);
  bool cleared = false;
  struct stat found {}, after {};
  const auto unchanged = [&](const struct stat& st) {
    found = st;
    return uint64_t(st.st_size) == p.size.low64() &&
           // The write time as the backup recorded it: through a stamp, as listed.
           through_stamp(fs::from_timespec(st.st_mtim)) == p.modified &&
           uint64_t(st.st_dev) == p.kept.device && uint64_t(st.st_ino) == p.kept.inode &&
           change.only_own_since(p.kept.changed, st.st_ctim);
  };
  if (folder == nullptr || folder->fd < 0 || p.host_name.empty()) {
    fs::clear_archive_attribute(p.path.view(), unchanged, cleared, &after);
  } else {
    const std::string host_path = folder->host_path + "/" + p.host_name;
    fs::clear_archive_attribute(fs::entry_ref{folder->fd, p.host_name.c_str(), host_path.c_str()},
                                unchanged, cleared, &after, &p.listed);
  }
  change.noted(found.st_ctim, after.st_ctim);
  return cleared;
}

size_t archive_clears::clear_all(const std::vector<pending>& notes) {
  // The folder of each run of notes that share one, opened once for the run.
  std::deque<folder_slot> folders;  // never moved: each closes its folder
  std::vector<size_t> folder_at(notes.size(), 0);
  std::u16string_view last;
  for (size_t at = 0; at < notes.size(); ++at) {
    if (notes[at].host_name.empty()) continue;
    const std::u16string_view folder = folder_of(notes[at].path.view());
    if (folders.empty() || folder != last) {
      folders.emplace_back();
      folder_slot& slot = folders.back();
      last = folder;
      if (fs::to_host_path(folder, slot.host_path) != fs::ok ||
          fs::open_in_drive(folder, O_PATH | O_DIRECTORY, slot.fd) != fs::ok)
        slot.fd = -1;
    }
    folder_at[at] = folders.size();
  }
  std::atomic<size_t> cleared{0};
  run_side_by_side(notes.size(), [&](size_t at) {
    const folder_slot* folder = folder_at[at] > 0 ? &folders[folder_at[at] - 1] : nullptr;
    if (clear(notes[at], folder)) cleared.fetch_add(1, std::memory_order_relaxed);
  });
  return cleared;
}

// Batches of notes handed from the thread that reads them back to the one that clears them,
// at most one waiting: memory stays at a few batches however many notes there are.
class archive_clears::batches_ahead {
 public:
  // False once the clearing side gave up: the reader stops.
  bool put(std::vector<pending>&& batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !waiting_ || given_up_; });
    if (given_up_) return false;
    waiting_ = std::move(batch);
    changed_.notify_all();
    return true;
  }
  void finish() {
    const std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }
  void give_up() {
    const std::lock_guard lock(mutex_);
    given_up_ = true;
    changed_.notify_all();
  }
  // The next batch; false once the reader finished and all were taken.
  bool take(std::vector<pending>& batch) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ || finished_; });
    if (!waiting_) return false;
    batch = std::move(*waiting_);
    waiting_.reset();
    changed_.notify_all();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<std::vector<pending>> waiting_;
  bool finished_ = false;
  bool given_up_ = false;
};

template <typename Sink>
void archive_clears::read_batches(Sink sink) {
  std::vector<pending> batch;
  bool going = true;
  read_spilled([&](pending& p) {
    batch.push_back(std::move(p));
    if (batch.size() < batch_notes) return true;
    going = sink(std::move(batch));
    batch.clear();
    return going;
  });
  if (going && !batch.empty()) sink(std::move(batch));
}

size_t archive_clears::apply() {
  size_t cleared = clear_all(pending_);
  const auto clear_batch = [&](std::vector<pending>&& batch) {
    cleared += clear_all(batch);
    return true;
  };
  // The spilled notes are read back on a thread of their own, a batch ahead of the clears, so
  // that the clearing threads do not idle while each batch is read. The reader only reads this
  // job's own open temporary file: it needs none of the rights the clears run with.
  batches_ahead ahead;
  std::thread reader;
  try {
    reader = std::thread([&] {
      // A note that cannot be read back (or room that cannot be had) ends the reading: the
      // files of the notes after it keep their bits, and are only stored again next time.
      try {
        read_batches([&](std::vector<pending>&& batch) { return ahead.put(std::move(batch)); });
      } catch (...) {
      }
      ahead.finish();
    });
  } catch (const std::system_error&) {
    // No thread to be had: the notes are read and cleared in turn.
    read_batches(clear_batch);
    discard();
    return cleared;
  }
  {
    // However the clears end, the reader is stopped and joined before the file goes.
    struct joined {
      batches_ahead& ahead;
      std::thread& reader;
      ~joined() {
        ahead.give_up();
        reader.join();
      }
    } join_at_end{ahead, reader};
    for (std::vector<pending> batch; ahead.take(batch);) clear_batch(std::move(batch));
  }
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
