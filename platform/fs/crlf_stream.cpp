#include "platform/fs/crlf_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "platform/os/whole_write.h"

namespace qr::fs {
namespace {

struct crlf_file {
  int fd;
};

ssize_t crlf_read(void* cookie, char* buffer, size_t size) {
  return ::read(static_cast<crlf_file*>(cookie)->fd, buffer, size);
}

ssize_t crlf_write(void* cookie, const char* buffer, size_t size) {
  std::string out;
  out.reserve(size + size / 16 + 2);
  for (size_t i = 0; i < size; ++i) {
    if (buffer[i] == '\n') out.push_back('\r');
    out.push_back(buffer[i]);
  }
  // stdio counts the bytes it handed over; the descriptor got more.
  return os::write_whole(static_cast<crlf_file*>(cookie)->fd, out.data(), out.size())
             ? ssize_t(size)
             : -1;
}

int crlf_seek(void* cookie, off64_t* offset, int whence) {
  const off64_t at = ::lseek64(static_cast<crlf_file*>(cookie)->fd, *offset, whence);
  if (at < 0) return -1;
  *offset = at;
  return 0;
}

int crlf_close(void* cookie) {
  auto* file = static_cast<crlf_file*>(cookie);
  const int r = ::close(file->fd);
  delete file;
  return r;
}

}  // namespace

FILE* open_crlf_stream(int fd, int open_flags) {
  auto* file = new crlf_file{fd};
  const int mode = open_flags & O_ACCMODE;
  const bool append = (open_flags & O_APPEND) != 0;
  const char* stdio_mode = mode == O_WRONLY ? (append ? "a" : "w") : (append ? "a+" : "r+");
  FILE* stream = ::fopencookie(file, stdio_mode, {crlf_read, crlf_write, crlf_seek, crlf_close});
  if (!stream) delete file;
  return stream;
}

}  // namespace qr::fs
