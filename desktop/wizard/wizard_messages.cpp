#include "desktop/wizard/wizard_messages.h"

#include "desktop/app/desktop_texts.h"

namespace qr::desktop {

std::string wizard_message_text(int id) {
  switch (id) {
    case wizard_message::disk_row:
      return "Disk";
    case wizard_message::no_devices:
      return "No Devices Found";
    case wizard_message::select_destination:
      return "You must select a destination.";
    case wizard_message::no_items:
      return "No backup items selected.  Please select items to backup.";
    case wizard_message::no_destination:
      return "No destination selected.  Please select a backup destination.";
    case wizard_message::default_job_name:
      return "My Backup";
    case wizard_message::name_empty:
      return "Please enter a backup job name.";
    case wizard_message::another_name:
      return "Please enter another backup job name to resolve save conflict.";
    case wizard_message::no_script_file:
      return "Please select a backup job file.";
    case wizard_message::my_documents:
      return "My Documents";
    case wizard_message::my_computer:
      return "My Computer";
    case wizard_message::wizard_suffix:
      return " Wizard";
    case wizard_message::disaster_recovery:
      return "Disaster Recovery";
    default:
      return string_text(id);
  }
}

}  // namespace qr::desktop
