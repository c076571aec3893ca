#pragma once
// The named objects by which the desktop program and the tray monitor of one user find each
// other. They are the user's own, in the user's folder of named objects
// (platform/sync/object_folder.h), where no other user can make or hold them. Each is a
// per-user name (platform/sync/user_object_name.h): pass it through sync::per_user_name
// before creating or opening it.
//
//   "Quorkeeper"          semaphore held while the user's desktop program runs
//   "QrQrMonitor"         semaphore held while the user's tray monitor runs (also the title of
//                         the tray's hidden window)
//   "hevQrCtrlInit"       event that exists exactly while the tray is connected to the service
//                         with its prompt sink registered: the desktop waits for it
//   "QrMonitorReconnect"  auto-reset event the desktop sets to ask a running tray to connect
//                         again (a named event like the others, so no session bus is needed)
//
// The service's presence events ("hevQrStarted", "hevQrStopped") are the service's, opened
// read-only from its folder (sync::object_home::service).

namespace qr::control {

inline constexpr char desktop_instance_name[] = "Quorkeeper";
inline constexpr char monitor_instance_name[] = "QrQrMonitor";
inline constexpr char ctrl_init_event_name[] = "hevQrCtrlInit";
inline constexpr char reconnect_event_name[] = "QrMonitorReconnect";
inline constexpr char service_started_event_name[] = "hevQrStarted";
inline constexpr char service_stopped_event_name[] = "hevQrStopped";

// The tray monitor's program file, beside the desktop program's.
inline constexpr char monitor_program_name[] = "qrmonitor";
// The switch that starts it without a window.
inline constexpr char monitor_quiet_switch[] = "/Quiet";

}  // namespace qr::control
