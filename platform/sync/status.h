#pragma once
// Results of the kernel-object calls of platform/sync.

namespace qr::sync {

enum class status : int {
  ok = 0,            // done; for a create, a new object was made
  already_exists,    // a create found the object and opened it instead (still a success)
  not_found,         // no object of that name exists (or its last holder has gone)
  wrong_type,        // the name belongs to an object of another kind
  access_denied,     // the object belongs to another user and is not shared with us
  invalid_name,      // longer than a name may be
  invalid_argument,  // a count or size out of range
  not_open,          // the handle holds no object
  not_owner,         // a mutex released by a thread that does not own it
  too_many_posts,    // a semaphore released beyond its maximum count
  failed,            // the system refused (no shared memory, no address space...)
  folder_unusable,   // the folder the object lives in cannot be made, or another user could
                     // write it (object_folder.h says why)
};

inline bool succeeded(status s) { return s == status::ok || s == status::already_exists; }

}  // namespace qr::sync
