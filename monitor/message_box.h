#pragma once
// The tray's message boxes: a text and the buttons of a prompt_table button set, in the box
// every program here shows (desktop/controls/message_dialog.h), with the application title as
// caption. Closing it without a button (the window's close, Escape) answers the set's safe
// button (closed_answer), never Yes, Retry or Ignore; Return answers the set's first button.

#include <functional>
#include <string>

#include "monitor/prompt_table.h"

namespace qr::monitor::message_box {

using on_answer = std::function<void(prompt_answer)>;

// Shows the box without blocking the event loop; `answered` runs once with the button
// pressed, from the loop, and the box then goes.
void show(const std::string& text, button_set buttons, bool foreground, on_answer answered);
// Shows the box modally and returns the button pressed.
prompt_answer ask(const std::string& text, button_set buttons, bool foreground = true);

}  // namespace qr::monitor::message_box
