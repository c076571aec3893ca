#pragma once
// The device list's tape drive entries: one per drive on a local bus that the tape API lists,
// and refreshing one from the set header of the tape it holds.

#include "devices/device_list.h"

namespace qr::dev {

// Adds the tape drives behind entry `next`, never past the table's last entry; `next` moves on.
void add_tape_drives(QR_DEVICES& table, int& next);
// Reads the label and set of the tape in the drive of entry i, as the drive holds it now:
// without waiting for a tape and without loading one from a changer, so that the drive is
// free again for a job as soon as its header is read. A drive that a job holds keeps its
// entry: opening it for status would rewind the tape under the job.
void refresh_tape_entry(QR_DEVICES& table, int i);

// The caps words of a tape entry.
enum tape_caps_word : int { caps_media_sequence = 0, caps_set_number = 1 };

}  // namespace qr::dev
