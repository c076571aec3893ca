#pragma once
// The codes and texts of the device interface, named once for the whole device layer.

#include <cstdint>

namespace qr::dev {

// Type codes of a device write or read.
inline constexpr int type_data = 100;    // the bundle stream's blocks
inline constexpr int type_control = 99;  // "stat" written, the status list read back

// The control text that asks for the status list (sent with its NUL) and the room a caller
// gives the answer.
inline constexpr char control_stat[] = "stat";
inline constexpr int status_list_room = 1024;

// Bytes done of a data write when the user cancelled a media prompt or a span change failed.
inline constexpr int done_cancelled = -1;

// Names and values of the status list.
inline constexpr char status_device[] = "device";
inline constexpr char status_opened[] = "opened";
inline constexpr char status_lasterr[] = "lasterr";
inline constexpr char opened_tape[] = "tape://";
inline constexpr char opened_disk[] = "disk://";
inline constexpr char lasterr_tape[] = "Couldn't open tape device";
inline constexpr char lasterr_device[] = "Couldn't open device";
inline constexpr char lasterr_set_private[] =
    "Couldn't open device: the set file may be read only by the user who made it";
inline constexpr char lasterr_aborted[] = "Aborted by user";
inline constexpr char text_tape_unreadable[] = "Couldn't read the tape: the drive reported a read error\n";
// The tape's label (or the drive) and the tape's number in the set.
inline constexpr char text_tape_full[] =
    "The tape is full (%s, tape %d of the set) and no further tape was given: the set ends on it\n";

// URL schemes.
inline constexpr char scheme_remote[] = "remote://";
inline constexpr char scheme_tape[] = "tape://";
inline constexpr char scheme_disk[] = "disk://";
inline constexpr char scheme_disc[] = "disc://";

// Close texts.
inline constexpr char close_complete[] = "99";   // end of a complete set
inline constexpr char close_discard[] = "98";    // discard the disc staging folder
inline constexpr char close_full[] = "97";       // end of a set, the medium counts as full
inline constexpr char close_verify[] = "96";     // end of a set before its verify
inline constexpr char close_keep_tape[] = "95";  // keep a tape open for the next job
inline constexpr char close_span[] = "span";     // close before the next span
inline constexpr char close_eject_prefix = 'e';  // eject the removable medium after closing

// Results of the device layer's own operations (open steps, span changes, media requests).
enum device_result : int {
  device_ok = 0,
  device_failed = -1,
  device_cancelled = -2,   // the user answered a media prompt with cancel
  device_retry_disc = -3,  // ask for another disc
};

// Results of eject_volume.
enum eject_result : int {
  eject_ok = 0,
  eject_lock_failed = -2,
  eject_failed = -3,
  eject_unlock_failed = -4,
};

// Medium kinds of the catalogue's media rows.
enum media_type : int32_t {
  media_removable = 0,
  media_fixed_folder = 1,
  media_tape = 2,
  media_disc = 4,
  media_network_folder = 5,
};

}  // namespace qr::dev
