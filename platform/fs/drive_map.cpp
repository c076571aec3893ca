#include "platform/fs/drive_map.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "platform/fs/drive_settings.h"
#include "platform/fs/name_compare.h"

namespace qr::fs {
namespace {

struct drive_table {
  std::shared_mutex mutex;
  bool loaded = false;
  std::vector<drive_entry> entries;
};

drive_table& table() {
  static drive_table t;
  return t;
}

std::atomic<uint64_t> changes{0};

void sort_entries(std::vector<drive_entry>& entries) {
  std::stable_sort(entries.begin(), entries.end(), [](const drive_entry& a, const drive_entry& b) {
    if ((a.letter != 0) != (b.letter != 0)) return a.letter != 0;
    return a.letter ? a.letter < b.letter : compare_ignoring_case(a.share, b.share) < 0;
  });
}

// Runs `read` on the entries under a shared lock, loading them first when needed.
template <typename Read>
auto with_entries(Read&& read) {
  drive_table& t = table();
  {
    std::shared_lock lock(t.mutex);
    if (t.loaded) return read(t.entries);
  }
  std::vector<drive_entry> fresh = configured_drives();
  sort_entries(fresh);
  std::unique_lock lock(t.mutex);
  if (!t.loaded) {
    t.entries = std::move(fresh);
    t.loaded = true;
  }
  return read(t.entries);
}

// True when `folder` is `path` or one of its ancestors.
bool folder_holds(const std::string& folder, std::string_view path) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  return path.substr(0, folder.size()) == folder &&
         (path.size() == folder.size() || path[folder.size()] == '/');
}

}  // namespace

void reload_drive_map() {
  std::vector<drive_entry> fresh = configured_drives();
  sort_entries(fresh);
  drive_table& t = table();
  std::unique_lock lock(t.mutex);
  t.entries = std::move(fresh);
  t.loaded = true;
  changes.fetch_add(1, std::memory_order_release);
}

uint64_t drive_map_changes() { return changes.load(std::memory_order_acquire); }

bool find_drive(char16_t letter, drive_entry& out) {
  letter = fold_case(letter);
  return with_entries([&](const std::vector<drive_entry>& entries) {
    for (const auto& e : entries) {
      if (e.letter == letter) {
        out = e;
        return true;
      }
    }
    return false;
  });
}

bool find_share(std::u16string_view share, drive_entry& out) {
  return with_entries([&](const std::vector<drive_entry>& entries) {
    for (const auto& e : entries) {
      if (!e.letter && compare_ignoring_case(e.share, share) == 0) {
        out = e;
        return true;
      }
    }
    return false;
  });
}

std::vector<drive_entry> all_drives() {
  return with_entries([](const std::vector<drive_entry>& entries) { return entries; });
}

uint32_t drive_letter_mask() {
  return with_entries([](const std::vector<drive_entry>& entries) {
    uint32_t mask = 0;
    for (const auto& e : entries)
      if (e.letter) mask |= 1u << (e.letter - u'A');
    return mask;
  });
}

bool set_medium_present(char16_t letter, bool present) {
  letter = fold_case(letter);
  with_entries([](const std::vector<drive_entry>&) { return 0; });
  drive_table& t = table();
  std::unique_lock lock(t.mutex);
  for (auto& e : t.entries) {
    if (e.letter == letter) {
      const bool changed = e.medium_present != present;
      e.medium_present = present;
      if (changed) changes.fetch_add(1, std::memory_order_release);
      return true;
    }
  }
  return false;
}

bool medium_arrived(char16_t letter) {
  letter = fold_case(letter);
  const std::optional<bool> stored = stored_medium_present(letter);  // outside the lock
  drive_table& t = table();
  std::unique_lock lock(t.mutex);
  for (auto& e : t.entries) {
    if (e.letter != letter) continue;
    if (stored != e.stored_medium) {
      e.stored_medium = stored;
      if (stored == true && !e.medium_present) {
        e.medium_present = true;
        changes.fetch_add(1, std::memory_order_release);
      }
    }
    return e.medium_present;
  }
  return false;
}

bool find_drive_holding(std::string_view host_path, drive_entry& out, size_t& prefix_length) {
  return with_entries([&](const std::vector<drive_entry>& entries) {
    const drive_entry* best = nullptr;
    for (const auto& e : entries) {
      if (folder_holds(e.folder, host_path) && (!best || e.folder.size() > best->folder.size()))
        best = &e;
    }
    if (!best) return false;
    out = *best;
    prefix_length = best->folder == "/" ? 0 : best->folder.size();
    return true;
  });
}

}  // namespace qr::fs
