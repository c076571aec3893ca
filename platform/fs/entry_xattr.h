#pragma once
// Extended attributes, status and mode of one entry of a folder, never following a link at the
// entry itself (a mode is only changed on an entry known to be no link).
//
// An entry named through its open folder (`folder` a descriptor, `name` one step) is reached
// by the kernel's *xattrat calls (Linux 6.13), which look up that one step: by its whole path
// every attribute read of every file of a big folder walked the path again, the largest
// share of a backup scan's time in the kernel. Where the kernel has no such calls (or a
// sandbox refuses them) the entry's path is used, as before; an entry known by its path alone
// (`folder` -1) is always reached by it.
//
// The calls answer as lgetxattr, lsetxattr and lremovexattr do: a size or 0, else -1 with
// errno. The status and the mode go through the folder whenever it is given.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

namespace qr::fs {

struct entry_ref {
  int folder = -1;               // the open folder holding the entry, or -1
  const char* name = nullptr;    // the entry's name in that folder
  const char* host_path = "";    // its whole host path (may be empty when `folder` is given)

  // An entry known by its path alone.
  static entry_ref at_path(const std::string& path) { return {-1, nullptr, path.c_str()}; }
  // The last step of the path, for messages and names (a leading dot, say).
  std::string leaf() const;
};

ssize_t get_entry_xattr(const entry_ref& entry, const char* attribute, void* value, size_t size);
int set_entry_xattr(const entry_ref& entry, const char* attribute, const void* value, size_t size,
                    int flags = 0);
int remove_entry_xattr(const entry_ref& entry, const char* attribute);
// lstat and chmod of the entry: 0, or -1 with errno.
int entry_status(const entry_ref& entry, struct stat& st);
int change_entry_mode(const entry_ref& entry, mode_t mode);

}  // namespace qr::fs
