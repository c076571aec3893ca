#pragma once
// The system-state plug-in's fixed texts, request codes and results.

#include <cstdint>

namespace qr::sysstate {

inline constexpr char plugin_tag[] = "$sys$sysstate://";
inline constexpr char plugin_scheme[] = "sysstate://";
inline constexpr char file_prefix[] = "sysfile://";
inline constexpr char bundle_name[] = "bndosstate";
inline constexpr char selection_item[] = "sysstate://System State";
inline constexpr char state_name[] = "System State";
inline constexpr char staging_name[] = "System";
inline constexpr char control_file_name[] = "Control.Dat";
inline constexpr char control_file_text[8] = {'S', 'y', 's', 'S', 't', 'a', 't', 'e'};

// Request codes (ASCII letters) of the transport's operation field.
enum request : int32_t {
  request_test = '#',
  request_bind = '?',
  request_backup = 'B',
  request_import = 'I',
  request_info = 'P',
  request_prepare = 'Q',
  request_restore = 'R',
  request_size = 'S',
  request_verify = 'V',
};

// Results of `operation`.
inline constexpr int handled = 0;
inline constexpr int not_mine = 1;

// Results of the drivers.
inline constexpr int driver_done = 1;
inline constexpr int driver_stopped = -1;

// Message level of failures; progress goes at level -1.
inline constexpr int level_failure = 6;
inline constexpr int level_progress = -1;

// iSysState of the shared job state.
inline constexpr int32_t sys_state_backed_up = 1;
inline constexpr int32_t sys_state_restored = 2;

}  // namespace qr::sysstate
