#pragma once
// backup_device: the one interface through which every backup set is written and read. The
// bundle stream never names a device class; it holds a device_handle (device_handle.h), which
// picks the implementation by the URL's scheme.
//
// An open's outcome is not returned: the caller writes the control text "stat" and reads the
// status list back (device_codes.h). Writes and reads report through their `done` out value;
// a data write answering done_cancelled means the user cancelled or the set could not go on.
//
// A device belongs to the job thread that opened it (see read_in_medium for the one exception).

#include <cstdint>

#include "devices/prompt_codes.h"
#include "foundation/unistr.h"

namespace qr::dev {

class backup_device {
 public:
  virtual ~backup_device() = default;

  // Address text is the URL without its scheme. 0 connected, nonzero failure.
  virtual int connect(const unistr& address) = 0;
  // Open text: URL '|' mode letters ['*' span size in KB]. The flags' low byte is the disc
  // burn flag; the drive path names a disc drive. The prompt sink is kept for the prompts of
  // this open and of the writes and reads that follow.
  virtual void open(const unistr& open_text, int flags, unistr drive_path,
                    const prompt_sink& prompts) = 0;
  virtual void write(int type, const void* data, int length, int& done) = 0;
  virtual void read(int type, void* buffer, int length, int& done) = 0;
  virtual void close(const unistr& close_text, int flags, unistr drive_path,
                     const prompt_sink& prompts) = 0;
  virtual int end_of_tape() = 0;

  // Position of the next data byte on the current medium (64-bit: sets pass 2 GiB), the
  // number of the medium (span) now in use, and how many the set has used. Devices that
  // cannot tell answer 0, 1 and 1.
  virtual int64_t data_offset() { return 0; }
  virtual int media_sequence() { return 1; }
  virtual int media_count() { return 1; }
  // A write or a close lost data since the device was made, or a read could not be done: the
  // set is not complete (or was not read whole), and the job must not be recorded as such.
  virtual bool failed() const { return false; }
  // Writing: the set's data bytes its media hold for certain, for a device that keeps bytes
  // it accepted in buffers of its own before they reach a medium (a tape drive): when the
  // set cannot go on, what those buffers held is lost. -1 when what the device accepted is
  // on its media as far as it can tell. Kept after close.
  virtual int64_t data_on_media() const { return -1; }
  // A data read never runs on past the end of the medium it took bytes from: it answers that
  // end short, and only a read that finds the medium already over goes on to the next one. A
  // reader may then ask for any length without a next medium being asked for sooner than it
  // needs one. Devices that may go on to the next medium (and prompt for it) inside one read,
  // a tape say, answer false: their reader asks for no more than it is about to use.
  virtual bool reads_stop_at_medium_end() const { return false; }
  // A data write of any length is written as one, where nothing depends on the lengths of
  // the writes (a set file that is not cut into spans): the writer may then hand over several
  // buffers in one call. Devices whose writes are blocks of a medium, or that measure their
  // spans by them, answer false.
  virtual bool takes_writes_of_any_length() const { return false; }
  // Up to `length` data bytes of the medium now in use, never going on to the next one: fewer
  // only at its end, 0 once there; -1 when the read failed or the device has no such read.
  // Only a device whose reads stop at a medium's end is asked, and then from a thread of the
  // reader's that makes the only call of the device at that moment, so that a set can be read
  // ahead while the job thread works through what came before.
  virtual int read_in_medium(void* buffer, int length) {
    (void)buffer, (void)length;
    return -1;
  }
};

}  // namespace qr::dev
