#pragma once
// What an options sheet edits and knows: the shell's two option records and two device
// tables, the engine's device list, and what the opening view hands the pages. The shell
// owns all of it; a sheet borrows it for as long as it is open.

#include <string>

#include "control/control_records.h"
#include "desktop/app/device_settings.h"
#include "desktop/app/filter_lists.h"
#include "desktop/app/options_record.h"

namespace qr::desktop::options {

struct option_session {
  OptionsRecord* default_options = nullptr;
  OptionsRecord* job_options = nullptr;
  DeviceSettingsTable* default_devices = nullptr;
  DeviceSettingsTable* job_devices = nullptr;
  const _QR_DEVICES* devices = nullptr;
  // The default filter lines the backup job sheet reloads after OK; may be null.
  filter_lists* default_lists = nullptr;
  // The job-settings flag: the pages edit the job record and table when set.
  bool job_settings = false;
  // Handed to the Devices page: the destination, its kind, the view's device and index.
  std::string destination;
  int destination_kind = -1;
  int current_device = -1;
  int selected_device = -1;
  std::string selected_device_text;

  OptionsRecord& options() const { return job_settings ? *job_options : *default_options; }
  DeviceSettingsTable& device_table() const {
    return job_settings ? *job_devices : *default_devices;
  }
};

}  // namespace qr::desktop::options
