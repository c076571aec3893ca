// The editing operations of a drive table: what a table editor does to the lists.
#include <algorithm>

#include "devices/scsi/drive_table.h"

namespace qr {
namespace {

// The order of a sorted table: the longer of two models with the same vendor comes first, so
// a master table lists the most specific model of a family before the shorter names it
// starts with.
template <typename Entry>
bool sorts_before(const Entry& a, const Entry& b) {
  if (const int v = a.vendor.compare(b.vendor)) return v < 0;
  if (a.model.size() != b.model.size()) return a.model.size() > b.model.size();
  if (const int m = a.model.compare(b.model)) return m < 0;
  return a.scsi_level > b.scsi_level;
}

template <typename Entry>
int sort_entries(std::vector<Entry>& entries) {
  if (entries.empty()) return 0;
  std::stable_sort(entries.begin(), entries.end(), sorts_before<Entry>);
  return 1;
}

template <typename Entry>
int remove_at(std::vector<Entry>& entries, size_t position) {
  if (position >= entries.size()) return 0;
  entries.erase(entries.begin() + std::ptrdiff_t(position));
  return 1;
}

}  // namespace

tape_drive_entry* drive_table::drive_at(size_t position) {
  return position < drives_.size() ? &drives_[position] : nullptr;
}

media_changer_entry* drive_table::changer_at(size_t position) {
  return position < changers_.size() ? &changers_[position] : nullptr;
}

int drive_table::remove_drive(size_t position) { return remove_at(drives_, position); }
int drive_table::remove_changer(size_t position) { return remove_at(changers_, position); }
int drive_table::sort_drives() { return sort_entries(drives_); }
int drive_table::sort_changers() { return sort_entries(changers_); }

}  // namespace qr
