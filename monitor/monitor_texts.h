#pragma once
// The tray monitor's own texts, by the string ids the rest of the system knows them by.

#include <cstdint>
#include <string>

namespace qr::monitor {

// The caption of every box and the tray icon's tip.
inline constexpr char app_title[] = "Quorkeeper Service";
inline constexpr char another_instance_text[] =  // 200
    "Another instance of this program is already running.";
inline constexpr char cannot_connect_text[] = "Cannot connect to the Backup service.";  // 181
// Asked before a stop that would end a running job.
inline constexpr char stop_running_job_text[] =
    "A job is running. Stopping the Backup Service ends it.\nStop the service anyway?";

// 57351 with the failed request's result.
std::string stop_failed_text(int32_t error_code);

}  // namespace qr::monitor
