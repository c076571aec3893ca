#pragma once
// verify_opener: opens the larger files of a verify ahead of the workers that compare them, on
// a thread of its own, and asks the disk for their data. A worker compares one large file at
// a time and waits on the disk for it: with only the workers' files asked for, the disk has
// a handful of reads in flight while the set is read beside them, and the verify waits for
// the disk far longer than the reads take. Opening a file can itself wait on the disk (its
// folder and its entry), which the opener does in the workers' stead.
//
// The job thread adds each large file as it starts its compare; a worker claims its file
// before comparing it, taking it from the opener when the opener has not come to it yet (or
// waiting while the opener opens it). The opener stays at most `max_files` files and
// `max_bytes` bytes of them ahead of the workers, so the descriptors held and the data asked
// of the disk stay bounded however many files the set has.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace qr::engine {

class pending_verify;

class verify_opener {
 public:
  static constexpr size_t max_files = 32;
  static constexpr uint64_t max_bytes = uint64_t(64) << 20;

  verify_opener();
  // Stops the opener; the files it has not come to are left to their workers.
  ~verify_opener() { stop(); }
  verify_opener(const verify_opener&) = delete;
  verify_opener& operator=(const verify_opener&) = delete;

  // Job thread: `file` is to be opened ahead of its compare.
  void add(pending_verify& file);
  // Worker: `file` is opened, by the opener or else here and now.
  void claim(pending_verify& file);
  // Ends the opener's thread; files added and not yet opened stay for claim (job thread).
  void stop();

 private:
  void work();
  bool room_ahead() const;

  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<pending_verify*> queue_;  // added, not yet opened nor claimed
  pending_verify* opening_ = nullptr;  // being opened by the opener
  size_t files_ahead_ = 0;             // opened by the opener, not yet claimed
  uint64_t bytes_ahead_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace qr::engine
