/*
 * Replaces a table in two stages: the bytes go to a new file named after the target plus ".new",
 * and a move then puts it in place.
 */
#include "devices/scsi/table_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "foundation/path_names.h"
#include "foundation/unistr.h"
#include "platform/fs/drive_open.h"
#include "platform/fs/file_ops.h"

namespace qr {
namespace {

// A new file for writing; a name left over from an earlier writer is removed once and the
// creation tried again.
FILE* create_fresh(const std::u16string& path) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = -1;
    // O_EXCL refuses an existing name, even a link, so nothing already there is opened or
    // truncated.
    const auto r = fs::open_in_drive(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, fd, 0644);
    if (r == fs::ok) {
      if (FILE* file = fdopen(fd, "wb")) return file;
      ::close(fd);
      return nullptr;
    }
    if (r != fs::file_exists && r != fs::already_exists) return nullptr;
    // The delete's result is not checked; if the name survives, the second attempt fails too and
    // the loop ends.
    fs::delete_file(path);
  }
  return nullptr;
}

}  // namespace

int write_table_file(const std::string& path, const std::string& bytes) {
  const std::u16string target(expand_path(unistr(path.c_str())).view());
  const std::u16string temporary = target + u".new";
  FILE* file = create_fresh(temporary);
  if (!file) return 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  // fclose flushes buffered bytes, so a full disk may show only there; the move must wait for it.
  if (!written || !closed || fs::move_file(temporary, target, true) != fs::ok) {
    fs::delete_file(temporary);
    return 0;
  }
  return 1;
}

}  // namespace qr
