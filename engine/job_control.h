#pragma once
// What the job's loops call between items: a pause asked for by QrJobStop is honoured here,
// on the job's own threads, never by freezing a thread that might hold a lock.

namespace qr::engine {

// Waits while a pause is asked for; returns at once when none is, and as soon as the pause is
// lifted or a stop is asked for.
void honour_pause();

}  // namespace qr::engine
