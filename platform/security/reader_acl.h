#pragma once
// Who may read what the service keeps for one user: a job's folder in the catalogue and its
// log are the service's (root's, written by it alone), read by the job's user and by the
// administrators, never by another member. The service's file or folder gets a POSIX ACL
// that says so: its owner as its mode has it; read (and, for a folder, search) for the user
// and for the group quorkeeper-admins when it exists; nothing for its group and others. A
// folder gets the same as its default ACL, so that what the service makes inside follows it.

#include <cstdint>

#include "platform/security/security_codes.h"

namespace qr::sec {

// Sets the ACL on `fd` (a file or a folder opened for reading; the caller owns it or acts as
// the service). `user` 0 names nobody besides the administrators (root's own job). ok, or
// failed with errno set.
result grant_job_readers(int fd, uint32_t user);

}  // namespace qr::sec
