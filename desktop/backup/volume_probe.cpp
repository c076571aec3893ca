/*
 * Turns a volume probe's result into the message the user sees, and probes once more where that
 * message offers Retry. message_for chooses the text and the buttons; probe_drive runs the probe
 * and the exchange with the user around it.
 */
#include "desktop/backup/volume_probe.h"

#include "desktop/app/desktop_texts.h"
#include "platform/fs/volume_info.h"

namespace qr::desktop {

std::optional<probe_message> message_for(fs::result r) {
  switch (r) {
    case fs::ok:
      return std::nullopt;
    case fs::access_denied:
      return probe_message{text_id::drive_access_denied, box_buttons::ok, true};
    case fs::path_not_found:
    case fs::invalid_drive:
    case fs::bad_netpath:
      return probe_message{text_id::drive_missing, box_buttons::retry_cancel};
    case fs::not_ready:
      return probe_message{text_id::no_media, box_buttons::retry_cancel};
    default:
      return std::nullopt;
  }
}

bool probe_drive(std::u16string_view root, const ask_fn& ask, const probe_fn& probe) {
  const probe_fn volume = probe ? probe : [](std::u16string_view r) {
    fs::volume_information info;
    return fs::get_volume_information(r, info);
  };
  const fs::result first = volume(root);
  if (first == fs::ok) return true;
  const std::optional<probe_message> message = message_for(first);
  // A failure without a message, or an empty `ask`, gives a silent false. The test on `ask` must
  // come before the call below, since calling an empty std::function throws.
  if (!message || !ask) return false;
  if (ask(*message) != box_answer::retry || message->buttons != box_buttons::retry_cancel)
    return false;
  if (volume(root) == fs::ok) return true;
  ask(probe_message{text_id::retry_failed, box_buttons::ok});
  return false;
}

}  // namespace qr::desktop
