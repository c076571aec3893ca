#include "desktop/app/monitor_link.h"

#include "control/desktop_objects.h"
#include "desktop/app/program_start.h"
#include "platform/sync/event.h"
#include "platform/sync/semaphore.h"
#include "platform/sync/user_object_name.h"

namespace qr::desktop {
namespace {

bool exists_event(const std::string& name, sync::object_home home = sync::object_home::own) {
  sync::event e;
  return e.open_to_watch(name, home) == sync::status::ok;
}

}  // namespace

monitor_link::monitor_link(std::string program) : program_(std::move(program)) {}

bool monitor_link::tray_runs() const {
  sync::semaphore tray;
  return tray.open(sync::per_user_name(control::monitor_instance_name)) == sync::status::ok;
}

monitor_start monitor_link::ensure_running() {
  switch (StartProcessUnlessRunning(control::monitor_instance_name, program_,
                                    {control::monitor_quiet_switch}, &started_pid_)) {
    case start_result::started:
      seen_running_ = false;
      return monitor_start::started;
    case start_result::failed:
      seen_running_ = false;
      return monitor_start::start_failed;
    case start_result::already_running:
      break;
  }
  seen_running_ = true;
  // "Global\hevQrStarted" and "hevQrStarted" are one name here.
  if (exists_event(control::service_started_event_name, sync::object_home::service))
    return monitor_start::running;
  // The service behind the tray has gone: the tray withdraws its readiness and connects again.
  sync::event request;
  if (sync::succeeded(request.create(sync::per_user_name(control::reconnect_event_name),
                                     sync::reset_mode::automatic, false)))
    request.set();
  return monitor_start::reconnect;
}

monitor_probe monitor_link::probe() {
  if (monitor_ready()) return monitor_probe::ready;
  // A tray that started and ended again (it could not reach the service and said so) will
  // not become ready; there is no point in waiting out the minute.
  if (started_pid_ > 0 && process_ended(started_pid_)) return monitor_probe::ended;
  if (tray_runs()) {
    seen_running_ = true;
  } else if (seen_running_) {
    return monitor_probe::ended;
  }
  return monitor_probe::waiting;
}

bool monitor_ready() {
  return exists_event(sync::per_user_name(control::ctrl_init_event_name));
}

}  // namespace qr::desktop
