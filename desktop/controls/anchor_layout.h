#pragma once
// Anchors: how the edges of a form's controls follow the form when it is resized. Each edge
// moves by its factor times the form's change in width (left, right) or height (top, bottom):
// 0 keeps it fixed to the top-left corner, 1 moves it with the bottom-right corner. Rectangles
// are kept as floats so that many small changes add up no truncation error.

#include <vector>

namespace qr::desktop {

struct anchor_factors {
  float left = 0, top = 0, right = 0, bottom = 0;
};

struct anchor_rect {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// A control's new place, truncated toward zero as the window system takes it.
struct anchor_move {
  int id = 0;
  int x = 0, y = 0, width = 0, height = 0;
};

class anchor_layout {
 public:
  // Anchors the control `id` whose rectangle (in the form's client coordinates) is `place`.
  // A control anchored twice keeps its first rectangle and adds the factors.
  void add(int id, const anchor_factors& factors, const anchor_rect& place);
  bool has(int id) const;
  // Records the form's size before any change.
  void snapshot(int width, int height);
  // The moves for a form now `width` x `height`, taken as at least the snapshot's size;
  // controls whose edges do not move are left out.
  std::vector<anchor_move> arrange(int width, int height);
  void clear() { entries_.clear(); }
  int min_width() const { return min_width_; }
  int min_height() const { return min_height_; }

 private:
  struct entry {
    int id;
    anchor_factors factors;
    anchor_rect place;
  };
  std::vector<entry> entries_;
  int last_width_ = 0, last_height_ = 0;
  int min_width_ = 0, min_height_ = 0;
};

}  // namespace qr::desktop
