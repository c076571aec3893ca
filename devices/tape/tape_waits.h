#pragma once
// The tape stream's fixed waits (a second between polls of a loading drive) go through one
// hook, so tests can run them without the real pauses.

namespace qr {

using tape_sleep_function = void (*)(int milliseconds);

// Null restores real sleeping.
void set_tape_sleep(tape_sleep_function f);
void tape_sleep(int milliseconds);

}  // namespace qr
