#pragma once
// The account of the disc writes callers started through the service (CdWriteCD): the disc
// library's messages of a write, what it left out, wrote as it is now or failed on, kept for
// the caller who started it. The library's status record is one for every caller and names no
// file, so the caller who started a write reads in it, once the write has ended, how it ended,
// how many items it named and the first of them; the service's log has each in full.
//
// Each user's record is her own: the record her last write left (its losses included) is kept
// for her, and read by her alone, until she starts another write or an erase. Another user's
// write, erase or job (the engine's disc jobs use the same library, and take their messages
// into their own logs) neither resets nor hides it. A user with no record kept reads the
// library's record as it is.
//
// Only one write of the library runs at a time, and the bus starts none while a job runs (a
// job waits while a write runs): the messages that come while the account's write runs are
// that write's.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "disc/disc_message.h"
#include "disc/disc_status.h"

namespace qr::host {

class disc_write_account {
 public:
  // A write for `uid` is asked for; its messages from now on are the account's.
  void begin(uint32_t uid);
  // The write did not start: `record` (the library's, which says why) is what it left.
  void not_started(const disc::_QRCD_STATUS& record);
  // A message of the library; false when it is not the account's (no write of the account's
  // runs: it is a job's, or another operation's).
  bool add(const disc::disc_message& message);
  // The account's write ended, leaving `record`: kept, as its owner reads it, for her.
  void ended(const disc::_QRCD_STATUS& record);
  // The status record as `uid` reads it: while her write runs, the library's as it goes;
  // else the record her last write left, when one is kept; else the library's as it is.
  void show(uint32_t uid, disc::_QRCD_STATUS& record) const;
  // `uid` began another operation of the library (an erase): the record her last write left
  // is no longer hers to read, the library's record tells of the new one.
  void forget(uint32_t uid);
  // The user the running (or last) write is for.
  uint32_t owner() const;

 private:
  // The record as the write's owner reads it: with the first of the write's messages.
  void describe(disc::_QRCD_STATUS& record) const;
  void keep(const disc::_QRCD_STATUS& record);

  mutable std::mutex lock_;
  bool writing_ = false;  // a write of the account's was asked for and has not ended
  uint32_t owner_ = 0;
  std::vector<disc::disc_message> messages_;
  std::map<uint32_t, disc::_QRCD_STATUS> kept_;  // per user: what her last write left
};

}  // namespace qr::host
