#pragma once
// Taking a caller's identity on one thread. Linux keeps user and group ids per thread, and the
// raw system calls change only the calling thread (the C library's wrappers would change every
// thread of the process), so a job thread can act as its user while the service's other
// threads keep their own rights.
//
// While an identity is held the thread's effective (and so file-system) ids and its groups are
// the user's: files it creates belong to the user and access is checked against the user's
// rights. Its real and saved ids stay the service's throughout, so the thread can give the
// identity back, and the user, whose ids they are not, may neither signal nor trace it. Who
// the thread acts for is kept here (acting_user), never read from the kernel's ids. The
// effective capabilities are dropped with the change (raise them again with keep_privilege).
// A program started for the user must take the identity whole (see run_program).

#include <sys/types.h>

#include <cstdint>
#include <optional>

#include "platform/security/epoch/thread_ids.h"
#include "platform/security/identity.h"
#include "platform/security/privileges.h"

namespace qr::sec {

// Takes the identity on the calling thread, remembering what the thread held. not_permitted
// when the system refuses (the service does not run as root); nothing is changed then. Taken
// identities nest: each give_back_identity returns to what the thread held before the take it
// ends.
result take_identity(const identity& who);
// Returns to the identity the thread held before the last take_identity; ok when none was
// taken.
result give_back_identity();
// Whether the calling thread holds a taken identity.
bool holds_identity();

// A number that names the calling thread's identity as it stands: no other thread has it, and
// the thread gets a new one each time it takes or gives back an identity. Who checked a
// thread's identity once can tell it unchanged by this number alone, without asking the
// kernel again (ids are changed in this process by take_identity and give_back_identity only).
uint64_t identity_epoch();

// Takes an identity for the life of the scope.
class identity_scope {
 public:
  explicit identity_scope(const identity& who) : taken_(take_identity(who)) {}
  ~identity_scope() {
    if (taken_ == result::ok) give_back_identity();
  }
  identity_scope(const identity_scope&) = delete;
  identity_scope& operator=(const identity_scope&) = delete;
  result taken() const { return taken_; }

 private:
  result taken_;
};

// Acts as the service for the life of the scope on a thread that acts as a user (a job thread,
// or a thread such a thread started, which is the user from its start): what the service
// keeps for every user (the catalogue, a job's folder, log, history and run copy) is made and
// written by the service alone, whichever user's job writes it. The thread's effective ids
// become the service's, acting_user() still names the user, and the identity and the
// privileges the thread held come back at the scope's end. Nothing at all is done on a thread
// that holds the service's ids already (the service's own threads, a desktop program, a scope
// inside a scope), so a lock taken for every file costs no system call there. The thread's
// identity epoch is a new one inside the scope and its own again after it.
class service_scope {
 public:
  service_scope();
  ~service_scope();
  service_scope(const service_scope&) = delete;
  service_scope& operator=(const service_scope&) = delete;

 private:
  void leave();

  bool changed_ = false;
  uint64_t epoch_ = 0;  // the thread's number before the scope, its again after it
  held_ids before_;
  std::optional<effective_capabilities> held_;
};

// The user the calling thread acts for: the identity it took last, or the one its starter
// acted for (the service's own user on the service's own threads). A service_scope leaves it.
uint32_t acting_user();
// The whole identity the calling thread acts for, for a program run in its name; nothing
// when the thread acts as the service itself.
std::optional<identity> acting_identity();

}  // namespace qr::sec
