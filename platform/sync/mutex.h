#pragma once
// Mutexes, named or unnamed, owned by a thread and recursive. When the owning thread ends
// (or its process is killed) without releasing, the mutex is abandoned: the next waiter gets
// it with wait_abandoned_0.

#include <string_view>

#include "platform/sync/object_folder.h"
#include "platform/sync/status.h"
#include "platform/sync/waitable.h"

namespace qr::sync {

class mutex : public waitable {
 public:
  // Makes the mutex (empty name: unnamed) in this process's own folder, owned by the calling
  // thread when initially_owned; or opens the existing one (status::already_exists), which is
  // then not taken. Nobody but its owner may open it.
  status create(std::string_view name, bool initially_owned);
  // Opens an existing mutex of `home` (its folder's owner only).
  status open(std::string_view name, object_home home = object_home::own);

  // Gives up one level of ownership; status::not_owner when the calling thread does not own it.
  status release();
};

}  // namespace qr::sync
