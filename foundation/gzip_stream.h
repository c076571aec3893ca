#pragma once
// gzip_stream: a byte stream that compresses what is written to it into gzip members on an
// inner stream, and inflates gzip members read from an inner stream (gzip_format.h). zlib
// does the deflating, inflating and CRC-32.
//
// Writing (mode "w"): each open-write-close makes one member. The header goes out with the
// first buffer of data and the trailer only after a header, so a stream that is given no data
// writes nothing but the deflate data of the empty input (03 00).
// One stream may be opened again and again, in either direction, also without a close (the
// member is then abandoned): it keeps its zlib state and buffers and resets them for the next
// member, which is byte for byte what a new stream would write. So a stream kept for many
// small members saves zlib's setting up and tearing down per member; the memory (some 300 KiB
// once written through) goes with the stream, not at close.
// Reading (mode "r"): members follow one another until the data after a trailer is no member
// header; their data reads as one. Data that does not begin with the gzip magic is read
// unchanged. Corrupt data, a CRC or length that does not match, and input that ends inside a
// member end the data; the bytes already delivered stay delivered, and failed() tells such an
// end from a clean one.
//
// Mode letters: a direction "r", "w" or "t" (transparent), a header letter "n", "g" or "a"
// ("G" once the header is written), and a third letter "t", "c" or "d"; "t" sets both the
// direction and the third letter. A stream opened for writing always frames its data.
//
// The inner stream is not owned and must outlive the open stream. Errors are never thrown:
// writing goes on after a failure (so the trailer is written all the same) and reports it
// through failed(). A stream belongs to one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/byte_stream.h"

namespace qr {

// Stream states: zlib's results, and -1 for "no more data" (reading found no further member,
// or writing could not pass its output on).
enum gzip_status : int {
  gzip_ok = 0,
  gzip_member_end = 1,
  gzip_stopped = -1,
  gzip_stream_error = -2,
  gzip_data_error = -3,  // corrupt deflate data, an unreadable header, a CRC or length mismatch
  gzip_memory_error = -4,
  gzip_truncated = -5,   // the input ended inside a member
};

class gzip_stream : public byte_stream {
 public:
  // Large buffers let zlib inflate and deflate long runs per call (its fast paths, and few
  // copies into its window); what is written does not depend on them.
  static constexpr size_t buffer_bytes = 65536;

  gzip_stream();
  // Frees the zlib state and buffers; does not close (a writer closes first).
  ~gzip_stream() override;

  // Applies one mode letter (see above); other letters are ignored.
  void set_mode(char letter);
  // Applies the letters of `mode` to those of a new stream (whatever an earlier open left,
  // closed or not), binds `inner` and prepares the direction: "w" starts a
  // member, "r" checks for a member header. result_ok; result_failed for a null inner stream.
  int open(byte_stream* inner, const char* mode);
  // Passes on what is buffered (deflated when writing), and when writing ends the deflate data
  // and writes the trailer. Then the inner stream is flushed and let go, and the mode letters
  // are as on a new stream.
  // result_ok, or result_failed when anything in this member failed.
  int close();

  char direction() const { return direction_; }
  char header_letter() const { return header_; }
  char third_letter() const { return third_; }
  int status() const { return status_; }
  // True when writing lost data (the inner stream took less, or deflate failed), or when
  // reading ended on damaged or truncated data rather than at the end of the last member.
  bool failed() const { return failed_; }

 protected:
  int raw_write(const void* buffer, size_t length) override;
  size_t raw_read(void* buffer, size_t length) override;

 private:
  enum header_result { header_found, header_none, header_unreadable };
  struct zlib_state;

  void fail(int status);
  // The mode letters of a new stream.
  void forget_letters();
  // Writes `length` bytes of deflate output to the inner stream.
  bool emit(size_t length);
  void finish_deflate();
  size_t inflate_into(uint8_t* buffer, size_t length);
  void finish_member();
  // Input of the reading side: the bytes inflate has not taken, then the inner stream.
  size_t input_fill();
  size_t input_peek(uint8_t* out, size_t n);
  size_t input_read(uint8_t* out, size_t n);
  bool input_skip_through_zero();
  header_result header_skip();

  std::unique_ptr<zlib_state> z_;
  byte_stream* inner_ = nullptr;
  char direction_ = 0;
  char header_ = 'n';
  char third_ = 0;
  int status_ = gzip_ok;
  bool failed_ = false;
  bool end_of_input_ = false;
  uint32_t crc_ = 0;
  uint64_t length_ = 0;  // uncompressed bytes of the current member
};

}  // namespace qr
