#pragma once
// The window the desktop program shows while it starts: the product's name, its version and
// one status line that each step of the start-up rewrites. It has no title, so that nothing
// looking for the program's message boxes by their caption ever takes it for one.

#include <string>

#include "desktop/controls/small_controls.h"

class wxStaticText;

namespace qr::desktop {

namespace splash_id {
inline constexpr int status = 1000, version = 1001;
}

class splash_window : public CBitmapDialog {
 public:
  splash_window();
  // Writes the status line and paints the window at once: the start-up runs before the
  // program's event loop does.
  void show_status(const std::string& text);

 private:
  wxStaticText* status_ = nullptr;
};

}  // namespace qr::desktop
