#pragma once
// The main window's placement between runs: the values "show", "flags", "minposx", "minposy",
// "maxposx", "maxposy", "left", "top", "right", "bottom" under "Window" of the user's program
// key, and the rule that keeps a stored rectangle on a screen.
//
// `show` is a show command: 1 normal, 2 minimised, 3 maximised, 9 restore. A first start (no
// "show" value) is shown maximised.

#include <vector>

namespace qr::desktop {

struct screen_rect {
  int left = 0, top = 0, right = 0, bottom = 0;
  // Wide enough for any pair of edges a stored placement may hold.
  long long width() const { return static_cast<long long>(right) - left; }
  long long height() const { return static_cast<long long>(bottom) - top; }
  bool operator==(const screen_rect&) const = default;
};

struct window_placement {
  int show = 1;
  int flags = 0;
  int min_x = -1, min_y = -1, max_x = -1, max_y = -1;
  screen_rect normal;
  bool operator==(const window_placement&) const = default;
};

inline constexpr int show_normal = 1;
inline constexpr int show_minimised = 2;
inline constexpr int show_maximised = 3;
inline constexpr int show_restore = 9;

// The stored rectangle fitted to the screens' work areas: one that meets none of them is
// replaced by `fallback` (`*replaced` set); one that meets a work area is moved (never resized)
// into the one it meets most, then its left and top edges are clipped to that area's. The
// values come from the user's settings as they are, any int: the sums are taken in 64 bits,
// and a rectangle larger than every work area it meets is cut to the area it meets most.
screen_rect fit_to_screens(screen_rect stored, const std::vector<screen_rect>& work_areas,
                           const screen_rect& fallback, bool* replaced = nullptr);

// Reads the stored placement, each value defaulting to `current`'s, and fits its rectangle to
// the screens (the whole of `current` is used when it lies off every screen). A missing
// "show" sets `*first_start` and gives show 3. A stored minimised show becomes restore.
window_placement ReadWindowPlacement(const window_placement& current,
                                     const std::vector<screen_rect>& work_areas,
                                     bool* first_start);
// Writes the ten values; false when the key or a value could not be written.
bool WriteWindowPlacement(const window_placement& placement);

}  // namespace qr::desktop
