#pragma once
// The drive reservation table: which drive is held by whom, shared by the processes of one
// owner that drive SCSI tapes (the service's jobs), so that a job does not take a drive
// another job has. It lives in its owner's folder of named objects
// (platform/sync/object_folder.h): the service's is root's alone, and nothing another user
// writes makes a drive look held to the service.
//
// Layout of the named mapping "QuorlithTable" (guarded by the named mutex "QuorlithLock"),
// in the machine's byte order: 32 pairs {uint32 device (address & FFFFFFh), uint32 owner
// process id}, FFFFFFFFh in both words for a free pair; then 32 uint32 owner object ids, one
// per pair.
//
// Reservations belong to one table object (one SCSI device object), not to the whole
// process: a second object in the same process, such as a device list being refreshed, can
// neither see the first one's drives as its own nor free them. A pair whose process has
// ended is free; every look at the table clears such pairs first. Checking and claiming
// happen under one hold of the mutex, so two processes cannot both claim a drive.

#include <cstddef>
#include <cstdint>

#include "devices/scsi/scsi_address.h"
#include "platform/sync/file_mapping.h"
#include "platform/sync/mutex.h"

namespace qr {

inline constexpr char drive_lock_mutex_name[] = "QuorlithLock";
inline constexpr char drive_lock_mapping_name[] = "QuorlithTable";
inline constexpr int drive_lock_pairs = 32;
inline constexpr uint32_t drive_lock_free = 0xFFFFFFFF;

struct drive_lock_pair {
  uint32_t device;
  uint32_t owner;  // process id
};

struct drive_lock_layout {
  drive_lock_pair pairs[drive_lock_pairs];
  uint32_t objects[drive_lock_pairs];  // the owning object within its process
};
static_assert(sizeof(drive_lock_pair) == 8);
static_assert(offsetof(drive_lock_layout, objects) == 256);
static_assert(sizeof(drive_lock_layout) == 384);

// Results.
enum drive_lock_result : int {
  lock_ok = 0,               // open, reserve, release: done
  lock_refused = 1,          // reserve: held by another, table full or not open;
                             // release: not in the table or not open; open: failed
  lock_held_by_other = 2,    // release: left as it is
};
enum drive_lock_state : int {
  drive_free = 0,
  drive_held_by_other = 1,   // also when the table is not open
  drive_held_by_us = 2,
};

class drive_lock_table {
 public:
  drive_lock_table();
  ~drive_lock_table() { close(); }
  drive_lock_table(const drive_lock_table&) = delete;
  drive_lock_table& operator=(const drive_lock_table&) = delete;

  int open();
  // Frees this object's pairs and lets go of the table.
  void close();
  int reserve(scsi_address address);
  int release(scsi_address address);
  int state(scsi_address address);

 private:
  drive_lock_layout* table() const;
  bool lock();
  void unlock();
  void free_dead_pairs(drive_lock_layout& t) const;
  int find(const drive_lock_layout& t, uint32_t device) const;
  bool ours(const drive_lock_layout& t, int i) const;

  uint32_t process_;
  uint32_t object_;
  sync::mutex mutex_;
  sync::file_mapping mapping_;
  bool open_ = false;
};

}  // namespace qr
