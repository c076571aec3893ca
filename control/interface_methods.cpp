#include "control/interface_methods.h"

#include "control/bus_names.h"

namespace qr::control {

const ipc::interface_spec& control_methods() {
  static const ipc::interface_spec spec{
      control_interface,
      {{"Open", "ay", ""},
       {"Close", "u", ""},
       {"GetDevices", "ay", "ay"},
       {"PluginQuery", "ay", "ay"},
       {"JobStop", "i", ""},
       {"JobGetStatus", "ay", "ay"},
       {"JobStart", "ay", "ay"},
       {"Progress", "i", ""},
       {"JobSetStatus", "ay", "ay"},
       {"GetStatus", "ay", "ay"},
       {"CdGetDriveCount", "", "i"},
       {"CdGetDriveVendor", "i", "s"},
       {"CdGetDriveLetter", "i", "s"},
       {"CdOpenDrive", "i", "i"},
       {"CdIsMediaLoaded", "", "i"},
       {"CdGetDiscFreeSpace", "", "i"},
       {"CdIsDiscEmpty", "", "i"},
       {"CdIsDiscReWritable", "", "i"},
       {"CdEraseDisc", "", "i"},
       {"CdWaitForErase", "", "i"},
       {"CdInsertIsoItem", "ss", "i"},
       {"CdWriteCD", "s", "i"},
       {"CdClearIsoImage", "", ""},
       {"CdRemoveIsoItem", "s", "i"},
       {"CdEject", "", ""},
       {"CdLoad", "", ""},
       {"CdGetStatus", "ay", "ay"},
       {"CdWaitForWrite", "", ""},
       {"JobGetInfo", "ay", "ay"},
       {"SetPriority", "ay", "ay"},
       {"GetPriority", "ay", "ay"},
       {"CdGetDriveName", "i", "s"},
       {"SendResponse", "i", ""},
       {"SchUpdate", "ay", "ay"},
       {"SchDisplayQueue", "ay", "ay"},
       {"SchGetSettings", "ay", "ay"},
       {"JobGetEmail", "ay", "ay"},
       {"SchControl", "i", ""},
       {"IsDrCompatible", "s", "i"},
       {"IsKeyCorrect", "ss", "i"},
       // Changes of shared state that members once made in the files themselves.
       {"CatalogChange", "ay", "ay"},
       {"JobLogDelete", "ss", "i"},
       {"JobStartWithScript", "ayh", "ay"},
       // CdEraseDisc erases quickly; the desktop's Erase Disc offers the full erase too.
       {"CdEraseDiscFull", "", "i"},
       // A member's own folder for disk sets, which only the service makes.
       {"OwnSetsFolder", "", "s"},
       // Which of the named sets the caller may take back from a shared device.
       {"SetsToTakeBack", "s", "s"}}};
  return spec;
}

const ipc::interface_spec& event_methods() {
  static const ipc::interface_spec spec{
      events_interface, {{"Advise", "s", "u"}, {"Unadvise", "u", ""}}};
  return spec;
}

}  // namespace qr::control
