#include "engine/item/own_file_changes.h"

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "foundation/file_info.h"
#include "foundation/results.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_times.h"

namespace qr::engine {
namespace {

using step = std::pair<timespec, timespec>;  // the change time an own change found, and left

struct own_changes {
  // Held through each own change to a file of several names, and while such a file's status
  // is taken, so that no status is taken in the middle of a change of several steps.
  std::mutex turn;
  std::map<std::pair<uint64_t, uint64_t>, std::vector<step>> steps;
};

own_changes& changes() {
  static own_changes* const table = new own_changes;
  return *table;
}

bool same(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool shared_file(const file_handle::status& file) { return file.size >= 0 && file.links > 1; }

// The caller holds the turn.
bool noted_path(uint64_t device, uint64_t inode, const timespec& from, const timespec& to) {
  if (same(from, to)) return true;
  const auto found = changes().steps.find({device, inode});
  if (found == changes().steps.end()) return false;
  const std::vector<step>& noted = found->second;
  timespec at = from;
  for (size_t taken = 0; taken < noted.size(); ++taken) {
    const step* next = nullptr;
    for (const step& s : noted)
      if (same(s.first, at) && !same(s.second, at)) next = &s;
    if (next == nullptr) return false;
    at = next->second;
    if (same(at, to)) return true;
  }
  return false;
}

timespec changed_of(const struct stat& st) { return st.st_ctim; }

}  // namespace

own_change::own_change(const file_handle::status& file)
    : device_(file.device), inode_(file.inode), shared_(shared_file(file)) {
  if (shared_) changes().turn.lock();
}

own_change::~own_change() {
  if (shared_) changes().turn.unlock();
}

bool own_change::only_own_since(const timespec& from, const timespec& to) const {
  return shared_ ? noted_path(device_, inode_, from, to) : same(from, to);
}

void own_change::noted(const timespec& before, const timespec& after) {
  if (shared_ && !same(before, after)) changes().steps[{device_, inode_}].emplace_back(before, after);
}

file_handle::status settled_status(const file_handle& file) {
  if (!shared_file(file.opened_status())) return file.current_status();
  std::lock_guard guard(changes().turn);
  return file.current_status();
}

bool only_own_changes(const file_handle::status& file, const timespec& from, const timespec& to) {
  return own_change(file).only_own_since(from, to);
}

file_handle::status put_back_access_time(const file_handle& file,
                                         const file_handle::status& finished,
                                         const datetime& accessed, uint32_t listed_attributes) {
  const file_time time = stamp_file_time(accessed);
  if (time == 0 || !file.is_open()) return finished;
  own_change change(finished);
  // What another name's change of ours left since the file was read is where this one starts.
  const file_handle::status before = change.noting() ? file.current_status() : finished;
  // A file listed with its bit set has no mark to keep; one listed clear, or not known, keeps
  // its bit cleared when it is still the file its mark was taken of.
  const bool keep_cleared = listed_attributes == 0 || !(listed_attributes & fs::attr_archive);
  struct stat after {};
  if (fs::put_back_access_time(file.descriptor(), time, keep_cleared, after) != fs::ok)
    return file.current_status();
  change.noted(before.changed, changed_of(after));
  return file_handle::status_of(after);
}

file_handle::status put_back_access_time(const unistr& path, const datetime& accessed,
                                         uint32_t listed_attributes) {
  file_handle file;
  if (file.open(path, "rb") != result_ok) return {};
  return put_back_access_time(file, settled_status(file), accessed, listed_attributes);
}

void forget_own_changes() {
  std::lock_guard guard(changes().turn);
  changes().steps.clear();
}

}  // namespace qr::engine
