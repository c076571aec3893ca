#pragma once
// Every top-level window the display maps while the watch lasts, by its title, as the X server
// reports it on a connection of the watch's own. A window that shows only a moment (the tray's
// job-end notice stands three seconds) is seen however late a busy machine lets the test look,
// which a search of the windows there are now (find_windows) cannot promise.

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/harness/patience.h"

namespace qr::gui_test {

class window_watch {
 public:
  // Starts watching the display of $DISPLAY.
  window_watch();
  ~window_watch();
  window_watch(const window_watch&) = delete;
  window_watch& operator=(const window_watch&) = delete;

  // Whether the display could be watched.
  bool watching() const { return watching_; }
  // Waits up to `patience` for a window whose title matches `title` (a regular expression) to
  // have been shown since the watch began; whether one was.
  bool seen(const std::string& title, std::chrono::milliseconds patience = event_patience);

 private:
  void run();
  void note_title(unsigned window);

  struct connection;
  connection* x_ = nullptr;
  bool watching_ = false;
  bool stop_ = false;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> titles_;
  std::thread thread_;
};

}  // namespace qr::gui_test
