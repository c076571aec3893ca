#include "foundation/gzip_stream.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "foundation/gzip_format.h"
#include "foundation/results.h"

namespace qr {
namespace {

constexpr size_t zlib_buffer_bytes = gzip_stream::buffer_bytes;

uint32_t get_le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void put_le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool is_mode_letter(const char* set, char letter) {
  return letter != '\0' && std::strchr(set, letter) != nullptr;
}

}  // namespace

// A stream's deflater and inflater, each made the first time the stream is opened in its
// direction and reset for every later member, so that many small members cost no setting up
// and tearing down of zlib's state; both go with the stream. A reset deflater makes the same
// output as a new one with the same parameters. The buffers too are made once, for the
// direction in use, and left as they are: zlib fills them before it reads them.
struct gzip_stream::zlib_state {
  z_stream deflater{};
  bool deflater_made = false;
  bool deflating = false;  // the open member is written through the deflater
  std::unique_ptr<uint8_t[]> out;
  z_stream inflater{};
  bool inflater_made = false;
  bool inflating = false;  // the open stream is read through the inflater
  std::unique_ptr<uint8_t[]> in;
};

namespace {

// Readies `z` for a new zlib stream: a reset when it is `made`, else (or when the reset fails)
// a new one from `init`. Z_OK, or what init answered; `made` says whether a state is held.
template <typename Init>
int restart(z_stream& z, bool& made, int (*reset)(z_streamp), int (*end)(z_streamp), Init init) {
  if (made) {
    if (reset(&z) == Z_OK) return Z_OK;
    end(&z);
    made = false;
  }
  z = z_stream{};
  const int r = init(&z);
  made = r == Z_OK;
  return r;
}

}  // namespace

gzip_stream::gzip_stream() : byte_stream(buffer_bytes, 1), z_(std::make_unique<zlib_state>()) {}

gzip_stream::~gzip_stream() {
  if (z_->deflater_made) deflateEnd(&z_->deflater);
  if (z_->inflater_made) inflateEnd(&z_->inflater);
}

void gzip_stream::fail(int status) {
  status_ = status;
  failed_ = true;
}

void gzip_stream::set_mode(char letter) {
  if (is_mode_letter("rwt", letter)) direction_ = letter;
  if (is_mode_letter("nga", letter)) header_ = letter;
  if (is_mode_letter("tcd", letter)) third_ = letter;
}

void gzip_stream::forget_letters() {
  direction_ = third_ = 0;
  header_ = 'n';
}

int gzip_stream::open(byte_stream* inner, const char* mode) {
  z_->deflating = z_->inflating = false;
  reset();
  // A member left open (abandoned) must not lend its direction or its transparency (a read
  // that found plain data) to the next one.
  forget_letters();
  status_ = gzip_ok;
  failed_ = end_of_input_ = false;
  crc_ = uint32_t(crc32(0, Z_NULL, 0));
  length_ = 0;
  for (const char* p = mode ? mode : ""; *p; ++p) set_mode(*p);
  inner_ = inner;
  if (!inner_) return result_failed;
  if (direction_ == 'w') {
    header_ = 'g';
    const int r =
        restart(z_->deflater, z_->deflater_made, deflateReset, deflateEnd, [](z_streamp z) {
          return deflateInit2(z, gzip_level, Z_DEFLATED, gzip_raw_window_bits, gzip_memory_level,
                              Z_DEFAULT_STRATEGY);
        });
    if (r != Z_OK) {
      fail(r);
      return result_ok;
    }
    z_->deflating = true;
    if (!z_->out) z_->out = std::make_unique_for_overwrite<uint8_t[]>(zlib_buffer_bytes);
    z_->deflater.next_out = z_->out.get();
    z_->deflater.avail_out = zlib_buffer_bytes;
  } else if (direction_ == 'r') {
    const int r = restart(z_->inflater, z_->inflater_made, inflateReset, inflateEnd,
                          [](z_streamp z) { return inflateInit2(z, gzip_raw_window_bits); });
    if (r != Z_OK) {
      fail(r);
      return result_ok;
    }
    z_->inflating = true;
    if (!z_->in) z_->in = std::make_unique_for_overwrite<uint8_t[]>(zlib_buffer_bytes);
    z_->inflater.next_in = z_->in.get();
    z_->inflater.avail_in = 0;
    switch (header_skip()) {
      case header_found: break;
      case header_none: direction_ = third_ = 't'; break;
      case header_unreadable: fail(gzip_data_error); break;
    }
  }
  return result_ok;
}

bool gzip_stream::emit(size_t length) {
  z_stream& d = z_->deflater;
  const bool whole = inner_->write(z_->out.get(), length) == length;
  d.next_out = z_->out.get();
  d.avail_out = zlib_buffer_bytes;
  if (!whole) fail(gzip_stopped);
  return whole;
}

int gzip_stream::raw_write(const void* buffer, size_t length) {
  if (!inner_) return 0;
  if (direction_ == 'w' && header_ == 'g') {
    inner_->write(gzip_written_header, gzip_header_size);
    header_ = 'G';
  }
  if (direction_ != 'w' || third_ == 't') {
    inner_->write(buffer, length);
    return 0;
  }
  const Bytef* data = static_cast<const Bytef*>(buffer);
  if (z_->deflating) {
    z_stream& d = z_->deflater;
    d.next_in = const_cast<Bytef*>(data);
    d.avail_in = uInt(length);
    while (d.avail_in > 0 && status_ == gzip_ok) {
      if (d.avail_out == 0 && !emit(zlib_buffer_bytes)) break;
      const int r = deflate(&d, Z_NO_FLUSH);
      if (r != Z_OK) fail(r);
    }
  }
  crc_ = uint32_t(crc32(crc_, data, uInt(length)));
  length_ += length;
  return 0;
}

void gzip_stream::finish_deflate() {
  z_stream& d = z_->deflater;
  for (bool done = false;;) {
    const size_t pending = zlib_buffer_bytes - d.avail_out;
    if (pending > 0 && !emit(pending)) break;
    if (done) break;
    const int r = deflate(&d, Z_FINISH);
    // Z_BUF_ERROR: no progress with an empty output buffer, so nothing is left to finish.
    if (r == Z_STREAM_END || r == Z_BUF_ERROR) {
      done = true;
    } else if (r != Z_OK) {
      fail(r);
      done = true;
    }
  }
}

int gzip_stream::close() {
  // Whatever the direction, data written is passed on: a transparent stream keeps it too.
  if (inner_) flush();
  if (inner_ && direction_ == 'w') {
    if (z_->deflating) finish_deflate();
    if (header_ == 'G') {
      uint8_t trailer[gzip_trailer_size];
      put_le32(trailer, crc_);
      put_le32(trailer + 4, uint32_t(length_));
      if (inner_->write(trailer, sizeof trailer) != sizeof trailer) fail(gzip_stopped);
    }
  }
  z_->deflating = z_->inflating = false;
  if (inner_) inner_->flush();
  inner_ = nullptr;
  forget_letters();
  return failed_ ? result_failed : result_ok;
}

size_t gzip_stream::input_fill() {
  z_stream& f = z_->inflater;
  if (f.avail_in > 0) return f.avail_in;
  f.next_in = z_->in.get();
  f.avail_in = uInt(inner_->read(z_->in.get(), zlib_buffer_bytes));
  return f.avail_in;
}

size_t gzip_stream::input_peek(uint8_t* out, size_t n) {
  z_stream& f = z_->inflater;
  n = std::min(n, zlib_buffer_bytes);
  if (f.avail_in < n) {
    std::memmove(z_->in.get(), f.next_in, f.avail_in);
    f.next_in = z_->in.get();
    while (f.avail_in < n) {
      const size_t got = inner_->read(z_->in.get() + f.avail_in, n - f.avail_in);
      if (got == 0) break;
      f.avail_in += uInt(got);
    }
  }
  const size_t have = std::min<size_t>(n, f.avail_in);
  std::memcpy(out, f.next_in, have);
  return have;
}

size_t gzip_stream::input_read(uint8_t* out, size_t n) {
  z_stream& f = z_->inflater;
  const size_t buffered = std::min<size_t>(n, f.avail_in);
  std::memcpy(out, f.next_in, buffered);
  f.next_in += buffered;
  f.avail_in -= uInt(buffered);
  return buffered + (buffered < n ? inner_->read(out + buffered, n - buffered) : 0);
}

bool gzip_stream::input_skip_through_zero() {
  uint8_t c = 1;
  while (c != 0)
    if (input_read(&c, 1) == 0) return false;
  return true;
}

gzip_stream::header_result gzip_stream::header_skip() {
  uint8_t h[gzip_header_size];
  const size_t got = input_peek(h, gzip_header_size);
  if (got < 2 || h[0] != gzip_magic1 || h[1] != gzip_magic2) return header_none;
  // A member that begins but cannot be read is damage, never data to pass through.
  if (got < gzip_header_size || h[2] != gzip_method_deflate || (h[3] & gzip_flags_reserved))
    return header_unreadable;
  input_read(h, gzip_header_size);
  const uint8_t flags = h[3];
  if (flags & gzip_flag_extra) {
    uint8_t size[2];
    if (input_read(size, 2) < 2) return header_unreadable;
    for (size_t left = size_t(size[0]) | size_t(size[1]) << 8; left > 0;) {
      uint8_t skip[256];
      const size_t got_now = input_read(skip, std::min(left, sizeof skip));
      if (got_now == 0) return header_unreadable;
      left -= got_now;
    }
  }
  if ((flags & gzip_flag_name) && !input_skip_through_zero()) return header_unreadable;
  if ((flags & gzip_flag_comment) && !input_skip_through_zero()) return header_unreadable;
  if (flags & gzip_flag_header_crc) {
    uint8_t crc[2];
    if (input_read(crc, 2) < 2) return header_unreadable;
  }
  return header_found;
}

void gzip_stream::finish_member() {
  uint8_t trailer[gzip_trailer_size];
  if (input_read(trailer, sizeof trailer) < sizeof trailer) return fail(gzip_truncated);
  if (get_le32(trailer) != crc_ || get_le32(trailer + 4) != uint32_t(length_))
    return fail(gzip_data_error);
  switch (header_skip()) {
    case header_found:
      inflateReset(&z_->inflater);
      crc_ = uint32_t(crc32(0, Z_NULL, 0));
      length_ = 0;
      status_ = gzip_ok;
      break;
    case header_none: status_ = gzip_stopped; break;
    case header_unreadable: fail(gzip_data_error); break;
  }
}

size_t gzip_stream::inflate_into(uint8_t* buffer, size_t length) {
  if (status_ != gzip_ok || !z_->inflating) return 0;
  z_stream& f = z_->inflater;
  f.next_out = buffer;
  f.avail_out = uInt(length);
  uint8_t* unsummed = buffer;  // start of the output not yet in the CRC
  auto sum = [&] {
    const size_t n = size_t(f.next_out - unsummed);
    crc_ = uint32_t(crc32(crc_, unsummed, uInt(n)));
    length_ += n;
    unsummed = f.next_out;
  };
  while (status_ == gzip_ok && f.avail_out > 0) {
    if (f.avail_in == 0 && !end_of_input_ && input_fill() == 0) end_of_input_ = true;
    const int r = inflate(&f, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      sum();
      finish_member();
    } else if (r == Z_BUF_ERROR) {
      // No progress is possible: the input is used up before the member's end.
      fail(gzip_truncated);
    } else if (r != Z_OK) {
      fail(r == Z_NEED_DICT ? gzip_data_error : r);
    }
  }
  sum();
  return size_t(f.next_out - buffer);
}

size_t gzip_stream::raw_read(void* buffer, size_t length) {
  if (!inner_) return 0;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (direction_ == 'r' && third_ != 't') return inflate_into(out, length);
  // Passed through; bytes looked at for a header come first.
  const size_t got = z_->inflating ? input_read(out, length) : inner_->read(out, length);
  std::memset(out + got, 0, length - got);
  return got;
}

}  // namespace qr
