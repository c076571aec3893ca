/*
 * Keeps drive reservations in a shared mapping that is read and changed only under a named mutex.
 * An object must be opened first; state, reserve and release then each take the mutex, clear the
 * pairs of ended processes, look the device up and act on what they find. Closing gives back
 * whatever the object still holds.
 */
#include "devices/scsi/drive_lock_table.h"

#include <atomic>

#include "devices/scsi/table_lock.h"
#include "platform/sync/process_state.h"

namespace qr {
namespace {

// Numbers the table objects within this process; only together with the process id does the number
// identify an owner.
std::atomic<uint32_t> next_object{1};
// Its holders check or change a few pairs.
constexpr uint32_t lock_patience_ms = 30000;

void free_pair(drive_lock_layout& t, int i) {
  t.pairs[i].device = drive_lock_free;
  t.pairs[i].owner = drive_lock_free;
  t.objects[i] = drive_lock_free;
}

}  // namespace

drive_lock_table::drive_lock_table()
    : process_(uint32_t(sync::current_process_id())), object_(next_object++) {}

drive_lock_layout* drive_lock_table::table() const {
  return static_cast<drive_lock_layout*>(mapping_.data());
}

bool drive_lock_table::lock() {
  return take_table_lock(mutex_, drive_lock_mutex_name, "drive reservation table",
                         lock_patience_ms);
}

void drive_lock_table::unlock() { mutex_.release(); }

int drive_lock_table::open() {
  if (open_) return lock_ok;
  if (!sync::succeeded(mutex_.create(drive_lock_mutex_name, false))) return lock_refused;
  if (!lock()) return lock_refused;
  const sync::status made = mapping_.create(drive_lock_mapping_name, sizeof(drive_lock_layout));
  // An existing mapping may be smaller than the layout, and reading pairs beyond its end would be
  // invalid, so it is refused.
  if (!sync::succeeded(made) || mapping_.size() < sizeof(drive_lock_layout)) {
    mapping_.close();
    unlock();
    return lock_refused;
  }
  // Only a mapping just made is filled in; one that was already there holds other owners'
  // reservations. The fill is needed because a pair of zeros would read as device 0 held by
  // process 0.
  if (made == sync::status::ok) {
    for (int i = 0; i < drive_lock_pairs; ++i) free_pair(*table(), i);
  }
  unlock();
  open_ = true;
  return lock_ok;
}

void drive_lock_table::close() {
  if (!open_) return;
  // If the mutex cannot be had, the pairs stay behind until this process has ended and another one
  // clears them.
  if (lock()) {
    drive_lock_layout& t = *table();
    for (int i = 0; i < drive_lock_pairs; ++i)
      if (ours(t, i)) free_pair(t, i);
    unlock();
  }
  mapping_.close();
  mutex_.close();
  open_ = false;
}

// Call with the mutex held. Pairs of this process are passed over, including those of its other
// objects, which remain valid.
void drive_lock_table::free_dead_pairs(drive_lock_layout& t) const {
  for (int i = 0; i < drive_lock_pairs; ++i) {
    const uint32_t owner = t.pairs[i].owner;
    if (owner != drive_lock_free && owner != process_ && !sync::process_running(int32_t(owner)))
      free_pair(t, i);
  }
}

int drive_lock_table::find(const drive_lock_layout& t, uint32_t device) const {
  for (int i = 0; i < drive_lock_pairs; ++i)
    if (t.pairs[i].owner != drive_lock_free && t.pairs[i].device == device) return i;
  return -1;
}

bool drive_lock_table::ours(const drive_lock_layout& t, int i) const {
  return t.pairs[i].owner == process_ && t.objects[i] == object_;
}

int drive_lock_table::state(scsi_address address) {
  if (!open_ || !lock()) return drive_held_by_other;
  drive_lock_layout& t = *table();
  free_dead_pairs(t);
  const int i = find(t, device_part(address));
  const int s = i < 0 ? drive_free : ours(t, i) ? drive_held_by_us : drive_held_by_other;
  unlock();
  return s;
}

// The device is looked up before a free pair is taken, so it never gets two pairs. Reserving a
// drive this object already holds succeeds without adding anything, and a single release then
// frees it. With all 32 pairs taken the answer is lock_refused.
int drive_lock_table::reserve(scsi_address address) {
  if (!open_ || !lock()) return lock_refused;
  drive_lock_layout& t = *table();
  free_dead_pairs(t);
  int result = lock_refused;
  const int held = find(t, device_part(address));
  if (held >= 0) {
    result = ours(t, held) ? lock_ok : lock_refused;
  } else {
    for (int i = 0; i < drive_lock_pairs; ++i) {
      if (t.pairs[i].owner != drive_lock_free) continue;
      t.pairs[i] = {device_part(address), process_};
      t.objects[i] = object_;
      result = lock_ok;
      break;
    }
  }
  unlock();
  return result;
}

int drive_lock_table::release(scsi_address address) {
  if (!open_ || !lock()) return lock_refused;
  drive_lock_layout& t = *table();
  free_dead_pairs(t);
  int result = lock_refused;
  const int i = find(t, device_part(address));
  if (i >= 0) {
    if (ours(t, i)) {
      free_pair(t, i);
      result = lock_ok;
    } else {
      result = lock_held_by_other;
    }
  }
  unlock();
  return result;
}

}  // namespace qr
