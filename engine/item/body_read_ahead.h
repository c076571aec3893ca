#pragma once
// body_read_ahead: reads and compresses the bodies of the files a backup is about to store,
// on a bounded pool of worker threads, while the job thread writes the items before them.
//
// Each file of a set is its own gzip member, so members can be made side by side; the job
// thread still writes every item in the order the scan hands them out, and a prepared body
// is exactly the bytes the job thread would have made itself (the same reads in the same
// chunks through the same gzip stream), so the set does not change by a byte.
//
// Memory stays bounded however many files a job has: each body holds at most
// `pieces_in_flight` pieces (a worker whose file is that far ahead waits for the job thread),
// and files are queued while what the queued ones may hold stays within what `window` big
// files would (small files are queued many at a time, so the workers keep busy on them), up
// to `files_per_worker` a worker. The file the job thread waits for always has a worker of its
// own (files are taken up in queue order), so the pipeline cannot stall.
//
// A worker reads a file the scan found by its name below the folder it was listed through
// (scanned_file.h), asking the system not to move its access time, and puts the time back
// through the open file where reading moved it all the same, as the job thread does with a
// file it reads itself, so that files read ahead (even those left out after all) keep their
// times. When the job stores security, the worker captures the file's descriptor too, just as
// the job thread's ACL slot would.
//
// When the job's stream enciphers, the workers encipher too: the body is cut into data blocks
// just as the transport stream cuts it, and each block is enciphered on its own, as the stream
// would have done, so the job thread only frames and writes them.
//
// The scanner queues the files it is about to hand out (queue); backup_file claims the body
// of its file (take). Bodies queued but never claimed (the file was left out after all) are
// dropped as soon as a later one is claimed.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/item/file_read_context.h"
#include "engine/item/scanned_file.h"
#include "engine/item/worker_pool.h"
#include "foundation/blowfish.h"
#include "foundation/datetime.h"
#include "foundation/file_handle.h"
#include "foundation/file_info.h"
#include "foundation/unistr.h"

namespace qr::engine {

// Whether a file's body is stored as a gzip member: the job compresses, the file is big
// enough to gain from it, and the compression list does not name it (by its name and first
// chunk) as data that does not shrink.
bool body_compresses(bool compress_files, uint64_t size, const unistr& name, const uint8_t* first,
                     size_t count);

class prepared_body {
 public:
  // One stretch of the body as written to the set, with what it stands for in the file.
  struct piece {
    // The body's bytes, whole data blocks of the transport stream's size but in the body's
    // last piece; for an enciphered body its data blocks one after another, each padded and
    // enciphered, with the data size of each in `blocks`.
    std::vector<uint8_t> bytes;
    std::vector<uint16_t> blocks;
    uint64_t counted = 0;     // bytes read from the file that count as backed up
    bool failed_now = false;  // the first read failure of the file fell in this stretch
  };
  static constexpr size_t piece_bytes = 131072;
  static constexpr size_t pieces_in_flight = 4;

  // `cipher` (null: plain) enciphers the body's data blocks; it must outlive the body.
  // `accessed` (not set: leave it) is the access time the listing gave, kept by the worker as
  // it reads the file, and `attributes` the attributes it gave (0: not known); with
  // `security` the worker captures the file's descriptor. `found`: what the listing found of
  // the file (null: it is opened by its path).
  prepared_body(const unistr& path, const unistr& name, uint64_t size, bool compress_files,
                const blowfish* cipher, const datetime& accessed, bool security,
                uint32_t attributes = 0, const scanned_file* found = nullptr);
  prepared_body(const prepared_body&) = delete;
  prepared_body& operator=(const prepared_body&) = delete;

  const unistr& path() const { return path_; }
  uint64_t size() const { return size_; }
  // Its work for the pool: a unit for each chunk it reads (worker_pool.h).
  size_t weight() const;
  const blowfish* cipher() const { return cipher_; }

  // --- Job thread ---
  // Waits until the file was opened and its first chunk read: true when it was (the body
  // follows), false when the job thread must read the file itself.
  bool wait_ready();
  // Whether the body is a gzip member (known once wait_ready answered true).
  bool compressed() const { return compressed_; }
  // Moves the captured security descriptor out (once wait_ready answered true): false when
  // none was captured.
  bool take_security(std::vector<uint8_t>& descriptor);
  // The next piece of the body; false once the body is over.
  bool next(piece& out);
  // Ends the body early: what was read so far still closes as a whole member.
  void stop();
  // The body is not wanted: the worker gives it up.
  void abandon();
  // Some chunk could not be read from the file (known once next answered false).
  bool read_failed() const { return read_failed_; }
  // The worker kept this access time: reading did not move it, or it was put back (known
  // once next answered false).
  bool access_put_back(const datetime& accessed) const;
  // Whether the file changed while the worker read it (file_read_context.h; known once next
  // answered false), told before the worker put its access time back.
  bool changed_while_read(const file_info& found) const;
  // The file's status after the worker's last own change to it (known once next answered
  // false).
  const file_handle::status& kept_status() const { return kept_status_; }

