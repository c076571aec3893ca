#pragma once
// What "Make this backup Disaster Recovery compliant" selects in the backup table: the
// system state, the program database and every fixed disk, each ticked as a click on it
// would (its row recorded, OnCheck propagating down and up). The controls then copy the
// changed rows (take_changed_rows, check_toggle.h).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "control/control_records.h"
#include "desktop/backup/volume_probe.h"

namespace qr::desktop {

inline constexpr char dr_box_label[] = "&Make this backup Disaster Recovery compliant";
inline constexpr char dr_dialog_title[] = "DR Backup Selection";
inline constexpr char dr_question_text[] =  // text 1875
    "Selecting to make this a DR backup may alter your backup selection.  Do you want to "
    "continue?";
inline constexpr char dr_tape_warning_text[] =  // text 1874
    "WARNING:  Creating a Disaster Recovery backup to tape automatically overwrites the media "
    "in that device.";

// The drives of the fixed disks (device kind 1) of the engine's device list, in list order:
// the first two characters of each name ("C:").
std::vector<std::string> fixed_disks(const _QR_DEVICES& devices);

// The paths a DR backup ticks, in the order they are ticked.
std::vector<std::string> dr_paths(const _QR_DEVICES& devices);

// The tree's item id of a path (0 when the tree shows no such item).
using item_id_fn = std::function<uint32_t(const std::string& path)>;

// Ticks the DR paths in the backup table. A special item the tree does not show (no system
// state without its plug-in) is passed over. True when any row changed.
bool select_for_disaster_recovery(const _QR_DEVICES& devices, const item_id_fn& item_of,
                                  const ask_fn& ask);

// Whether the DR tape warning shows: a DR job on a tape drive (device kind 2).
bool dr_tape_warning_shown(int device_kind, bool dr_job);

}  // namespace qr::desktop
