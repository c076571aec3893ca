#pragma once
// The tray icon's menu: its commands and which of them the service's state enables.

namespace qr::monitor {

enum tray_command : int {
  command_stop_service = 32769,
  command_about = 32770,
  command_start_service = 32771,
  command_exit = 32772,
  command_display_progress = 32780,
  command_run_desktop = 32781,
  // A double click on the icon: starts the desktop program, silently when it runs already.
  command_icon_double_click = 205,
};

// The toolkit takes menu ids below 32768: a menu item's id is its command less this offset.
inline constexpr int menu_id_offset = 32000;
constexpr int menu_id(tray_command c) { return c - menu_id_offset; }

struct tray_menu_state {
  bool start_service = false;
  bool stop_service = false;
  bool display_progress = false;
  bool run_desktop = false;
  // About and Exit are always enabled.
};

// Not up and connected: only Start Service. Up and connected: Run Quorkeeper, Display Progress
// while a job runs, and Stop Service for an administrator, whom alone the service lets stop it.
tray_menu_state menu_state(bool service_up, bool connected, bool job_in_progress,
                           bool administrator);

// Stop Service's item: for anyone else than an administrator it says, before a click, that
// the command is not theirs.
const char* stop_service_label(bool administrator);

}  // namespace qr::monitor
