#pragma once
// The socket library's start-up count. Windows needs its socket library started
// before the first socket and shut down after the last; Linux needs neither, so this keeps
// only the count that tells whether sockets may be used: each socket tube takes a reference
// for its life, and the multicast module one for the process.

namespace qr {

// Raises the count (starting the library at 0 -> 1); nothing once a start has failed.
void wsa_acquire();
// Lowers the count while it is above 0.
void wsa_release();
// True while the count is above 0.
bool wsa_started();

}  // namespace qr
