#pragma once
// Where the control interface lives on the bus: the service's well-known name, the control
// object's path, the control interface, the event interface through which a client registers
// its prompt sink, and the interface that sink offers. Records travel as byte arrays of
// exactly their size (control/control_records.h).

#include <cstdint>

namespace qr::control {

inline constexpr char bus_name[] = "org.quorlith.Quorkeeper";
inline constexpr char object_path[] = "/org/quorlith/Quorkeeper/QrCtrl";
inline constexpr char control_interface[] = "org.quorlith.Quorkeeper.IQrCtrl";
inline constexpr char events_interface[] = "org.quorlith.Quorkeeper.IQrCtrlEvents";
// The interface a client's sink object offers (CommandMsg).
inline constexpr char sink_interface[] = "org.quorlith.Quorkeeper._IQrCtrlEvents";

// The service's systemd unit.
inline constexpr char service_unit[] = "qrhost.service";

// Caller tags of _QR_ENVIRONMENT.pMsgProc: the service's own start-up, and the tray monitor
// registering as its user's prompt sink.
inline constexpr int32_t startup_caller_tag = 0x51537475;
inline constexpr int32_t monitor_caller_tag = 0x514D6F6E;

// The environment variable naming a bus to use instead of the system bus (tests start a
// private one).
inline constexpr char bus_address_variable[] = "QR_BUS_ADDRESS";

}  // namespace qr::control
