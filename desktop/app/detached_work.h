#pragma once
// Threads the program starts and never joins, because what they wait on may never answer (a
// count held in the listing of a folder on a mount gone away, a test mail to a server that
// never replies): the window goes at once and the thread ends by itself when let go. While
// one runs, the program's end must not run its static destructors or close its tables under
// it, nor can a leak check stop a thread held inside the kernel: the end asks `running()`
// and, when one is, ends the process at once once its settings are stored.

#include <functional>

namespace qr::desktop {

class detached_work {
 public:
  // Runs `work` on a thread of its own that nobody joins. It counts as running from this call
  // until `work` has returned and what it held has gone. Any thread may call it.
  static void start(std::function<void()> work);

  // The threads started so that are still running.
  static int running();
};

}  // namespace qr::desktop
