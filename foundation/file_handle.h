#pragma once
// file_handle: a small stdio-like file over a file descriptor, opened by Windows path with
// fopen-style mode letters. It is unbuffered: every read and write goes to the file at once
// (byte streams put buffers in front of it).
//
// Mode letters: "r" read, "w" write, "a" or "+" update, "b" binary, "t" text; update without
// "r" or "w" means write. What each opens:
//   "r", "r+", "rb"   reading only; the file must exist
//   "w", "wb"         writing only; created, or emptied when it exists
//   "a", "+", "w+"    writing only; created when missing, kept as it is when present
// Writing always starts at position 0: "a" does not move to the end, "w+" does not empty the
// file. There is no text translation ("t" only leaves out mode bit 8).
//
// The path is expanded (root macros) and opened through the drive map, never outside it
// (drive_open.h). A file with the read-only attribute is never opened for writing, whoever
// asks (root included), as Windows refused it.
//
// Offsets and counts are 64-bit, so files of any size can be read, written and sought. A
// file_handle belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "foundation/unistr.h"

struct stat;

namespace qr {

class file_handle {
 public:
  enum mode_bit : uint32_t { mode_read = 1, mode_write = 2, mode_update = 4, mode_binary = 8 };
  enum direction : int { none = 0, reading = 1, writing = 2 };
  enum origin : int { from_begin = 0, from_current = 1, from_end = 2 };

  file_handle() = default;
  ~file_handle();
  file_handle(const file_handle&) = delete;
  file_handle& operator=(const file_handle&) = delete;

  // Closes the file if one is open and clears position, flags and direction.
  void reset();
  // result_ok, or result_failed with the handle left closed (errno says why). A handle that
  // is open is closed first. A file the open creates gets `create_mode` less the umask.
  int open(const unistr& path, const char* mode, unsigned create_mode = 0666);
  // Opens as "wb" a file that holds the caller's own data, wherever it lies (a folder others
  // may write too): made new with `create_mode`, never through a link at its name, and an
  // existing file is taken only when it is the calling thread's user's own regular file of
  // one name (drive_open.h's create_own_in_drive). When something else stood at the name,
  // `refusal` (when given) names the file and why it was not taken.
  int create_own(const unistr& path, unsigned create_mode, std::string* refusal = nullptr);
  // Reads item_size * count bytes and returns the number of whole items read. Fewer sets the
  // end flag. A failure sets the error flag and gives -1 when nothing could be read.
  int64_t read(void* buffer, size_t item_size, size_t count);
  // Writes item_size * count bytes: the number of items, or -1 (error flag set) when not all
  // of them could be written.
  int64_t write(const void* buffer, size_t item_size, size_t count);
  // Clears the end flag and moves to offset from an origin: result_ok, or result_failed
  // (position unchanged) when closed or when the move fails.
  int seek(int64_t offset, int from);
  // Writes the file's data through to the disk: result_ok or result_failed.
  int flush();
  // Asks the system to start reading the first `length` bytes now, all at once, rather than
  // piece by piece as the reads come to them.
  void will_need(uint64_t length);
  // From now on a read into a buffer on a boundary of byte_alignment (aligned_bytes.h), of a
  // whole number of such blocks, from a position on such a boundary, goes from the disk
  // straight into the buffer (O_DIRECT), around the system's cache. Reading a large file
  // through the cache costs a copy of every byte out of it, and on a virtual machine a first
  // touch of every page the disk has just filled: for a long sequential reader that copy, not
  // the disk, sets the pace. Other reads go through the cache as before; so do all of them
  // when the file system does not read so, or fetches over a network (NFS, SMB) or from
  // another process (FUSE), where the cache's reading ahead is worth more. For files opened
  // for reading: the system writes anything the cache still holds for the file out first, so
  // a read never sees old data.
  void read_around_cache();
  // Starts writing a stretch of what was written out to the disk, without waiting for it, so
  // that a flush at the end finds little left to write.
  void start_write_out(int64_t offset, int64_t length);
  // result_ok, or result_failed when nothing was open or closing failed; closed in any case.
  int close();

  bool is_open() const { return fd_ >= 0; }
  // The open file's descriptor (-1 when none), for calls that take one; it stays this
  // handle's.
  int descriptor() const { return fd_; }
  bool at_end() const { return at_end_; }
  bool has_error() const { return error_; }
  int64_t position() const { return position_; }

  // The file as its descriptor tells: its size, and its modification and status-change times.
  // Reading changes none of them; any write to the file, or to its times or attributes, moves
  // the change time. Size -1: nothing is open.
  struct status {
    int64_t size = -1;
    timespec modified{};
    timespec changed{};
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t links = 0;
    timespec accessed{};
    uint32_t mode = 0;  // its kind and permission bits
  };
  // What a stat record tells of a file, as a status.
  static status status_of(const struct stat& st);
  // Takes `fd`, a file opened for reading elsewhere, as the handle's own; `opened` is what its
  // opener knew of it, which stands for the look at it an open makes (none is made here).
  void take_for_reading(int fd, const status& opened);
  // As the file was when it was opened (the open looks at it anyway), and as it is now.
  const status& opened_status() const { return opened_; }
  status current_status() const;
  uint32_t mode_bits() const { return mode_bits_; }
  int last_direction() const { return last_direction_; }

 private:
  // Takes the opened `fd` as the handle's file (closing it when it may not be used so);
  // `known` is its fstat when the caller has it (null: asked here).
  int adopt(int fd, uint32_t bits, bool truncate, const struct stat* known);
  void note_direction(direction now);
  // Turns the straight reads on or off for the read to come; on only when it can.
  void choose_around_cache(const void* buffer, size_t length);

  int fd_ = -1;
  int64_t position_ = 0;
  bool at_end_ = false;
  bool error_ = false;
  int last_direction_ = none;
  uint32_t mode_bits_ = 0;
  bool around_cache_ = false;  // asked for, and not refused by the file system
  bool direct_ = false;        // the descriptor reads around the cache now
  status opened_;
};

}  // namespace qr
