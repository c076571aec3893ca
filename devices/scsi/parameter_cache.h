#pragma once
// The parameter file as last read, kept between lookups while it stays the same file in the
// same state: device and inode, size, modification and change times.
//
// Times cannot tell apart two edits within one tick of the clock that stamps them, so the
// file is read again at every lookup until its state has settled: its change time (moved by
// every edit, whatever a tool set the modification time to) lies two seconds or more before
// the present, or the same state was seen at reads two seconds apart (the file's clock may
// run ahead of this machine's, as on a share). A modification time in the future therefore
// no longer makes the file be read at every lookup.
//
// Not thread-safe: the caller holds a lock around refresh and the lookups that follow.

#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <cstdio>

#include "devices/scsi/ini_file.h"

namespace qr {

class parameter_cache {
 public:
  // This machine's time (CLOCK_REALTIME, which file times are compared with) and the time
  // that only goes forward (CLOCK_MONOTONIC).
  struct instants {
    timespec real{};
    timespec steady{};
  };
  using clock = instants (*)();
  static instants system_clock();

  explicit parameter_cache(clock now = system_clock) : now_(now) {}

  // Reads the open file unless the state read last is its state, settled.
  void refresh(FILE* file);
  const IniFile& ini() const { return ini_; }
  // How many times the file was read whole.
  uint64_t reads() const { return reads_; }

  static constexpr int64_t settled_seconds = 2;

 private:
  struct identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{}, changed{};
    bool operator==(const identity& other) const;
  };

  clock now_;
  IniFile ini_;
  identity read_as_;
  bool known_ = false;     // read_as_ holds the state of the last read
  bool reusable_ = false;  // and that state has settled
  timespec first_seen_{};  // when that state was first read (steady time)
  uint64_t reads_ = 0;
};

}  // namespace qr
