#include "desktop/app/window/engine_link.h"

#include "desktop/app/desktop_texts.h"
#include "desktop/app/window/busy_wait.h"
#include "desktop/app/window/message.h"

namespace qr::desktop {

engine_link::engine_link(engine_session& engine, std::string monitor_program, std::string home)
    : engine_(engine), monitor_(std::move(monitor_program)), home_(std::move(home)) {}

connect_result engine_link::ConnectEngine(bool with_engine, wxWindow* parent) {
  const monitor_start start = monitor_.ensure_running();
  // The service behind an old connection has gone when the tray has to reconnect.
  if (start == monitor_start::reconnect) engine_.forget();
  int attempts = 0;
  bool ended = start == monitor_start::start_failed;  // nothing to wait for
  const bool ready = ended || busy_wait::run(
      parent, wait_caption, "Waiting for the Quorkeeper Service monitor to connect...",
      [&] {
        const monitor_probe p = monitor_.probe();
        ended = p == monitor_probe::ended;
        return p != monitor_probe::waiting || ++attempts >= wait_attempts;
      },
      wait_interval_ms);
  if (!ready) return connect_result::monitor_not_ready;  // the user cancelled the wait
  if (ended || !monitor_ready()) {
    // The bus's own answer says why, where the program can reach the bus at all.
    std::string detail;
    if (!engine_.connect(home_)) detail = engine_.error();
    show_message(parent, text_id::service_unavailable, wxOK | wxICON_WARNING, detail);
    return connect_result::monitor_not_ready;
  }
  if (!with_engine) return connect_result::connected;
  return engine_.connect(home_) ? connect_result::connected : connect_result::engine_failed;
}

}  // namespace qr::desktop
