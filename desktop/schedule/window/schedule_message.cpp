/*
 * Sends the schedule windows' messages to the hook while one is set, otherwise to a real box.
 */
#include "desktop/schedule/window/schedule_message.h"

#include "desktop/app/window/message.h"

namespace qr::desktop::schedule {
namespace {

// Built on first use, so it is ready for any caller.
message_hook& hook() {
  static message_hook h;
  return h;
}

}  // namespace

void set_message_hook(message_hook h) { hook() = std::move(h); }

int tell(wxWindow* parent, const std::string& text, long style) {
  if (hook()) return hook()(text, style);
  return show_text(parent, text, style);
}

}  // namespace qr::desktop::schedule
