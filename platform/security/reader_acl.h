#pragma once
// Who may read what the service keeps for users. A job's folder in the catalogue and its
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

// Who may read the service's copy of what a medium records (a disc's files as its drive letter
// shows them): the copy stays the service's, which alone writes it (others' jobs rely on what
// it holds, so nobody may change it), and reads as the medium says it reads: the recorded owner
// as its owner bits say (an ACL entry naming the user, when that is not the copy's own owner),
// the recorded group (the copy's group) and others as theirs. Read and search bits only: nobody
// writes a disc, and no set-ID or sticky bit comes with it. ok, or failed with errno set, the
// copy then left to the service and whom its group and other bits let in.
result grant_recorded_access(int fd, uint32_t owner, uint32_t group, uint32_t mode);

}  // namespace qr::sec
