#pragma once
// What the whole desktop program shares, one object per process: the engine connection and
// its records, the tray link, the option records and device tables, the program folder and
// the flags the views read. The application object fills it at start-up; views, dialogs and
// the job-start routine reach it through desktop_state::get(). User-interface thread only.

#include <string>

#include "desktop/app/device_settings.h"
#include "desktop/app/engine_session.h"
#include "desktop/app/filter_lists.h"
#include "desktop/app/options_record.h"
#include "desktop/app/window/engine_link.h"

namespace qr::desktop {

class desktop_state {
 public:
  static desktop_state& get();

  std::string program_folder;  // ~x as a host path
  engine_session engine;       // EngineStatus, EngineDevices, EnginePlugins
  engine_link link;            // ConnectEngine

  OptionsRecord default_options;  // DefaultOptions
  OptionsRecord job_options;      // JobOptions
  bool editing_job_options = false;  // EditingJobOptions: the option pages edit job_options
  DeviceSettingsTable default_devices{};  // DefaultDeviceSettings
  DeviceSettingsTable job_devices{};      // JobDeviceSettings
  filter_lists filters;          // DefaultExcludeLines, DefaultIncludeLines
  std::string windows_base;      // the "DR" group's WINBASE

  int job_modified = 0;
  std::string typed_key;  // the key last given for an enciphered set (g_typedKey)  // the backup job shown has unsaved changes (SetModifiedMark)

 private:
  desktop_state();
};

}  // namespace qr::desktop
