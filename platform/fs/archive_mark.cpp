#include "platform/fs/archive_mark.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <deque>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace qr::fs {
namespace {

constexpr size_t mark_bytes = 24;
// Set in the third number of a mark of today's: it is the change time the mark covers.
constexpr uint64_t covers_change_time = uint64_t(1) << 63;
// How far past the clock time read before its write a mark covers, a wider margin each time
// its write was held up past the one before.
constexpr int64_t margins_ns[] = {1'000'000, 10'000'000, 100'000'000};
// A mark written before covers this much past its clock time.
constexpr int64_t earlier_mark_margin_ns = 10'000'000;
// Change times whose nanoseconds are a whole number of these were counted in milliseconds
// or coarser.
constexpr long coarse_change_time_ns = 1'000'000;

// Wraps rather than overflows for a time beyond 2262 (a write time a damaged set restored, say):
// a write time is only compared for equality, and a change time is the system's own.
int64_t nanoseconds(const timespec& ts) {
  return int64_t(uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec));
}

void put64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

uint64_t get64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v |= uint64_t(p[i]) << (8 * i);
  return v;
}

bool same_content(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         nanoseconds(a.st_mtim) == nanoseconds(b.st_mtim);
}

// The file a mark is written on: an open descriptor, or an entry by its path (not followed).
class descriptor_target {
 public:
  explicit descriptor_target(int fd) : fd_(fd) {}
  bool write(const archive_mark& mark) const {
    const std::vector<uint8_t> value = encode_archive_mark(mark);
    return ::fsetxattr(fd_, archive_record_xattr, value.data(), value.size(), 0) == 0;
  }
  bool status(struct stat& st) const { return ::fstat(fd_, &st) == 0; }
  bool change_mode(mode_t mode) const { return ::fchmod(fd_, mode) == 0; }

 private:
  const int fd_;
};

// An entry by its path, or by its name below its open folder (entry_xattr.h).
class entry_target {
 public:
  explicit entry_target(const entry_ref& entry) : entry_(entry) {}
  bool write(const archive_mark& mark) const {
    const std::vector<uint8_t> value = encode_archive_mark(mark);
    return set_entry_xattr(entry_, archive_record_xattr, value.data(), value.size()) == 0;
  }
  bool status(struct stat& st) const { return entry_status(entry_, st) == 0; }
  bool change_mode(mode_t mode) const { return change_entry_mode(entry_, mode) == 0; }

 private:
  const entry_ref entry_;
};

// Writes `mark`, lending the owner's write bit around the write when `lend`, and reads the
// file's status after: everything the mark must cover happens in between.
template <typename Target>
result write_and_look(const Target& target, const archive_mark& mark, const struct stat& known,
                      bool lend, struct stat& after) {
  const mode_t mode = known.st_mode & 07777;
  if (lend && !target.change_mode(mode | S_IWUSR)) return from_errno(errno);
  const bool written = target.write(mark);
  const int error = errno;
  if (lend) target.change_mode(mode);
  if (!written) return from_errno(error);
  return target.status(after) ? ok : from_errno(errno);
}

bool coarse(const timespec& ts) { return ts.tv_nsec % coarse_change_time_ns == 0; }

// The marks this process wrote lately, each with the change time its own write gave the file:
// while a change could still fall within what a mark covers, this process tells it by that
// exact change time. Kept a second past what a mark covers, far beyond the tick by which a
// change time may lag the clock.
//
// The clears of a backup's end mark files on many threads at once: the table is split by
// file into shards of their own lock, so that those threads do not queue (and wake one
// another) on a single one for every file they mark.
class recent_marks {
 public:
  static recent_marks& table() {
    static recent_marks* const marks = new recent_marks;
    return *marks;
  }
  void add(const struct stat& st, int64_t until) {
    const key k{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    shard& s = shard_of(k);
    std::lock_guard guard(s.lock);
    const int64_t now = clock_now();
    while (!s.order.empty() && s.order.front().first < now) {
      const auto found = s.by_file.find(s.order.front().second);
      if (found != s.by_file.end() && found->second.until + kept_ns < now) s.by_file.erase(found);
      s.order.pop_front();
    }
    s.by_file[k] = {until, nanoseconds(st.st_ctim)};
    s.order.emplace_back(until + kept_ns, k);
  }
  // False when the file, marked here lately by this very mark, changed since.
  bool holds(const struct stat& st, int64_t until) {
    const key k{uint64_t(st.st_dev), uint64_t(st.st_ino)};
    shard& s = shard_of(k);
    std::lock_guard guard(s.lock);
    const auto found = s.by_file.find(k);
    return found == s.by_file.end() || found->second.until != until ||
           found->second.changed == nanoseconds(st.st_ctim);
  }

 private:
  using key = std::pair<uint64_t, uint64_t>;
  struct key_hash {
    size_t operator()(const key& k) const { return std::hash<uint64_t>()(k.first * 31 + k.second); }
  };
  struct entry {
    int64_t until;
    int64_t changed;
  };
  struct shard {
    std::mutex lock;
    std::unordered_map<key, entry, key_hash> by_file;
    std::deque<std::pair<int64_t, key>> order;  // when each entry may go, oldest first
  };
  static constexpr int64_t kept_ns = 1'000'000'000;
  // More than the threads that mark at once, so that two seldom meet on one.
  static constexpr size_t shard_count = 64;
  static int64_t clock_now() {
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    return nanoseconds(clock);
  }
  // The files of a folder have inode numbers close together: they go to shards in turn.
  shard& shard_of(const key& k) { return shards_[(k.second ^ (k.first * 31)) % shard_count]; }
  shard shards_[shard_count];
};

}  // namespace

