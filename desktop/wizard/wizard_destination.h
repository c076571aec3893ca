#pragma once
// The destination and name page without its window: the device list made from the engine's
// devices and the wizard's remembered destination, the destination text that follows the
// device and the job name, and the checks of Next. The page's window shows `fields` and
// asks the user where these functions say so.
//
// The remembered wizard destination (Wiz_Defa_Bck_Dest_*) lives in both option records and
// outlives the wizard; the page starts from it next time.

#include <functional>
#include <string>
#include <vector>

#include "control/control_records.h"
#include "desktop/app/device_settings.h"
#include "desktop/app/options_record.h"
#include "desktop/backup/backup_devices.h"
#include "desktop/wizard/backup_wizard_job.h"

namespace qr::desktop {

struct destination_fields {
  std::vector<device_row> rows;  // the device list's entries with their item data
  std::vector<disk_device> disks;
  int selected = -1;                   // the selected entry, -1 none
  int kind = no_device_kind;           // the kind of the entry last settled (m_kind)
  int selected_kind = no_device_kind;  // the kind "Select..." passes on
  std::string name;
  std::string destination;
  bool destination_enabled = true;
  bool select_enabled = true;
  // The tape write-mode controls show the device's stored settings; outside the DR road only.
  bool tape_controls = false;
  bool auto_format = false;
  bool append = false;
  bool tape_warning = false;        // the DR road to a tape drive
  std::string consented_overwrite;  // the set file the user agreed the job may replace

  bool no_devices() const { return rows.size() == 1 && rows[0].kind == no_device_kind; }
  std::string entry_text() const;
};

struct destination_context {
  const _QR_DEVICES* devices = nullptr;
  const DeviceSettingsTable* device_settings = nullptr;  // record i for device i
  OptionsRecord* job_options = nullptr;
  OptionsRecord* defaults = nullptr;
  // A Windows path, the default place of a disk set: the program folder, or on an installed
  // system (where members may not write it) the user's own folder for sets (own_sets_folder.h).
  std::string program_folder;
  int operation = 1;
};

// Empties and fills the device list, selects the remembered device and settles the
// destination (the device-changed step).
void fill_destination_devices(destination_fields& page, const destination_context& context);

// A device was chosen (or the list was filled): the destination and the tape controls follow.
void destination_device_changed(destination_fields& page, const destination_context& context);

// Each keystroke in the name: the destination's file part follows it.
void destination_name_changed(destination_fields& page);

// The name lost the focus: 364 when it is empty (the focus goes back), else 0 and the
// destination takes the name.
int destination_name_left(destination_fields& page, const destination_context& context,
                          wizard_job& job);

// The destination lost the focus: the set file the destination names (completed with the
// name and ".qk7"), to be asked about when it exists; empty when there is nothing to check.
struct destination_left_result {
  std::string set_path;
  bool disk = false;  // a disk destination: the remembered on-disk path follows it too
};
destination_left_result destination_left(destination_fields& page,
                                         const destination_context& context);
// Remembers the checked set path in both option records. `agreed`: no file was there, or the
// user agreed that the job replace it (only recorded: the file stays until the job runs).
void remember_destination(destination_fields& page, const destination_context& context,
                          const destination_left_result& left, bool agreed, bool existed);

// The Media View dialog's choice of `location`: the device entries on its drive are
// selected, and the destination becomes the location with the job's set file.
void apply_media_choice(destination_fields& page, const destination_context& context,
                        std::string location);

// Next: the job takes the name, device and destination; the first check that fails keeps
// the page (93, 323, 419, the name's length, 320); a job file of the name asks 360 first.
struct destination_verdict {
  int refusal = 0;
  bool focus_name = false;
  bool focus_destination = false;
  bool ask_overwrite = false;  // ask 360; No shows 365 and keeps the page
};
// `jobs_folder`: the backup jobs folder (a host path ending in "/").
destination_verdict destination_next(const destination_fields& page,
                                     const destination_context& context,
                                     const std::string& jobs_folder, wizard_job& job);

}  // namespace qr::desktop
