#pragma once
// The tape layer's debug output: main events at level 1, data-flow details at level 2.
// Nothing is logged until a level is set. The settings are process-wide and are expected to
// be set before jobs start.

#include <string>

namespace qr {

using tape_log_callback = void (*)(const char* text);

// Level 0 turns logging off. A callback, when given, receives every line; else `target`
// "stdout" or "stderr", or a file opened for appending; an empty target logs nowhere.
void set_tape_log(int level, const std::string& target, tape_log_callback callback);
int tape_log_level();

// Formats into at most 2048 bytes and adds a line end.
void tape_log(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace qr
