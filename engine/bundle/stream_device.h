#pragma once
// How the bundle stream opens and closes its device: the open text, the status check that
// tells whether the open worked, and the close text that says how the set ended.

#include <string>

#include "devices/backup_device.h"
#include "foundation/unistr.h"

namespace qr::bundle {

// Span size the job gives when its script names none, in MB.
inline constexpr int default_span_mb = 2000;

// URL '|' mode '*' span size in KB (span_mb * 1024; 0 or less counts as the default).
unistr build_open_text(const unistr& url, const char* mode, int span_mb);

// Opens the device and asks for its status list. 0 opened; -2 the user cancelled a media
// prompt ("lasterr" "Aborted by user"); -1 any other failure. `lasterr` gets the device's
// failure text.
int open_and_check(dev::backup_device& device, const unistr& open_text, int flags,
                   const unistr& drive_path, const dev::prompt_sink& prompts, unistr& lasterr);

struct close_situation {
  bool stop_requested = false;  // an immediate or after-file stop was asked for
  bool disc_burn = false;
  bool disc_read = false;
  std::string activity;         // the job's operation text ("backupverify", "rebuild", ...)
};

// The close text for the device: "98" a stopped disc burn, "99" a disc read, "96" a backup
// that a verify follows, "95" a catalogue rebuild, "99" otherwise.
const char* close_text_for(const close_situation& situation);

}  // namespace qr::bundle