std::vector<uint8_t> encode_archive_mark(const archive_mark& mark) {
  std::vector<uint8_t> value;
  value.reserve(mark_bytes);
  put64(value, uint64_t(mark.written_ns));
  put64(value, uint64_t(mark.size));
  put64(value, uint64_t(mark.changed_until_ns) | covers_change_time);
  return value;
}

bool decode_archive_mark(const uint8_t* bytes, size_t length, archive_mark& mark) {
  if (length != mark_bytes) return false;
  mark.written_ns = int64_t(get64(bytes));
  mark.size = int64_t(get64(bytes + 8));
  const uint64_t third = get64(bytes + 16);
  mark.changed_until_ns = (third & covers_change_time)
                              ? int64_t(third & ~covers_change_time)
                              : int64_t(third) + earlier_mark_margin_ns;
  return true;
}

bool archive_mark_holds(const archive_mark& mark, const struct stat& st) {
  return nanoseconds(st.st_mtim) == mark.written_ns && int64_t(st.st_size) == mark.size &&
         nanoseconds(st.st_ctim) <= mark.changed_until_ns &&
         recent_marks::table().holds(st, mark.changed_until_ns);
}

bool read_archive_mark(const std::string& host_path, archive_mark& mark) {
  return read_archive_mark(entry_ref::at_path(host_path), mark);
}

bool read_archive_mark(const entry_ref& entry, archive_mark& mark) {
  uint8_t value[mark_bytes + 1];
  const ssize_t n = get_entry_xattr(entry, archive_record_xattr, value, sizeof value);
  return n >= 0 && decode_archive_mark(value, size_t(n), mark);
}

bool read_archive_mark(int fd, archive_mark& mark) {
  uint8_t value[mark_bytes + 1];
  const ssize_t n = ::fgetxattr(fd, archive_record_xattr, value, sizeof value);
  return n >= 0 && decode_archive_mark(value, size_t(n), mark);
}

namespace {

template <typename Target>
result mark_with(const Target& target, const struct stat& known, bool& held, struct stat* after) {
  held = false;
  const bool lend = S_ISREG(known.st_mode) && !(known.st_mode & S_IWUSR) && ::geteuid() != 0;
  archive_mark mark{nanoseconds(known.st_mtim), int64_t(known.st_size), 0};
  struct stat now = known;
  for (const int64_t margin : margins_ns) {
    timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    mark.changed_until_ns = nanoseconds(clock) + margin;
    if (result r = write_and_look(target, mark, known, lend, now); r != ok) return r;
    // Another file at the path now, or this one written meanwhile: nothing to mark.
    if (now.st_dev != known.st_dev || now.st_ino != known.st_ino) {
      if (after != nullptr) *after = now;
      return ok;
    }
    if (!same_content(now, known)) break;
    if (nanoseconds(now.st_ctim) <= mark.changed_until_ns) {
      held = !(coarse(known.st_ctim) && coarse(now.st_ctim));
      if (held) recent_marks::table().add(now, mark.changed_until_ns);
      break;
    }
  }
  if (!held) {
    mark.changed_until_ns = 0;
    if (result r = write_and_look(target, mark, known, lend, now); r != ok) return r;
  }
  if (after != nullptr) *after = now;
  return ok;
}

}  // namespace

result mark_archived(int fd, const struct stat& known, bool& held, struct stat* after) {
  return mark_with(descriptor_target(fd), known, held, after);
}

result mark_archived(const std::string& host_path, const struct stat& known, bool& held,
                     struct stat* after) {
  return mark_with(entry_target(entry_ref::at_path(host_path)), known, held, after);
}

result mark_archived(const entry_ref& entry, const struct stat& known, bool& held,
                     struct stat* after) {
  return mark_with(entry_target(entry), known, held, after);
}

}  // namespace qr::fs
