#include "platform/fs/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/fs/drive_open.h"
#include "platform/fs/file_attributes.h"
#include "platform/fs/file_status.h"
#include "platform/fs/guarded_open.h"
#include "platform/fs/path_mapping.h"
#include "platform/fs/crlf_stream.h"

namespace qr::fs {
namespace {

int open_flags(access how, disposition when) {
  int flags = O_CLOEXEC;
  flags |= how == access::read ? O_RDONLY : how == access::write ? O_WRONLY : O_RDWR;
  switch (when) {
    case disposition::open_existing: break;
    case disposition::create_new: flags |= O_CREAT | O_EXCL; break;
    case disposition::create_always: flags |= O_CREAT | O_TRUNC; break;
    case disposition::open_always: flags |= O_CREAT; break;
    case disposition::truncate_existing: flags |= O_TRUNC; break;
  }
  return flags;
}

// Reads fopen mode letters; false when the first letter is none of r, w, a.
bool parse_mode(std::string_view mode, int& flags, bool& text, bool& append) {
  if (mode.empty()) return false;
  const bool plus = mode.find('+') != std::string_view::npos;
  text = mode.find('b') == std::string_view::npos;
  append = false;
  switch (mode[0]) {
    case 'r': flags = plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags = (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; append = true; break;
    default: return false;
  }
  flags |= O_CLOEXEC;
  return true;
}

const char* fdopen_mode(int flags, bool append) {
  switch (flags & O_ACCMODE) {
    case O_RDONLY: return "rb";
    case O_WRONLY: return append ? "ab" : "wb";
    default: return append ? "a+b" : "r+b";
  }
}

result host_of(std::u16string_view path, std::string& host) { return to_host_path(path, host); }

// The "f" of open_stream: the drive map's lookup, but only a regular file, and never waiting
// on a pipe without a writer.
result open_regular_stream_file(std::u16string_view path, int flags, int& fd) {
  const bool truncate = (flags & O_TRUNC) != 0;
  if (result r = open_in_drive(path, (flags & ~O_TRUNC) | O_NONBLOCK | O_NOCTTY, fd); r != ok)
    return r == from_errno(ENXIO) ? access_denied : r;
  guard_result why;
  fd = keep_regular_file(fd, truncate, why);
  return fd >= 0 ? ok : why.verdict == guard_verdict::failed ? from_errno(why.error) : access_denied;
}

}  // namespace

// A regular file reached without a link at any step below the program folder (or the root),
// never a pipe or device, which would hold or feed the open.
result open_guarded_file(std::u16string_view path, int flags, int& fd,
                         std::string* refusal) {
  std::string host;
  if (result r = host_of(path, host); r != ok) return r;
  guard_result why;
  fd = guarded_open(host, flags, entry_rule{}, why, 0666);
  if (fd >= 0) return ok;
  if (refusal) *refusal = guard_message(why, host);
  switch (why.verdict) {
    case guard_verdict::missing: return why.error == ENOENT ? file_not_found : path_not_found;
    case guard_verdict::link: return cant_resolve_filename;
    case guard_verdict::failed: return from_errno(why.error);
    default: return access_denied;
  }
}

result open_file(std::u16string_view path, access how, disposition when, int& fd) {
  return open_in_drive(path, open_flags(how, when), fd);
}

FILE* open_stream(std::u16string_view path, std::string_view mode, result* error,
                  std::string* refusal) {
  result r = ok;
  FILE* stream = nullptr;
  int flags = 0;
  bool text = false, append = false;
  if (!parse_mode(mode, flags, text, append)) {
    r = invalid_parameter;
  } else {
    int fd = -1;
    if (mode.find('n') != std::string_view::npos)
      r = open_guarded_file(path, flags, fd, refusal);
    else if (mode.find('f') != std::string_view::npos)
      r = open_regular_stream_file(path, flags, fd);
    else
      r = open_in_drive(path, flags, fd);
    if (r == ok) {
      const bool writes = (flags & O_ACCMODE) != O_RDONLY;
      stream = text && writes ? open_crlf_stream(fd, flags) : ::fdopen(fd, fdopen_mode(flags, append));
      if (!stream) {
        r = from_errno(errno);
        ::close(fd);
      }
    }
  }
  if (error) *error = r;
  return stream;
}

result delete_file(std::u16string_view path) {
  std::string host;
  if (result r = host_of(path, host); r != ok) return r;
  file_status status;
  if (result r = get_host_file_status(host, status); r != ok) return r;
  if (status.attributes & attr_directory) return access_denied;
  if (status.attributes & attr_read_only) return access_denied;
  return ::unlink(host.c_str()) == 0 ? ok : from_errno(errno);
}

result create_directory(std::u16string_view path) {
  std::string host;
  if (result r = host_of(path, host); r != ok) return r;
  if (::mkdir(host.c_str(), 0777) == 0) return ok;
  return errno == EEXIST ? already_exists : from_errno(errno);
}

result remove_directory(std::u16string_view path) {
  std::string host;
  if (result r = host_of(path, host); r != ok) return r;
  if (::rmdir(host.c_str()) == 0) return ok;
  return errno == ENOTEMPTY || errno == EEXIST ? dir_not_empty : from_errno(errno);
}

result move_file(std::u16string_view from, std::u16string_view to, bool replace_existing) {
  std::string source, target;
  if (result r = host_of(from, source); r != ok) return r;
  if (result r = host_of(to, target); r != ok) return r;
  const unsigned flags = replace_existing ? 0 : RENAME_NOREPLACE;
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), flags) == 0) return ok;
  return errno == EEXIST ? already_exists : from_errno(errno);
}

}  // namespace qr::fs
