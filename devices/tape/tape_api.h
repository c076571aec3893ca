#pragma once
// The flat functions through which the rest of the engine uses tape drives. A handle is a
// tape stream; the functions create and delete it and forward each call to it.
//
// Write road: TapeOpen with "w" or "a", TapeIoctl 2 with the set record, TapeWrite calls,
// TapeClose. On result 4 from TapeWrite the caller has the next tape loaded, calls
// TapeNextMedia, writes the continuation header with TapeIoctl 2 and goes on writing. TapeClose
// of a set being written answers 4 the same way when the tape fills with the set's last data:
// the handle stays open, and after the next tape the caller closes again (without one, the
// second close gives up the rest of the set and answers 1).
// Read road: TapeOpen with "r" (a set number may follow), TapeIoctl 3, TapeRead until 3,
// TapeClose. Status only: TapeOpen with "i", TapeIoctl 5 and 3, TapeClose.

#include <cstdint>
#include <memory>

#include "devices/tape/tape_stream.h"

namespace qr {

using tape_handle = tape_stream*;

struct tape_debug_settings {
  int32_t level;
  const char* path;                  // "stdout", "stderr" or a file appended to
  void (*callback)(const char* text);  // or null
};

struct tape_status {
  uint32_t flags;
  uint32_t unused;
  int32_t last_result;
};
static_assert(sizeof(tape_status) == 12);

enum tape_ioctl : int {
  ioctl_debug = 1,
  ioctl_write_header = 2,
  ioctl_medium_header = 3,
  ioctl_written_header = 4,
  ioctl_status = 5,
  ioctl_key = 6,
  ioctl_rewind = 7,
  ioctl_retension = 8,
  ioctl_eject = 9,
  ioctl_erase = 10,
};
inline constexpr int ioctl_bad_argument = 2;

// What the openers create: the plain stream unless a stream that also reads other formats
// was registered (null restores the plain one).
using tape_stream_maker = std::unique_ptr<tape_stream> (*)();
void set_tape_stream_maker(tape_stream_maker maker);

tape_handle TapeReserve(const char* drive);
tape_handle TapeOpen(const char* drive, const char* mode);
// Prepares a handle from TapeReserve for `mode`, keeping its reservation: 0, or the
// prepare_result. The handle is closed with TapeClose and given up with TapeRelease.
int TapeOpenReserved(tape_handle h, const char* mode);
int TapeWrite(tape_handle h, const void* data, uint32_t length, uint32_t* count);
int TapeRead(tape_handle h, void* buffer, uint32_t length, uint32_t* count);
int TapeNextMedia(tape_handle h);
int TapeNextSet(tape_handle h);
int TapeSeek(tape_handle h, uint64_t offset);
int64_t TapeTell(tape_handle h);
int TapeClose(tape_handle h, bool eject);
int TapeRelease(tape_handle h);
int TapeIoctl(tape_handle h, int code, const void* input, uint32_t input_length, void* output,
              uint32_t* output_length);
// One text per matched drive: name, vendor, model, "autotape" or "tape", the changer's
// storage slots and drive elements (empty for "tape"), the reservation state (0 free, 1
// another process, 2 this one), "1" when ready, "1" when write-protected; tab-separated.
// A null-terminated array allocated with malloc, as is each text; null when no drive.
char** TapeListDrives();

}  // namespace qr
