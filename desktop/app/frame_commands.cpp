/*
 * Translates between command ids, window ids and view types with fixed tables. An id from a window
 * or menu must go through command_of first, since the cases below are written in full command ids.
 * The lookups hold no state, and an id they do not know yields -1 or an empty text.
 */
#include "desktop/app/frame_commands.h"

namespace qr::desktop {

int command_of(int id) {
  // The program's commands above 0x7FFF lie in 32768 ... 32859 (Run, Tools, the web pages)
  // and from 57600 (File New) up; their low 15 bits meet no command below that range.
  const bool high = (id >= 0 && id <= window_id(cmd::tools_unused)) ||
                    (id >= window_id(cmd::new_job) && id <= window_id(cmd::previous_pane));
  // Ids 0 to 91 and 24832 to 24913 get the high bit back, so 12 becomes 32780; 31000 lies in
  // neither range and is returned as it is.
  return high ? id | 0x8000 : id;
}

int view_of_command(int id) {
  switch (id) {
    case cmd::view_welcome: case cmd::bar_welcome:
      return welcome_view;
    case cmd::view_backup: case cmd::bar_backup:
      return backup_view;
    case cmd::view_restore: case cmd::bar_restore: case cmd::welcome_restore:
      return restore_view;
    case cmd::view_logs: case cmd::bar_logs:
      return logs_view;
    case cmd::view_schedule: case cmd::bar_schedule:
      return schedule_view;
    case cmd::view_device: case cmd::bar_device:
      return device_view;
    case cmd::bar_wizard: case cmd::welcome_wizard:
      return wizard_view;
    default:
      return -1;
  }
}

int bar_button_of(int type) {
  // Indexed by view_type, so the order must follow the enum: the wizard's button stands second.
  static constexpr int buttons[view_type_count] = {
      cmd::bar_welcome, cmd::bar_wizard,   cmd::bar_backup, cmd::bar_restore,
      cmd::bar_logs,    cmd::bar_schedule, cmd::bar_device};
  return type >= 0 && type < view_type_count ? buttons[type] : -1;
}

int view_handling(int id) {
  switch (id) {
    case cmd::run_backup: case cmd::save_job: case cmd::save_job_as: case cmd::print:
      return backup_view;
    case cmd::run_restore:
      return restore_view;
    default:
      return -1;
  }
}

const char* web_page_of(int id) {
  switch (id) {
    case cmd::web_product: return "https://quorlith.org/quorkeeper";
    case cmd::web_upgrade: return "https://quorlith.org/quorkeeper/upgrade";
    case cmd::web_sales: return "https://quorlith.org/contact";
    case cmd::web_support: return "https://quorlith.org/support";
    case cmd::web_online_center: return "https://quorlith.org";
    default: return "";
  }
}

}  // namespace qr::desktop
