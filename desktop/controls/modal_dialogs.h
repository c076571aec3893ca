#pragma once
// Ending a program from outside (SIGTERM at a logout, SIGHUP) whatever the user left open.
//
// A modal dialog, a file chooser, the print dialog, a pop-up menu and a drag each run a loop
// of their own inside the code that opened them, and that code goes on with its window when
// the loop returns. Ending the main loop does not end them, and a window destroyed beneath
// one of them is used again when it returns (or never returns: a pop-up menu of a window
// that has gone waits for ever). So they are ended from the innermost out, each as its
// Cancel or Escape would end it, one step at a turn of the event loop, and the windows go
// only once the main loop is the only loop left.
//
// A step is posted from the loop, never run in a timer's callback: a close that asks first
// (a box over the dialog) runs its box's loop inside the step, and the next step must still
// come to answer that box.

#include <functional>
#include <memory>

#include <wx/timer.h>

class wxDialog;

namespace qr::desktop {

// What is modal now, innermost first; `none` when only the main loop runs.
enum class modal_state {
  none,
  menu,            // a pop-up menu or a menu bar's menu is open
  toolkit_dialog,  // a dialog of the toolkit's own (file chooser, print dialog) runs
  dialog,          // a modal dialog of the program's runs
  drag,            // a drag of the program's runs
  unwinding,       // a loop was told to end and has not returned yet
};
modal_state innermost_modal();

// A program whose main window is a modal dialog (tapeconf): `dialog` is the main window and
// the loop that runs now the main loop. Called from a turn of the dialog's own loop; null
// forgets it.
void take_as_main_window(wxDialog* dialog);

// Ends the innermost modal state as its Cancel or Escape would: the state it ended (`none`:
// nothing modal was left). Call again at a later turn of the loop until it answers none.
modal_state end_innermost_modal();

// SIGTERM and SIGHUP as an end request: from start() on, the signals are taken and, once one
// came, the modal states are ended from the innermost out (a step at a time, posted from the
// loop), and `end` runs once no modal loop is left. `end` closes the main window or ends the main loop
// and answers true, or answers false when it cannot yet (no main window or loop yet: it is
// asked again at a later look). Whatever the end opens (a question) is ended as well.
class end_request_watch {
 public:
  explicit end_request_watch(std::function<bool()> end);
  ~end_request_watch();
  end_request_watch(const end_request_watch&) = delete;
  end_request_watch& operator=(const end_request_watch&) = delete;

  // Takes SIGTERM and SIGHUP from now on (what comes before the watch starts is seen once it
  // runs).
  static void take_signal();
  // Takes the signals and starts the watch.
  void start();
  void stop();
  // Whether an end was asked for.
  static bool asked();

 private:
  void look();

  std::function<bool()> end_;
  wxTimer timer_;
  // A step posted from the loop finds the watch gone when this has gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool step_posted_ = false;
  bool ended_ = false;
};

}  // namespace qr::desktop
