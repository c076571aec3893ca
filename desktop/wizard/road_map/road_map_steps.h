#pragma once
// The steps of the wizard's two road maps. Every backup page after the operation page lists
// the five backup steps, every restore page the four restore steps; each step is a picture
// beside a label, and the label of the page's own step is black while the others are grey,
// so that the user sees where on the road the page lies.

#include <span>

namespace qr::desktop {

// The backup steps; none: the selection pages, where every step is grey.
enum class road_step { select_items, destination, options, overview, complete, none };
// The restore steps.
enum class restore_step { source, items, destination, complete };

struct road_map_step {
  int picture_id;  // the picture's control
  int bitmap;      // the picture it shows (step_picture_number)
  int label_id;    // the label's control
  const char* text;
};

std::span<const road_map_step> backup_road_map();
std::span<const road_map_step> restore_road_map();

// The index of a page's own step in its road map; -1 for none.
int own_step_index(road_step own);
int own_step_index(restore_step own);

struct road_map_colour {
  unsigned char red, green, blue;
};
// The colour of the label of step `index` on a page whose own step is `own` (an index or -1).
road_map_colour road_map_label_colour(int index, int own);

// The road-map pictures number the steps: picture 325 shows 1, up to 329 showing 5. Answers
// the number picture `bitmap` shows, 0 for any other id.
int step_picture_number(int bitmap);

}  // namespace qr::desktop
