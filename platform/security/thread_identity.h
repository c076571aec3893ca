#pragma once
// Taking a caller's identity on one thread. Linux keeps user and group ids per thread, and the
// raw system calls change only the calling thread (the C library's wrappers would change every
// thread of the process), so a job thread can act as its user while the service's other
// threads keep their own rights.
//
// While an identity is held the thread's real and effective ids are the user's and its saved
// user id stays the service's, so the thread can give the identity back; files it creates
// belong to the user and access is checked against the user's rights. The effective
// capabilities are dropped with the change (raise them again with keep_privilege). A program
// started from such a thread must take the identity whole (see run_program_as).

#include <cstdint>

#include "platform/security/identity.h"

namespace qr::sec {

// Takes the identity on the calling thread, remembering the thread's own. not_permitted when
// the system refuses (the service does not run as root); nothing is changed then.
result take_identity(const identity& who);
// Returns to the identity the thread had before take_identity; ok when none was taken.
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

}  // namespace qr::sec
