// A library with a copy of its own of the code that changes a thread's identity, as the
// catalogue and the engine each carry one: loaded beside the tests' copy, it changes identities
// that the tests' copy must see.

#include <cstdint>

#include "platform/security/thread_identity.h"

extern "C" {

int second_copy_take_identity(uint32_t uid, uint32_t gid) {
  return static_cast<int>(qr::sec::take_identity(qr::sec::identity{uid, gid, {}}));
}

int second_copy_give_back_identity() {
  return static_cast<int>(qr::sec::give_back_identity());
}

}  // extern "C"
