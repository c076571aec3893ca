#pragma once
// What a starting job log records about itself: the system line and the status file.

#include <cstdint>
#include <string>

#include "foundation/os_info.h"
#include "foundation/unistr.h"

namespace qr {

// "vendor system, ver major.minor(two digits).build product service-pack".
unistr log_opsys_text(const os_info& os);

// Writes the status file (log_status_path, its folders created) as a keylist XML file with
// "logfile", "build", "start" (the long text of the start time, two blanks and its ISO text in
// brackets) and "opsys". "" when it was written, else a text naming the file and why not
// (the file's place is shared: another user's link or named pipe there is refused).
std::string save_log_status(const unistr& log_file, int64_t start_instant, const unistr& opsys);

}  // namespace qr
