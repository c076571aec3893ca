#pragma once
// The tray's connection to the service: its prompt sink, advised on the user's connection and
// registered with Open as the user's sink; the wait for the service's presence; and the
// per-user event "hevQrCtrlInit", which exists exactly while the tray is connected and tells
// the desktop program that its tray is ready.
//
// Everything runs on the user-interface thread. The bus is watched by the wx loop
// (control::bus_watch), prompts are answered from the loop (a deferred reply), and the waits
// are timers: the presence wait looks once a second, 61 times, and a watch looks once a
// second whether the service is still there, reconnecting when it comes back (also after an
// attempt that failed), and whether the desktop program asked for a reconnect. A service that
// goes away while the tray is connected to it (a crash, a restart that takes a while) is told
// at once, in a box that does not stop the watch, and the box goes when the service is back.
//
// The desktop program asks its user's tray to reconnect by setting the per-user auto-reset
// event reconnect_event_name (control/desktop_objects.h).

#include <cstdint>
#include <functional>
#include <memory>

#include <wx/timer.h>
#include <wx/weakref.h>
#include <wx/window.h>

#include "control/bus_watch.h"
#include "control/control_client.h"
#include "control/desktop_objects.h"
#include "control/event_sink.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"

namespace qr::monitor {

using control::ctrl_init_event_name;
using control::reconnect_event_name;
// Where the tray offers its sink on its connection.
inline constexpr char sink_path[] = "/org/quorlith/Quorkeeper/Monitor";

class engine_connection : public control::event_sink {
 public:
  using on_result = std::function<void(int)>;  // 0 connected, -1 not (message 181 shown)

  explicit engine_connection(control::client& connection);
  ~engine_connection() override;

  // Connects, starting the service by bus activation where it is installed, and calls `done`
  // from the loop once the service's presence is seen or the wait has failed.
  void connect(on_result done);
  // Withdraws the sink and readiness (Stop, and the program's end).
  void disconnect();

  bool service_up() const { return service_up_; }
  bool connected() const { return connected_; }
  bool job_in_progress();
  int disc_mode() const { return disc_mode_; }
  control::client& client() { return connection_; }

  // A stop was taken: the tray is no longer connected; the watch notices when it is down.
  void stop_taken();

  void CommandMsg(control::pending_prompt prompt) override;

 private:
  void presence_tick();
  void finish_connect(bool ok);
  void watch_tick();
  void drop();
  // Says once that the service cannot be reached, in a box that leaves the watch running.
  void tell_unreachable();

  control::client& connection_;
  std::unique_ptr<control::bus_watch> watch_bus_;
  uint32_t cookie_ = 0;
  bool advised_ = false;
  bool service_up_ = false;
  bool connected_ = false;
  bool reconnecting_ = false;
  int disc_mode_ = 0;
  int presence_attempts_ = 0;
  int retry_pause_ = 0;
  bool failure_told_ = false;
  // The box that says the service went away, while it is up: it goes when the service is back.
  wxWeakRef<wxWindow> outage_box_;
  on_result done_;
  sync::event started_, stopped_, ctrl_init_, reconnect_request_;
  wxTimer presence_timer_, watch_timer_;
};

}  // namespace qr::monitor
