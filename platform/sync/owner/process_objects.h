#pragma once
// Process-wide facts about the named objects this process makes, for every copy of
// platform/sync in it: the service, the scheduler, the catalogue and each plug-in carry a copy
// of their own, and what the service says of itself must hold for all of them.
//
// A process that serves its objects (the service) keeps them in the service's folder, which
// belongs to it and which nobody else may write. Its job threads take other users' identities
// (platform/security/thread_identity.h), and such a thread could neither make a name in that
// folder nor open the service's objects there; an object it makes is the service's all the
// same. So the steps that make, open and remove named objects run, for a thread whose
// identity is not the process's own, on a thread of the process that keeps it, while the
// asking thread waits.

#include <sys/types.h>

#include <string>

namespace qr::sync::detail {

// From now on this process serves its objects from `folder`, which belongs to `owner`, and the
// thread that takes their steps for other identities runs. Called by the service at its
// start, from a thread with the process's own identity.
[[gnu::visibility("default")]] void serve_from(const std::string& folder, uid_t owner);
// The folder this process serves its objects from; empty when it serves none.
[[gnu::visibility("default")]] std::string served_folder();
// Runs step(context) with the identity the process serves its objects as: at once on a
// thread that has it (and in a process that serves none, or a child it forked), else on the
// owner thread, returning when the step is done.
[[gnu::visibility("default")]] void run_as_process_owner(void (*step)(void*), void* context);

}  // namespace qr::sync::detail
