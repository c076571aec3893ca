#pragma once
// The status images of the schedule lists, indexed by state code (schedule_codes.h): image 0
// is the plain row image of the name column, 1 to 9 the states; Released shares Complete's.

#include <wx/imaglist.h>

namespace qr::desktop::schedule {

// A new list of 32 x 32 images; the caller owns it.
wxImageList* make_status_images();

}  // namespace qr::desktop::schedule
