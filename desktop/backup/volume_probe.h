#pragma once
// Probing a drive before its item is recorded: a drive that does not answer is reported with
// a message box, and a drive without its medium may be probed once more.
//   access denied                       385, a warning with OK
//   no such drive or device             382, Retry and Cancel
//   not ready (no medium in the drive)  383, Retry and Cancel
// Retry probes again; a second failure shows 384 with OK. Whatever the answer, the caller
// records the item afterwards.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/fs/fs_codes.h"

namespace qr::desktop {

enum class box_buttons { ok, retry_cancel };
enum class box_answer { ok, retry, cancel };

struct probe_message {
  int id = 0;  // the text's id in the desktop's string table (desktop/app/desktop_texts.h)
  box_buttons buttons = box_buttons::ok;
  bool warning = false;  // an exclamation icon rather than an error icon
};

// Shows a message and answers the button pressed (a box closed without one answers Cancel
// where it has Cancel, else OK).
using ask_fn = std::function<box_answer(const probe_message&)>;
// The drive's answer to a probe.
using probe_fn = std::function<fs::result(std::u16string_view root)>;

// The message for a failed probe; none for success and for failures the tree passes over.
std::optional<probe_message> message_for(fs::result r);

// Probes `root` ("C:\") with `probe` (the drive's volume information by default) and talks
// to the user through `ask`. True when the drive answered, at first or on Retry.
bool probe_drive(std::u16string_view root, const ask_fn& ask, const probe_fn& probe = {});

}  // namespace qr::desktop
