#pragma once
// How drive-table entries meet the hardware: describing a found drive or changer from the
// master table, matching the user's entries to the hardware, and building the matched
// entries the system offers.

#include <cstdint>
#include <functional>
#include <optional>

#include "devices/scsi/drive_table.h"

namespace qr {

// A master entry describes a hardware entry: vendor equal (case counts), master model empty
// or contained in the hardware model, master revision empty or equal, master SCSI level 0 or
// not above the hardware's.
bool master_describes(const tape_drive_entry& master, const tape_drive_entry& hardware);
bool master_describes(const media_changer_entry& master, const media_changer_entry& hardware);

// Asks the drive for 12 bytes of MODE SENSE(6); the bytes returned, or fewer on failure.
using mode_sense_probe = std::function<std::vector<uint8_t>(int32_t address)>;

// The description of a hardware drive: from the first master entry that describes it, else
// from the drive's own block descriptor; none when neither gives one.
std::optional<tape_drive_entry> describe_drive(const drive_table& master,
                                               const tape_drive_entry& hardware,
                                               const mode_sense_probe& probe);
media_changer_entry describe_changer(const drive_table& master,
                                     const media_changer_entry& hardware);

// A user entry stands for a hardware entry: vendor, model and remote id equal, local address
// equal, user address -1 or the target and LUN equal, user revision empty or equal, user
// SCSI level 0 or equal.
bool user_matches(const tape_drive_entry& user, const tape_drive_entry& hardware);
bool user_matches(const media_changer_entry& user, const media_changer_entry& hardware);

// The matched entries: the user's settings with the hardware's identity; `hardware` is
// marked matched.
tape_drive_entry make_matched_drive(const tape_drive_entry& user, tape_drive_entry& hardware);
media_changer_entry make_matched_changer(const media_changer_entry& user,
                                         media_changer_entry& hardware);

// The first changer of `changers` on the same server, adapter and target as the drive
// becomes its changer (unit 0); false when there is none.
bool associate_changer(tape_drive_entry& drive, const std::vector<media_changer_entry>& changers);

// The current configuration of a described entry: the first named neither "Low density" nor
// "High density", else the first; -1 without configurations.
int default_config(const std::vector<drive_config>& configs);

}  // namespace qr
