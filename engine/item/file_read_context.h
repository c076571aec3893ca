#pragma once
// file_read_context: reads one file for a backup in chunks of 32768 bytes, always delivering
// the size the listing recorded. A file that fails to read, or ends early, is not read again:
// the rest comes as zero bytes so the stored body keeps its length, and failed() tells the
// caller the stored copy is not the file.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/datetime.h"
#include "foundation/file_handle.h"
#include "foundation/file_info.h"
#include "foundation/unistr.h"

namespace qr::engine {

struct scanned_file;

class file_read_context {
 public:
  static constexpr size_t chunk_size = 32768;
  // The stretch of a file asked of the disk at once when it is opened.
  static constexpr uint64_t will_need_bytes = uint64_t(8) << 20;

  file_read_context();
  ~file_read_context();
  file_read_context(const file_read_context&) = delete;
  file_read_context& operator=(const file_read_context&) = delete;
  // Opens the file for reading: result_ok or result_failed. A file the tree scan found
  // (`scanned`, when it is reachable) is opened by its name below the folder it was listed
  // through, without moving its access time where that may be asked, and its listing's status
  // stands for the opened one; any other by its path.
  int open(const unistr& path, uint64_t recorded_size, const scanned_file* scanned = nullptr);
  // Takes the next chunk: its byte count (0 when the recorded size has been delivered, or
  // after a chunk the file could not give whole, which holds what it gave).
  size_t next();
  const uint8_t* chunk() const { return chunk_; }
  size_t count() const { return count_; }
  // Some chunk so far was not read from the file (in whole or in part).
  bool failed() const { return failed_; }
  // The last chunk was the first one that failed.
  bool failed_now() const { return failed_now_; }
  void close() { file_.close(); }
  // The file being read (-1 when none is open).
  int descriptor() const { return file_.descriptor(); }
  // The file as it was opened, and as it is now, as its descriptor tells; for a file of more
  // than one name, taken between the backup's own changes to it (own_file_changes.h).
  const file_handle::status& opened_status() const { return opened_; }
  file_handle::status current_status() const;
  // Puts back the access time reading moved (own_file_changes.h), through the descriptor the
  // file is read by; `finished` is its status once read. Its status once done. A read that
  // did not move it (the file was opened without moving it, scanned_file.h) changes nothing.
  file_handle::status put_back_access_time(const file_handle::status& finished,
                                           const datetime& accessed, uint32_t listed_attributes);

 private:
  file_handle file_;
  file_handle::status opened_;
  uint8_t* chunk_ = nullptr;            // the thread's lent chunk, or own_chunk_
  std::unique_ptr<uint8_t[]> own_chunk_;
  bool lent_ = false;
  uint64_t remaining_ = 0;
  size_t count_ = 0;
  bool failed_ = false;
  bool failed_now_ = false;
};

// Whether a file changed while it was read, from what its open descriptor told as it was
// opened (or what the listing told, scanned_file.h) and once it was read: its size or write
// time no longer what the scan `found`, another file than the one opened standing there now,
// or its change time moved in between (a write that kept both, or put the write time back),
// other than by the backup's own changes to another of its names. Its stored copy may then be
// neither the old content nor the new. No second look-up by its path: that cost a stat and
// attribute reads for every file backed up.
bool changed_while_read(const file_handle::status& opened, const file_handle::status& finished,
                        const file_info& found);

}  // namespace qr::engine
