#pragma once
// restore_ahead: writes the files of a restore back on a bounded pool of worker threads, so
// that inflating, writing, stamping and renaming several files overlap with the job thread
// reading the set. A set of many small files otherwise spends most of its restore waiting on
// one file's syscalls after the other.
//
// The job thread reads each file's item, decides whether it is to be written (selection,
// existing-file rule) and opens its folder, so folders are made and links refused in the
// set's order; it then hands the file's stored body, as read from the set, to a
// pending_restore, which a worker inflates and writes back. The outcomes come back in the
// order the files were handed out (in_order_window.h), so the job's counts and messages are
// those of a restore done one file after the other.
//
// A pending_restore is also what a restore without workers runs on the job thread itself,
// over the transport (write_back): both ways write, fail and report alike.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/item/chunk_feed.h"
#include "engine/item/file_write_context.h"
#include "engine/item/in_order_window.h"
#include "engine/item/restore_place.h"
#include "foundation/blowfish.h"
#include "foundation/byte_stream.h"
#include "foundation/file_info.h"
#include "platform/fs/fs_codes.h"

namespace qr::engine {

// What became of a file written back, in the order a restore meets each step.
struct restore_outcome {
  fs::result created = fs::ok;    // making the new file beside the target
  bool write_failed = false;      // a write failed; write_answer is file_write_context::write's
  int write_answer = 0;
  bool stopped = false;           // the job stopped before every byte arrived: nothing replaced
  bool damaged = false;           // the stored data did not come back whole
  fs::result finished = fs::ok;   // putting the file in the target's place
  bool unstamped = false;         // in place, without its recorded times or attributes
  uint64_t delivered = 0;         // bytes of the file's data that came back
};

class pending_restore {
 public:
  // `stop_immed`: the job's stop flag (not owned; may be null). `descriptor`: the security
  // descriptor to put on the file, empty for none. `cipher` (not owned; shared with other
  // threads, which only read its key schedule): the body is fed as blocks to decipher.
  pending_restore(restore_place place, const file_info& info, bool compressed,
                  std::vector<uint8_t> descriptor, int32_t* stop_immed,
                  const blowfish* cipher = nullptr);
  pending_restore(const pending_restore&) = delete;
  pending_restore& operator=(const pending_restore&) = delete;

  const restore_place& place() const { return place_; }
  uint64_t recorded_size() const { return uint64_t(info_.size.low64()); }
  // Job thread, before the file is written: opens the target's folder.
  fs::result open_folder(folder_cache* folders);
  chunk_feed& feed() { return feed_; }
  // Job thread, once the folder is open: files of one folder share a lane (in_order_window.h),
  // so workers place them one at a time rather than queue on the folder's lock together.
  const void* lane() const { return target_.folder_identity(); }
  // Known once written back (the feed done, or write_back returned).
  const restore_outcome& outcome() const { return outcome_; }

  // Writes the file from `stored`, its body as the set holds it, through `buffer` (body_chunk
  // bytes); `counted` (may be empty) hears of each stretch of the data as it is written.
  // `set_damaged`, asked once the body is read, tells whether the set was damaged where it
  // was read: a body stored as it is has no check of its own, so that is its damage.
  void write_back(byte_stream& stored, uint8_t* buffer, const std::function<void(size_t)>& counted,
                  const std::function<bool()>& set_damaged);
  // Worker: write_back over the data fed.
  void run();

 private:
  bool stop_now() const;

  const restore_place place_;
  file_info info_;
  const bool compressed_;
  int32_t* const stop_immed_;
  const blowfish* const cipher_;
  std::vector<uint8_t> descriptor_;  // until the folder is open
  file_write_context target_;
  chunk_feed feed_;
  restore_outcome outcome_;
};

class restore_ahead {
 public:
  // Files open for each thread, and files handed to a worker at once (in_order_window.h).
  // A set holds the files of a folder together, and every file a worker names in a folder
  // takes that folder's lock: workers kept to folders of their own (lanes) make the same files
  // with far less time in the kernel. The window therefore reaches more folders ahead than
  // there are workers, not just the next batch of the folder at hand: with folders of a
  // couple of thousand small files, a window of 1,024 files a thread held about five folders
  // for eight workers, so three of them always shared a folder with another and spun on its
  // lock (8% of their time in one profile); four times that holds about twenty.
  static constexpr size_t batch_files = 16;
  static constexpr size_t files_per_thread = 4096;
  // The stored data of the open files: many small files, or a few large ones. Small files
  // take about 3 KB each as stored, so this lets the window's count, not its bytes, bound it.
  static constexpr size_t max_bytes = size_t(128) << 20;

  // `workers` threads, 0 for one per core.
  explicit restore_ahead(unsigned workers);
  // The threads a restore takes for the "Workers" setting `workers` (0: not set). Unset, one
  // per core up to default_workers. Each worker spends most of its time in the file system,
  // making, naming and stamping files; with lanes keeping workers to folders of their own,
  // 300,000 small files over 185 folders restore in 3.5 s on eight workers of eight cores
  // against 4.7 s on four, and 100,000 in a single folder in 1.7 s against 1.95 s. Beyond
  // eight, more workers than folders in the window would only queue on their locks.
  static constexpr unsigned default_workers = 8;
  static unsigned threads_for(unsigned workers);

  using report_fn = in_order_window<pending_restore>::report_fn;
  // Job thread. Takes a file whose folder is open once the window has room, reporting the
  // oldest ones to `report` to make it; its body then goes to feed(). The body of more than
  // one chunk goes to a worker as it comes (hand_out); a whole body waits for its batch
  // (ready).
  void start(std::shared_ptr<pending_restore> pending, const report_fn& report);
  void hand_out() { window_.hand_out(); }
  void ready() { window_.ready(); }
  // Reports the files written, oldest first, up to the first still being written; with `all`
  // it waits for every one.
  void settle(bool all, const report_fn& report);
  // Files handed out and not yet reported.
  size_t in_flight() const { return window_.open().size(); }
  // Whether a file handed out and not yet reported has this target: a later file of the same
  // target must wait for it, so the last one in the set is the one left in place.
  bool writing(const unistr& path) const;

 private:
  // `report` once the file's target is no longer counted as being written.
  report_fn forgetting(const report_fn& report);

  in_order_window<pending_restore> window_;
  // The targets of the files out, looked up once a file rather than by a walk over every file
  // out; each view names the path its file keeps until it is reported.
  std::unordered_set<std::u16string_view> targets_;
};

}  // namespace qr::engine
