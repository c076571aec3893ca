#pragma once
// The account of a disc write a caller started through the service (CdWriteCD): the disc
// library's messages of that write, what it left out, wrote as it is now or failed on, kept
// for that caller alone. The library's status record is one for every caller and names no
// file, so the caller who started the write reads in it, once the write has ended, how it
// ended, how many items it named and the first of them; the service's log has each in full.
//
// The library is the process's: the engine's disc jobs use it too, and take their messages
// into their own logs. A message that comes while a job runs is the job's, and a job that ran
// since the write makes the record the job's: the account then shows nothing.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "disc/disc_message.h"
#include "disc/disc_status.h"

namespace qr::host {

// What the engine's job state says of jobs at a moment.
struct job_moment {
  bool running = false;
  uint32_t ended = 0;  // jobs ended so far
};

class disc_write_account {
 public:
  // A write for `uid` is asked for; its messages from now on are the account.
  void begin(uint32_t uid, job_moment jobs);
  // The write did not start: the account is complete as it stands.
  void not_started();
  // A message of the library; false when it is not the account's (a job's).
  bool add(const disc::disc_message& message, job_moment jobs);
  // The status record as `uid` reads it: the write's owner, once the write has ended and when
  // it named something, reads the account in its text and codes; anyone else the record as
  // it is.
  void show(uint32_t uid, job_moment jobs, disc::_QRCD_STATUS& record) const;
  // Another operation of the library began (an erase): the record is no longer the write's.
  void forget();
  // The user the account is for.
  uint32_t owner() const;

 private:
  bool current(job_moment jobs) const { return open_ && !jobs.running && jobs.ended == ended_; }

  mutable std::mutex lock_;
  bool open_ = false;
  bool started_ = false;
  uint32_t owner_ = 0;
  uint32_t ended_ = 0;
  std::vector<disc::disc_message> messages_;
};

}  // namespace qr::host
