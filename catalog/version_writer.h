#pragma once
// The FileVersions.dbf side of recording, on a thread of its own. Each recorded item takes a
// row in BKPFILES.DBF (9 tags) and one in FileVersions.dbf (23 tags); the two tables share
// no file, cache or page, so the recording call appends its BKPFILES.DBF row itself and
// queues the FileVersions.dbf row here, and goes on with the next item while this thread
// appends it. Rows go in in the order they were queued, each exactly as the call would have
// appended it, so that both tables come out byte for byte as if one thread wrote them.
//
// The table is this thread's between add() and the next wait(): whoever else uses it (a query,
// the end of the recording hold, a close) calls wait() first; FileIndexTables::versions()
// does. A row that fails is not retried; the later rows are still appended. The first failure
// is kept until take_failure() takes it.
//
// add(), wait() and take_failure() are called by one thread at a time (the catalogue's lock).
//
// The thread writes with the identity of the thread that started it (a job thread takes on
// its user's, and a thread started from it inherits that). The service records every user's
// jobs through the one writer, so a row queued by a thread of another identity first lets the
// writer finish what it has and go; a new writer thread, with that identity, takes over.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "catalog/catalog_table.h"
#include "foundation/job_key.h"
#include "platform/security/identity.h"

namespace qr::catalog {

// The values of one FileVersions.dbf row (the columns not named are written as blank, 0 or 1
// as append_version_row says): first what depends on the kind of item, then what the item's
// report and its identifier give.
struct version_row {
  int file_type = 0;
  int file_ind = 0;
  int nonselect = 0;
  uint64_t size = 0;
  uint32_t time = 0;
  uint32_t parent = 0;
  uint32_t file_id = 0;
  int icon = 0;
  int seq = 0;
  int attrib = 0;
  uint32_t offset = 0;
  // The job key (a checked key is at most job_key_length characters; a longer text is cut and
  // then refused by the column like any text too wide for it).
  std::array<char, job_key_length + 1> rec_id{};
  uint8_t rec_id_length = 0;
  void set_rec_id(std::string_view key);
  std::string_view key() const { return {rec_id.data(), rec_id_length}; }
};

// Appends `row` to `versions` on the calling thread: code::success,
// code::versions_append_start_failed, code::versions_key_failed or
// code::versions_append_failed.
int append_version_row(catalog_table& versions, const version_row& row);

class version_writer {
 public:
  explicit version_writer(catalog_table& versions) : versions_(versions) {}
  ~version_writer();
  version_writer(const version_writer&) = delete;
  version_writer& operator=(const version_writer&) = delete;

  // Queues a row (waiting for room when the queue is full). Appends it at once, on the
  // caller's thread, when no thread can be started.
  void add(const version_row& row) { add(row, false); }
  // Queues the release of the table's lock (xbase::table::unlock) after the rows queued
  // before it, so that what the table gathered under the lock is written on this thread while
  // the caller writes the other table's.
  void add_release() { add({}, true); }
  // Returns once everything queued is done.
  void wait();
  // wait(), then the engine's result of the last release queued.
  int wait_release() {
    wait();
    return released_;
  }
  // The first failure since the last call (code::success for none), rows still queued aside.
  int take_failure() { return failure_.exchange(0, std::memory_order_acq_rel); }
  // Ends the thread once the queue is empty. The table's close does: the thread acts as the
  // job's user, which it must not stay once that job is over.
  void stop_thread();

 private:
  // Rows in flight: room for the writer to fall behind for a while (the processor taken by
  // other work, a page read) without stopping the recording calls.
  static constexpr uint32_t queue_size = 1024;
  // The writer, asleep once it has caught up, is woken when this many rows were queued since
  // the last wake-up rather than for each row: waking it is a system call on the recording
  // thread, and once awake it appends all that waits. A release, a full queue and wait() wake
  // it whatever waits.
  static constexpr uint32_t wake_rows = 32;

  struct entry {
    version_row row;
    bool release = false;  // the release of the lock, not a row
  };

  void add(const version_row& row, bool release);
  // Sleeps until `value` differs from `from` (the other side moved it and called wake()); the
  // value it now has. Neither side spins: a side spinning while the other had work to do took
  // a core from whatever else the machine ran, and more the more cores stood idle.
  uint32_t sleep_while(const std::atomic<uint32_t>& value, uint32_t from);
  // Wakes the other side when it sleeps; costs no system call when it does not.
  void wake();
  bool started();
  void run();
  void perform(const entry& e);

  catalog_table& versions_;
  std::unique_ptr<entry[]> queue_;
  // Rows queued and rows appended since the start, each moved only by its own side; a slot is
  // the count modulo queue_size. `stop_` asks the thread to leave once the queue is empty.
  std::atomic<uint32_t> queued_{0};
  std::atomic<uint32_t> appended_{0};
  std::atomic<bool> stop_{false};
  std::atomic<int> failure_{0};
  std::mutex sleep_lock_;
  std::condition_variable woken_;
  std::atomic<uint32_t> sleepers_{0};
  int released_ = 0;  // written by whoever performs the release, read after wait()
  // Whether the calling thread's identity is the writer thread's.
  bool same_identity();

  std::thread thread_;
  sec::identity thread_identity_;  // of the thread that started it
  // The identity (sec::identity_epoch) of the last caller found to be the writer's: while a
  // caller's stays the same, no system call asks again (a job's thread keeps one identity and
  // records a row for each file).
  uint64_t checked_epoch_ = 0;
  bool no_thread_ = false;
};

}  // namespace qr::catalog
