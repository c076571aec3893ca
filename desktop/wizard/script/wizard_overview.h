#pragma once
// The wizard's overview page texts: the job as the pages collected it, or as a saved job's
// script reads back (its destination, device type, verification and compression).

#include <string>
#include <string_view>

namespace qr::desktop {

// What the overview takes from a saved script, line by line as the writers lay it out.
struct script_overview {
  std::string destination;  // the writedevice text after its last "/"
  std::string device;       // the operations element's devtype; empty without one
  bool compress = false;
  bool verify = false;
};

script_overview read_script_overview(std::string_view script_text);

// The wizard's choices the page shows.
struct overview_choices {
  std::string job_name;
  bool saved_script = false;
  std::string script_path;
  std::string device_name;
  std::string destination;
  int device_kind = 0;
  bool all_of_system_drive = false;
  std::string system_drive;  // "C:"
  bool all_local_drives = false;
  bool my_documents = false;
  std::string my_documents_path;  // the personal folder the choice takes, as the tree names it
  bool manual_selection = false;
  bool verify = false;
  bool backup_acl = false;
  bool compress = false;
  bool virus_scan = false;
  std::string virus_action;
};

// The page's value labels.
struct overview_texts {
  std::string job_name, device, destination, contents, options;
};

// The labels for `choices`; a saved script's file is read for its part. `first_showing` is
// true when the page is built, false when it is shown again after other pages moved on (a
// removable destination then shows only its file name).
overview_texts make_overview(const overview_choices& choices, bool first_showing);

}  // namespace qr::desktop
