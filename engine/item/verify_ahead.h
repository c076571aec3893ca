#pragma once
// verify_ahead: compares the files of a verify with the disk on a bounded pool of worker
// threads, so that the disk reads of several files are under way while the job thread reads
// the set. A verify reads twice what a restore reads (the set and every file); done one file
// after the other it would wait for the disk once per file.
//
// The job thread starts a compare per stored file (start) and hands it the file's body as the
// set holds it (feed().add, then feed().end and ready), as a restore hands its workers the
// bodies to write: the worker inflates the body and compares it with the disk, so inflating
// runs on as many cores as the pool has; stored data is compared where its chunks hold it, and
// the disk is read in large pieces (disk_compare.h). The job thread takes the outcomes back in
// the order the compares were started (settle), which keeps the job's counts and messages in
// the set's order. At most `window` compares are open, holding max_bytes of data between them
// (and one file's chunks_per_file beyond), so memory stays bounded however many files the set
// has.

#include <cstdint>
#include <memory>

#include "engine/item/chunk_feed.h"
#include "engine/item/confined_folder.h"
#include "engine/item/folder_cache.h"
#include "engine/item/in_order_window.h"
#include "engine/item/restore_place.h"

namespace qr::engine {

class pending_verify {
 public:
  enum class outcome { same, missing, differs };

  // `compressed`: the body is stored as a gzip member. `cipher`: the body comes as blocks for
  // the worker to decipher (fed_stream), or null.
  pending_verify(const restore_place& place, uint64_t recorded_size, bool compressed,
                 const blowfish* cipher);
  ~pending_verify();
  pending_verify(const pending_verify&) = delete;
  pending_verify& operator=(const pending_verify&) = delete;

  const restore_place& place() const { return place_; }
  uint64_t recorded_size() const { return recorded_size_; }
  // The folder descriptor it holds from open_folder until it is freed (in_order_window.h).
  const void* lane() const { return folder_.identity(); }
  chunk_feed& feed() { return feed_; }
  // Known once the feed is done.
  outcome result() const { return result_; }
  // The bytes of the file's data that came back from the stored body (known once done).
  uint64_t delivered() const { return delivered_; }
  // The stored data did not come back whole, or not as long as its item claims (known once
  // done): the claimed size is not what the set held.
  bool damaged() const { return damaged_; }
  // Job thread: the set could not be read on within the stored body (a read error, a set cut
  // short), so a difference is no sign that the file on disk differs.
  void mark_unread() { unread_ = true; }
  bool unread() const { return unread_; }

  // Job thread, before the compare is started: reaches the file's folder, through `folders`
  // (the folder of the previous file, kept). A verify reads every file of a folder, so the
  // walk is made once a folder rather than once a file; made once a file, on every worker at
  // once, its descriptors alone kept the workers queued on the process's descriptor table.
  void open_folder(folder_cache& folders);
  // Worker, for each file of a batch before the first is compared: opens the file and asks
  // the disk for its data, so the disk reads the files of the batch at once rather than one
  // after the other, and while the stored data is still coming.
  void prepare();
  // Worker: compares the data fed with the disk.
  void run();

 private:
  outcome compare_with_disk();

  const restore_place place_;
  const uint64_t recorded_size_;
  const bool compressed_;
  const blowfish* const cipher_;
  confined_folder folder_;  // closed when the folder is missing or not one
  bool prepared_ = false;
  int fd_ = -1;  // the file on disk, from prepare to the end of run; -1 when it is not there
  bool other_kind_ = false;  // what is there is no regular file: it differs
  chunk_feed feed_;
  outcome result_ = outcome::same;
  uint64_t delivered_ = 0;
  bool damaged_ = false;
  bool unread_ = false;
};

class verify_ahead {
 public:
  // Files open for each thread, and files handed to a worker at once (in_order_window.h).
  // Eight batches a thread: a worker done with one finds the next waiting, rather than
  // sleeping until the job thread has read that many more files of the set; and the job
  // thread, which reports in order, waits less often for one file whose disk read is slow
  // while later ones are done. Over 300,000 small files two batches a thread took about a
  // sixth longer; sixteen were no faster than eight, and hold more open files.
  static constexpr size_t batch_files = 16;
  static constexpr size_t files_per_thread = 8 * batch_files;
  // The stored data of the open files.
  static constexpr size_t max_bytes = size_t(32) << 20;
  // The chunks of one file's data that may wait for its worker. A worker reads its file from
  // the disk, far slower than a restore's worker writes one into the page cache: were the job
  // thread held by one file's feed until that worker started, it would read no further into
  // the set and start no further compares, and the disk would have few reads in flight.
  static constexpr size_t chunks_per_file = 128;

  // `workers` threads, 0 for one per core.
  explicit verify_ahead(unsigned workers);

  using report_fn = in_order_window<pending_verify>::report_fn;
  // Job thread. Starts the compare of one file once the window has room, reporting the
  // oldest ones to `report` to make it; its body then goes to feed(). The body of more than
  // one chunk goes to a worker as it comes (hand_out); a whole body waits for its batch
  // (ready).
  std::shared_ptr<pending_verify> start(const restore_place& place, uint64_t recorded_size,
                                        bool compressed, const blowfish* cipher,
                                        const report_fn& report);
  void hand_out() { window_.hand_out(); }
  void ready() { window_.ready(); }
  // Reports the compares that have finished, oldest first, up to the first still running;
  // with `all` it waits for every one.
  void settle(bool all, const report_fn& report) { window_.settle(all, report); }

 private:
  folder_cache folders_;
  in_order_window<pending_verify> window_;
};

}  // namespace qr::engine
