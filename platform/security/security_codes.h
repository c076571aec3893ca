#pragma once
// Results of the calls of platform/security.

namespace qr::sec {

enum class result : int {
  ok = 0,
  not_found,      // no identity under that handle, no such user or group
  not_permitted,  // the system refused the change (the service lacks the right to make it)
  not_entitled,   // the identity may not hold what was asked (a privilege of operators)
  failed,         // anything else: a program that cannot start, no memory
};

}  // namespace qr::sec
