/*
 * Two fixed step tables and the rules for reading them. A page's enum value becomes a row index,
 * which the label colouring compares with each row's position, so the enumerators and the table
 * rows must keep the same order.
 */
#include "desktop/wizard/road_map/road_map_steps.h"

namespace qr::desktop {
namespace {

constexpr int first_picture = 1810;
constexpr int first_bitmap = 325;
constexpr int last_bitmap = 329;

constexpr road_map_step backup_steps[] = {
    {first_picture, first_bitmap, 1514, "Select Items"},
    {first_picture + 1, first_bitmap + 1, 1515, "Destination"},
    {first_picture + 2, first_bitmap + 2, 1516, "Options"},
    {first_picture + 3, first_bitmap + 3, 1517, "Overview"},
    {first_picture + 4, first_bitmap + 4, 1518, "Complete"}};

// The restore pages show the first four pictures, in the same controls as the backup pages.
constexpr road_map_step restore_steps[] = {
    {first_picture, first_bitmap, 1576, "Source"},
    {first_picture + 1, first_bitmap + 1, 1577, "Items"},
    {first_picture + 2, first_bitmap + 2, 1578, "Destination"},
    {first_picture + 3, first_bitmap + 3, 1579, "Complete"}};

}  // namespace

// The span views a static array, so it stays valid for the whole run.
std::span<const road_map_step> backup_road_map() { return backup_steps; }
std::span<const road_map_step> restore_road_map() { return restore_steps; }

// The enumerator none has value 5, past the last row; -1 matches no index either, so every label
// turns grey.
int own_step_index(road_step own) { return own == road_step::none ? -1 : int(own); }
int own_step_index(restore_step own) { return int(own); }

road_map_colour road_map_label_colour(int index, int own) {
  if (index == own) return {0, 0, 0};
  return {128, 128, 128};
}

// Both bounds are valid: 329 gives 5, 330 gives 0.
int step_picture_number(int bitmap) {
  if (bitmap < first_bitmap || bitmap > last_bitmap) return 0;
  return bitmap - first_bitmap + 1;
}

}  // namespace qr::desktop
