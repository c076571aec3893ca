#pragma once
// Events, named or unnamed. Setting a manual-reset event releases every thread blocked on it
// at that moment, even when a reset follows at once, and it stays set for later waiters until
// reset. Setting an auto-reset event releases one waiter (or the next one to come), and the
// event is reset by that release.

#include <string_view>

#include "platform/sync/status.h"
#include "platform/sync/waitable.h"

namespace qr::sync {

enum class reset_mode { manual, automatic };

class event : public waitable {
 public:
  // Makes the event (an empty name makes an unnamed one), or opens the existing event of that
  // name (status::already_exists; its reset mode and state stay as they are).
  status create(std::string_view name, reset_mode mode, bool initially_set);
  // Opens an existing event: status::not_found when no process holds one of that name.
  status open(std::string_view name);

  status set();
  status reset();
};

}  // namespace qr::sync
