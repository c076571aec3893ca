#include "platform/fs/fs_codes.h"

#include <cerrno>

namespace qr::fs {

result from_errno(int error) {
  switch (error) {
    case 0: return ok;
    case ENOENT: return file_not_found;
    case ENOTDIR: return path_not_found;
    case EMFILE:
    case ENFILE: return too_many_open_files;
    case EACCES:
    case EPERM: return access_denied;
    case EBADF: return invalid_handle;
    case ENOMEM: return not_enough_memory;
    case EROFS: return write_protect;
    case ENOMEDIUM: return not_ready;
    case EBUSY:
    case ETXTBSY: return sharing_violation;
    case ENOTSUP: return not_supported;
    case EEXIST: return file_exists;
    case EINVAL: return invalid_parameter;
    case ENOSPC:
    case EDQUOT: return disk_full;
    case EISDIR: return access_denied;
    case ENOTEMPTY: return dir_not_empty;
    case ENAMETOOLONG: return filename_too_long;
    case ELOOP: return cant_resolve_filename;
    default: return io_device;
  }
}

}  // namespace qr::fs
