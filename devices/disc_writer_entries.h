#pragma once
// The device list's disc writer entries: a CD-ROM drive letter is a destination only when the
// disc library writes with the drive behind it, and its entry carries the drive's name, the
// disc in it and the writer's capabilities.

#include "devices/device_list.h"

namespace qr::dev {

// Fills entry i as the disc writer of drive `letter`; false when no writer has that letter
// (the entry is then left for the next drive).
bool fill_disc_writer_entry(QR_DEVICES& table, int i, char letter);
// Reads the disc and the capabilities of the writer of entry i (its drive number in id[i]).
void refresh_disc_writer_entry(QR_DEVICES& table, int i);

}  // namespace qr::dev
