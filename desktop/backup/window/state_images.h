#pragma once
// The check boxes of the tree and the list, drawn once as an image list of 16-pixel images
// whose index is the check state of the item's selection row:
//   0 blank, 1 empty box, 2 box with a blue check, 3 grey check on white (selected, some
//   content not), 4 grey check on a hatched ground (not selected, some content is),
//   5 hatched square without a box (not selectable).

#include <wx/imaglist.h>

namespace qr::desktop {

inline constexpr int check_image_size = 16;

// A new image list of the six images; the caller owns it (or assigns it to a control).
wxImageList* make_check_images();

}  // namespace qr::desktop
