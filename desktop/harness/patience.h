#pragma once
// How long a window test waits for what it expects (a window, a row, a program's end) before it
// says the thing never came. It bounds a hang, nothing else: every wait ends as soon as its event
// comes. On a machine loaded five times over, a sanitizer-built program took more than half a
// minute to show its first window or to end, so the bound is minutes, not seconds.

#include <chrono>

namespace qr::gui_test {

inline constexpr std::chrono::milliseconds event_patience{std::chrono::minutes(3)};

}  // namespace qr::gui_test
