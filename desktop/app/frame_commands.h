#pragma once
// The main frame's command ids and view types. The ids are the program's own and stay fixed:
// the welcome page's links, the view bar and the accelerators all name commands by them.
// Windows and menus carry them as window_id(command).

namespace qr::desktop {

// The main views, by the type SwitchView takes. Type 1 is the wizard: it shows no view.
enum view_type : int {
  welcome_view = 0,
  wizard_view = 1,
  backup_view = 2,
  restore_view = 3,
  logs_view = 4,
  schedule_view = 5,
  device_view = 6,
};
inline constexpr int view_type_count = 7;

namespace cmd {
// File
inline constexpr int new_job = 57600;
inline constexpr int open_job = 57601;
inline constexpr int save_job = 57603;
inline constexpr int save_job_as = 57604;
inline constexpr int print = 57607;
inline constexpr int recent_file_first = 57616;
inline constexpr int recent_file_last = 57631;
inline constexpr int exit = 57665;
inline constexpr int run_backup_job = 32858;
inline constexpr int import_file = 31006;
inline constexpr int import_tape = 32857;
// Run
inline constexpr int run_backup = 32802;
inline constexpr int run_restore = 32803;
inline constexpr int run_wizard = 32804;
// View menu, and the view bar's buttons
inline constexpr int view_welcome = 31000;
inline constexpr int view_backup = 31001;
inline constexpr int view_restore = 31002;
inline constexpr int view_logs = 31003;
inline constexpr int view_schedule = 31004;
inline constexpr int view_device = 31005;
inline constexpr int bar_welcome = 31007;
inline constexpr int bar_backup = 31008;
inline constexpr int bar_restore = 31009;
inline constexpr int bar_logs = 31010;
inline constexpr int bar_schedule = 31011;
inline constexpr int bar_wizard = 31012;
inline constexpr int bar_device = 31013;
inline constexpr int welcome_restore = 32808;  // the welcome page's restore link
inline constexpr int welcome_wizard = 32819;   // the welcome page's wizard link
inline constexpr int global_settings = 32780;
// Tools
inline constexpr int boot_disc = 32848;
inline constexpr int tools_unused = 32859;
// Help
inline constexpr int help_finder = 57667;
inline constexpr int help = 57670;
inline constexpr int context_help = 57669;
inline constexpr int help_index = 57671;
inline constexpr int web_product = 32785;
inline constexpr int web_upgrade = 32784;
inline constexpr int web_sales = 32783;
inline constexpr int web_support = 32782;
inline constexpr int web_online_center = 32807;
inline constexpr int about = 57664;
// Edit and pane commands of the accelerator table, handled by the views
inline constexpr int undo = 57643;
inline constexpr int cut = 57635;
inline constexpr int copy = 57634;
inline constexpr int paste = 57637;
inline constexpr int next_pane = 57680;
inline constexpr int previous_pane = 57681;
}  // namespace cmd

// The toolkit takes window and menu ids below 0x8000 only: a command above that range is
// given the id of its low 15 bits (57600 becomes 24832, 32780 becomes 12), which meets no
// other command's.
constexpr int window_id(int command) { return command & 0x7FFF; }
// The command of a window id (the inverse of window_id for the program's commands).
int command_of(int window_id);

// The view type a view command or view-bar button shows (wizard_view for the wizard's), or -1.
int view_of_command(int id);
// The view-bar button of a view type.
int bar_button_of(int type);
// The view that carries out a command the frame passes on (Run Backup, Save, Print, ...), or
// -1 for a command that is not passed on.
int view_handling(int id);

// The addresses behind the On The Web commands; "" for another id.
const char* web_page_of(int id);

}  // namespace qr::desktop
