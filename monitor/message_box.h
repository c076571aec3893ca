#pragma once
// The tray's message boxes: a text and the buttons of a prompt_table button set, in the box
// every program here shows (desktop/controls/message_dialog.h), with the application title as
// caption. Closing it without a button (the window's close, Escape) answers the set's safe
// button (closed_answer), never Yes, Retry or Ignore; Return answers the set's first button.

#include <functional>
#include <optional>
#include <string>

#include "monitor/prompt_table.h"

class wxWindow;

namespace qr::monitor::message_box {

using on_answer = std::function<void(prompt_answer)>;

// Shows the box without blocking the event loop; `answered` runs once with the button
// pressed, from the loop, and the box then goes. Its icon is `icon`, else the one of its
// buttons (icon_of). The box, which its owner may close (as its close box: the safe answer).
wxWindow* show(const std::string& text, button_set buttons, bool foreground,
               on_answer answered, std::optional<box_icon> icon = {});
// Shows the box modally and returns the button pressed.
prompt_answer ask(const std::string& text, button_set buttons, bool foreground = true,
                  std::optional<box_icon> icon = {});

}  // namespace qr::monitor::message_box
