#pragma once
// The control interface on the bus: the service's well-known name, the control object's path,
// the control interface with its methods in their fixed order, and the event interface
// through which a client registers its prompt sink. Records travel as byte arrays of exactly
// their size (service/control_records.h).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ipc/bus_server.h"

namespace qr::host {

inline constexpr char bus_name[] = "org.quorlith.Quorkeeper";
inline constexpr char object_path[] = "/org/quorlith/Quorkeeper/QrCtrl";
inline constexpr char control_interface[] = "org.quorlith.Quorkeeper.IQrCtrl";
inline constexpr char events_interface[] = "org.quorlith.Quorkeeper.IQrCtrlEvents";
// The interface a client's sink object offers (CommandMsg).
inline constexpr char sink_interface[] = "org.quorlith.Quorkeeper._IQrCtrlEvents";

// Caller tags of _QR_ENVIRONMENT.pMsgProc: the service's own start-up, and the tray monitor
// registering as its user's prompt sink.
inline constexpr int32_t startup_caller_tag = 0x51537475;
inline constexpr int32_t monitor_caller_tag = 0x514D6F6E;

// The control interface's 40 methods, in order, then the event interface.
const ipc::interface_spec& control_methods();
const ipc::interface_spec& event_methods();

// Whether a disc method changes a drive, its disc or the image being built (operators only,
// and never while a job runs).
bool changes_a_drive(const std::string& member);

}  // namespace qr::host
