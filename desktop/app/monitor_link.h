#pragma once
// The desktop program's side of its user's tray monitor: making sure the tray runs (starting
// it, or asking a running one to connect again when the service has gone) and looking for
// its readiness event "hevQrCtrlInit". The names are those of control/desktop_objects.h.
//
// Nothing here waits: the window side probes once a second on a timer, behind a busy dialog
// with Cancel, up to wait_attempts probes.

#include <string>

namespace qr::desktop {

inline constexpr int wait_attempts = 61;
inline constexpr int wait_interval_ms = 1000;

enum class monitor_start {
  started,      // the tray was not running and has been started with "/Quiet"
  reconnect,    // it runs, the service's presence events are gone: it was asked to reconnect
  running,      // it runs and the service is there
  start_failed  // it was not running and could not be started
};

enum class monitor_probe {
  ready,    // "hevQrCtrlInit" exists
  waiting,  // not yet
  ended     // the tray this link started, or one seen running, has ended: it will never be ready
};

class monitor_link {
 public:
  // `program`: the tray's program file (an absolute path).
  explicit monitor_link(std::string program);

  void set_program(std::string program) { program_ = std::move(program); }

  // Step one: the tray runs, or is started, or is asked to reconnect.
  monitor_start ensure_running();
  // One probe of the wait.
  monitor_probe probe();

 private:
  bool tray_runs() const;

  std::string program_;
  bool seen_running_ = false;
  int started_pid_ = 0;  // the tray this link started, while it is waited for
};

// Whether the user's tray is ready now (its readiness event exists).
bool monitor_ready();

}  // namespace qr::desktop
