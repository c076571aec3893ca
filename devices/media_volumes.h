#pragma once
// New catalogue volume ids for media. A new disk medium is numbered by the current time; two
// media taken within one second would share that number and the second would never be
// recorded, so a number the catalogue (or this process) has given already moves on to the
// next free one.

#include <cstdint>
#include <string>

namespace qr::dev {

// A volume id not yet used for media of `type`: the current time, or the next free number
// after it.
int32_t new_volume_id(int type);

}  // namespace qr::dev

namespace qr::dev {

// Deleting the row of a medium that is being overwritten, with the jobs recorded only on it.
// The catalogue's function for it is wired in by whoever has it; until then the old row stays
// and the overwritten medium is recorded under a new volume id.
using media_row_deleter = int (*)(int32_t volume_id);
void set_media_row_deleter(media_row_deleter deleter);
void delete_media_row(int32_t volume_id);

}  // namespace qr::dev

namespace qr::dev {

// The label of a medium named by nobody: the current local date and time as asctime writes
// it, without its line feed (24 characters).
std::string asctime_label();

}  // namespace qr::dev
