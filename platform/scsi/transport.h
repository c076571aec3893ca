#pragma once
// The one way the device layer sends SCSI commands: to a real device through the generic
// SCSI driver, or to an emulated device chosen by configuration (device_config.h), both
// numbered on one set of buses. Real adapters come first, as sysfs lists them
// (sysfs_inventory.h); the emulated buses follow.
//
// Windows reached local devices through a host-adapter manager, an emulation of the NT
// control codes and direct port-driver access: none of them is built, since SG_IO reaches
// every local device. Devices on remote SCSI servers are not reached through this transport
// but by the device layer's own client (devices/remote/). The trace lines that went to a
// mailslot ("SSL:...") go to the debug channel.
//
// A transport is used by one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/scsi/scsi_command.h"
#include "platform/scsi/scsi_port.h"

namespace qr::scsi {

struct device_info {
  int adapter = 0;
  int target = 0;
  int lun = 0;
  uint8_t type = type_none;
  std::string where;  // "/dev/sgN" or the emulated device's folder
};

class transport {
 public:
  transport() = default;
  ~transport();
  transport(const transport&) = delete;
  transport& operator=(const transport&) = delete;

  // Lists the devices and opens them (with the caller's rights, which later threads keep
  // using); returns the support word: support_complete + the number of adapters, or
  // support_no_buses when there is none. Starting again lists afresh.
  uint32_t start();
  void close();

  uint32_t support_word() const { return support_; }
  int adapter_count() const { return adapters_; }
  const std::vector<device_info>& devices() const { return devices_; }

  // Runs the command on a device. An adapter beyond the count gives
  // request_invalid_adapter; an address without a device, request_no_device; a transfer
  // above max_transfer or a CDB longer than max_cdb, request_transport_failed (E2BIG)
  // without sending anything.
  outcome execute(int adapter, int target, int lun, const command& cmd);

 private:
  struct slot {
    device_info info;
    std::unique_ptr<scsi_port> port;
  };
  slot* find(int adapter, int target, int lun);

  uint32_t support_ = support_no_buses;
  int adapters_ = 0;
  std::vector<device_info> devices_;
  std::vector<slot> slots_;
};

}  // namespace qr::scsi