  // --- Worker ---
  void produce();

 private:
  class piece_sink;
  enum class state { waiting, ready, unusable };

  // Hands a piece to the job thread, waiting while the body is that far ahead; false when the
  // body was abandoned.
  bool deliver(piece made);
  void settle(state s);
  bool giving_up();
  // Puts back the access time of the file `reader` read, whose status once read was `read`;
  // its status once done.
  file_handle::status put_back_access_time(file_read_context& reader,
                                           const file_handle::status& read);

  const unistr path_;       // the job thread's (text conversions cache inside a unistr)
  const unistr read_path_;  // the worker's copy
  const unistr name_;
  const uint64_t size_;
  const bool compress_files_;
  const blowfish* const cipher_;
  const datetime accessed_;
  bool access_put_back_ = false;
  const bool security_;
  const uint32_t listed_attributes_;
  const scanned_file found_;
  bool security_captured_ = false;
  std::vector<uint8_t> descriptor_;
  std::mutex lock_;
  std::condition_variable changed_;
  state state_ = state::waiting;
  bool compressed_ = false;
  bool done_ = false;
  bool stop_ = false;
  bool abandoned_ = false;
  bool read_failed_ = false;
  file_handle::status opened_status_, read_status_, kept_status_;
  std::deque<piece> pieces_;
  uint64_t counted_ = 0;  // counted since the last piece went out
  bool failed_now_ = false;
};

class body_read_ahead {
 public:
  // `workers` threads, 0 for one per core; `compress_files`: the job compresses.
  body_read_ahead(unsigned workers, bool compress_files);
  // Abandons what is queued and joins the workers.
  ~body_read_ahead();
  body_read_ahead(const body_read_ahead&) = delete;
  body_read_ahead& operator=(const body_read_ahead&) = delete;

  static constexpr size_t files_per_worker = 32;
  // A worker is woken for the files waiting only while they hold this many chunks for each
  // worker awake: small files are read one after another by the workers awake, as quickly as
  // the job thread takes them, rather than each by a thread woken for it. A worker reads and
  // compresses a small file several times as fast as the job thread writes one, so a batch of
  // small files wakes one worker more, not several: with four chunks a worker, the workers woken
  // for a batch ran it dry and went back to sleep, a context switch every three files or so.
  static constexpr size_t chunks_per_awake_worker = 16;

  // Small files are queued in batches of at least this many.
  static constexpr size_t batch_files = 16;

  // Job thread. Whether another file may be queued now.
  bool wants_more() const { return claimable_.size() < max_files_ && held_ < budget_; }
  // Whether a batch may start: there is room for a batch of small files (big files are
  // bounded by what they hold and are queued one by one).
  bool wants_batch() const { return claimable_.size() + batch_files <= max_files_ && wants_more(); }
  // Files queued from now on wait for start(), which sets the workers going on all of them.
  void hold() { holding_ = true; }
  void start();
  // Queues a file (taken up at once, or at start() while held); its body is enciphered with the
  // job stream's cipher when that is keyed.
  // `accessed` (not set: leave it) is put back once the file is read; with `security` its
  // security descriptor is captured. `attributes`: the file's as listed (0: not known), which
  // spare the put-back a second read of them; `found`: what the listing found of the file
  // (null: it is opened by its path).
  void queue(const unistr& path, const unistr& name, uint64_t size, const datetime& accessed = {},
             bool security = false, uint32_t attributes = 0, const scanned_file* found = nullptr);
  // The body of the file at `path` when it is queued with this size (the bodies queued before
  // it are dropped), else null.
  std::shared_ptr<prepared_body> take(const unistr& path, uint64_t size);

 private:
  // The most bytes a queued body may come to hold.
  static uint64_t held_by(const prepared_body& body);

  const bool compress_files_;
  const size_t max_files_;
  const uint64_t budget_;  // bytes the queued bodies may hold in all
  std::deque<std::shared_ptr<prepared_body>> claimable_;  // job thread only
  uint64_t held_ = 0;      // held_by of the claimable bodies
  bool holding_ = false;   // queued files wait for start()
  bool waiting_ = false;   // some queued file waits for start()
  worker_pool<prepared_body> workers_;
};

}  // namespace qr::engine
