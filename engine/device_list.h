#pragma once
// The device list clients read through QrGetDevices: every drive letter that can hold set
// files, with its label, file system, serial and space. There is no disc library and no tape
// layer yet, so no disc writer and no tape drive is listed (a CD-ROM drive without a writer
// is left out, as always).
//
// The process keeps the first list it builds and hands that copy out again; only a rebuild or
// the refresh of one entry changes it.

#include <cstdint>
#include <string_view>

#include "service/control_records.h"

namespace qr::engine {

// Copies the process's list into `list`, building it first when this process has none.
void ensure_device_list(_QR_DEVICES& list);
// Builds the list again from the drives as they are now.
void rebuild_device_list(_QR_DEVICES& list);
// Reads entry `entry`'s volume facts again (nothing for a number outside the list) and blanks
// the command area.
void refresh_device_entry(_QR_DEVICES& list, int entry);

// The number of a backup set id text: up to 8 hexadecimal digits, the first the most
// significant; a character from '*' to '?' counts as its low four bits. 0 for no digits.
uint32_t parse_backup_set_id(std::string_view text);

}  // namespace qr::engine
