#pragma once
// Events, named or unnamed. Setting a manual-reset event releases every thread blocked on it
// at that moment, even when a reset follows at once, and it stays set for later waiters until
// reset. Setting an auto-reset event releases one waiter (or the next one to come), and the
// event is reset by that release.

#include <string_view>

#include "platform/sync/object_access.h"
#include "platform/sync/object_folder.h"
#include "platform/sync/status.h"
#include "platform/sync/waitable.h"

namespace qr::sync {

enum class reset_mode { manual, automatic };

class event : public waitable {
 public:
  // Makes the event (an empty name makes an unnamed one) in this process's own folder, or
  // opens the existing event of that name there (status::already_exists; its reset mode and
  // state stay as they are). `access`: how far the object group reaches into a new one
  // (object_access.h).
  status create(std::string_view name, reset_mode mode, bool initially_set,
                group_access access = group_access::none);
  // Opens an existing event of `home`: status::not_found when no process holds one of that
  // name. Only the owner of `home`'s folder opens its events so.
  status open(std::string_view name, object_home home = object_home::own);
  // Opens an existing manual-reset event only to wait on it: how the group opens an event of
  // the service's that it may not change. Such an event can be waited on, never set or reset
  // (access_denied), and a wait on an auto-reset one opened so fails, as taking its signal
  // would change it.
  status open_to_watch(std::string_view name, object_home home = object_home::own);

  status set();
  status reset();
};

}  // namespace qr::sync
