/*
 * Keeps the main window's placement in the user's settings and makes sure that what is read back
 * can be seen on a screen. Reading takes each value with the current placement as its default,
 * then has the rectangle fitted to the work area it overlaps most. If it overlaps none, the
 * current placement is used instead, apart from the show command. Writing stores the same named
 * values, so the names in the reader and the writer must stay alike.
 */
#include "desktop/app/window_placement.h"

#include <algorithm>

#include "desktop/app/options_registry.h"
#include "desktop/app/registry_key.h"

namespace qr::desktop {
namespace {

constexpr char section[] = "Window";
// Stands for a missing "show" value; a stored value of 0xFFFFFFFF would be taken as missing too.
constexpr uint32_t no_show = 0xFFFFFFFF;

screen_rect normalised(screen_rect r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

long long overlap(const screen_rect& a, const screen_rect& b) {
  // The cast comes before the subtraction, so edges far apart do not overflow an int. Spans 0 to
  // 100 and 60 to 200 give 40; both sides must be positive, or two negative ones would multiply to
  // a false overlap.
  const long long w = static_cast<long long>(std::min(a.right, b.right)) - std::max(a.left, b.left);
  const long long h = static_cast<long long>(std::min(a.bottom, b.bottom)) - std::max(a.top, b.top);
  return w > 0 && h > 0 ? w * h : 0;
}

// One axis of the move: the span [low, low + length) pushed inside [area_low, area_high)
// from the high side, then its low edge clipped to the area's; the new low edge. The span
// keeps its length unless it is longer than the area.
long long moved_low(long long low, long long length, long long area_low, long long area_high) {
  // In an area from 0 to 1920, a span of 400 at 1800 would end at 2200 and is moved to 1520; one
  // at -50 is moved to 0.
  if (length > area_high - area_low) length = area_high - area_low;
  if (low + length > area_high) low = area_high - length;
  return std::max(low, area_low);
}

int read_int(const CRegistryKey& key, const char* name, int fallback) {
  // A negative fallback such as -1 passes through the unsigned type as 0xFFFFFFFF and comes back
  // as -1.
  return static_cast<int>(key.ReadDword(section, name, static_cast<uint32_t>(fallback)));
}

}  // namespace

screen_rect fit_to_screens(screen_rect stored, const std::vector<screen_rect>& work_areas,
                           const screen_rect& fallback, bool* replaced) {
  stored = normalised(stored);
  const screen_rect* best = nullptr;
  long long best_overlap = 0;
  for (const screen_rect& area : work_areas) {
    const long long o = overlap(stored, area);
    // The strict comparison lets the earlier area win a tie and never picks an area with no
    // overlap, so a rectangle of zero width or height gets the fallback.
    if (o > best_overlap) best = &area, best_overlap = o;
  }
  if (replaced) *replaced = best == nullptr;
  if (!best) return fallback;
  const screen_rect& a = *best;
  const long long width = std::min(stored.width(), a.width());
  const long long height = std::min(stored.height(), a.height());
  const long long left = moved_low(stored.left, width, a.left, a.right);
  const long long top = moved_low(stored.top, height, a.top, a.bottom);
  // Inside the work area, so every edge is an int again.
  stored.left = static_cast<int>(left);
  stored.top = static_cast<int>(top);
  stored.right = static_cast<int>(left + width);
  stored.bottom = static_cast<int>(top + height);
  return stored;
}

window_placement ReadWindowPlacement(const window_placement& current,
                                     const std::vector<screen_rect>& work_areas,
                                     bool* first_start) {
  CRegistryKey key(reg::hive::current_user, options_key);
  window_placement p = current;
  const uint32_t show = key.ReadDword(section, "show", no_show);
  if (first_start) *first_start = show == no_show;
  p.show = show == no_show ? show_maximised : static_cast<int>(show);
  p.flags = read_int(key, "flags", current.flags);
  p.min_x = read_int(key, "minposx", current.min_x);
  p.min_y = read_int(key, "minposy", current.min_y);
  p.max_x = read_int(key, "maxposx", current.max_x);
  p.max_y = read_int(key, "maxposy", current.max_y);
  p.normal.left = read_int(key, "left", current.normal.left);
  p.normal.top = read_int(key, "top", current.normal.top);
  p.normal.right = read_int(key, "right", current.normal.right);
  p.normal.bottom = read_int(key, "bottom", current.normal.bottom);
  bool replaced = false;
  p.normal = fit_to_screens(p.normal, work_areas, current.normal, &replaced);
  // The stored flags and the minimum and maximum positions are dropped along with the rectangle,
  // but a window stored as maximised still opens maximised.
  if (replaced) {
    const int kept_show = p.show;
    p = current;
    p.show = kept_show;
  }
  // Comes after the replacement, as the show command kept there may also be the minimised one.
  if (p.show == show_minimised) p.show = show_restore;
  return p;
}

bool WriteWindowPlacement(const window_placement& p) {
  CRegistryKey key(reg::hive::current_user, options_key, true);
  if (!key.IsOpen()) return false;
  const std::pair<const char*, int> values[] = {
      {"show", p.show},         {"flags", p.flags},        {"minposx", p.min_x},
      {"minposy", p.min_y},     {"maxposx", p.max_x},      {"maxposy", p.max_y},
      {"left", p.normal.left},  {"top", p.normal.top},     {"right", p.normal.right},
      {"bottom", p.normal.bottom}};
  bool ok = true;
  // The write stands before the "&& ok", so the remaining values are still written after one has
  // failed.
  for (const auto& [name, value] : values)
    ok = key.WriteDword(section, name, static_cast<uint32_t>(value)) && ok;
  return ok;
}

}  // namespace qr::desktop
