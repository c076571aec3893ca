#pragma once
// Counting semaphores, named or unnamed. A wait takes one unit of the count; a release adds
// units up to the maximum.

#include <cstdint>
#include <string_view>

#include "platform/sync/object_access.h"
#include "platform/sync/object_folder.h"
#include "platform/sync/status.h"
#include "platform/sync/waitable.h"

namespace qr::sync {

class semaphore : public waitable {
 public:
  // Makes the semaphore (empty name: unnamed) with 0 <= initial <= maximum, 0 < maximum, in
  // this process's own folder; or opens the existing one of that name there
  // (status::already_exists, counts unchanged). `access`: how far the object group reaches
  // into a new one (object_access.h).
  status create(std::string_view name, int32_t initial, int32_t maximum,
                group_access access = group_access::none);
  // Opens an existing semaphore of `home` (its folder's owner only).
  status open(std::string_view name, object_home home = object_home::own);

  // Adds count (above 0) units; status::too_many_posts, with nothing added, when the count
  // would pass the maximum. `previous`, when given, receives the count before.
  status release(int32_t count, int32_t* previous = nullptr);
};

}  // namespace qr::sync
