#pragma once
// The one message box of the tray: a text, the buttons of a prompt_table button set, the
// application title as caption. Closing it without a button (the window's close, Escape)
// answers the set's safe button (closed_answer), never Yes, Retry or Ignore.

#include <functional>
#include <string>

#include <wx/dialog.h>

#include "monitor/prompt_table.h"

namespace qr::monitor {

class message_box : public wxDialog {
 public:
  using on_answer = std::function<void(prompt_answer)>;

  // Shows the box without blocking the event loop; `answered` runs once with the button
  // pressed, from the loop, and the box then goes.
  static void show(const std::string& text, button_set buttons, bool foreground,
                   on_answer answered);
  // Shows the box modally and returns the button pressed.
  static prompt_answer ask(const std::string& text, button_set buttons, bool foreground = true);

 private:
  message_box(const std::string& text, button_set buttons, bool foreground);
  void finish(prompt_answer answer);

  button_set buttons_;
  on_answer answered_;
  bool done_ = false;
};

}  // namespace qr::monitor
