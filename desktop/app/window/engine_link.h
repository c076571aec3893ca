#pragma once
// ConnectEngine: makes sure the user's tray monitor runs and is ready, and, when asked, that
// the program's engine connection answers. The tray is started by absolute path from this
// program's own folder with "/Quiet", or asked to reconnect when the service has gone; the
// wait for its readiness (up to a minute, one probe a second) runs on a timer behind a busy
// box with Cancel (captioned wait_caption), never as sleeps on the user-interface thread.

#include <string>

#include <wx/window.h>

#include "desktop/app/engine_session.h"
#include "desktop/app/monitor_link.h"
#include "desktop/app/window_titles.h"

namespace qr::desktop {

enum class connect_result {
  connected,
  monitor_not_ready,  // the tray never became ready (506 shown), or the user cancelled
  engine_failed       // the engine connection failed: no message (error() says why)
};

class engine_link {
 public:
  // `monitor_program`: the tray's program file; `home`: the program folder Open passes on.
  engine_link(engine_session& engine, std::string monitor_program, std::string home);

  connect_result ConnectEngine(bool with_engine, wxWindow* parent);
  const std::string& error() const { return engine_.error(); }
  // The tray's program file (tests start the build's own).
  void set_monitor_program(std::string program) { monitor_.set_program(std::move(program)); }

 private:
  engine_session& engine_;
  monitor_link monitor_;
  std::string home_;
};

}  // namespace qr::desktop
