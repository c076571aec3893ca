#pragma once
// Opening a file by Windows path so that it never leaves the drive that holds it. The file
// layer owns the one implementation (platform/fs/drive_open.h); this name stays for the
// foundation's callers.

#include "platform/fs/drive_open.h"

namespace qr {

using fs::open_in_drive;

}  // namespace qr
