/*
 * Puts real and emulated SCSI devices on one range of adapter numbers and passes each command to
 * the port at its address. start() fills the slots, sysfs devices first and configured ones after,
 * then derives the public device list and the support word. execute() checks the adapter and the
 * sizes before it looks up a slot; until start() has run the adapter count is 0, so it refuses
 * every address.
 */
#include "platform/scsi/transport.h"

#include <cerrno>

#include "foundation/debug_channel.h"
#include "platform/scsi/device_config.h"
#include "platform/scsi/emulated_device.h"
#include "platform/scsi/scsi_opcodes.h"
#include "platform/scsi/sg_device.h"
#include "platform/scsi/sysfs_inventory.h"
#include "platform/security/thread_identity.h"

namespace qr::scsi {
namespace {

// The device type an emulated folder declares (1Fh when it declares none we know).
uint8_t emulated_type(const std::string& folder) {
  const sec::service_scope as_service;
  const device_folder dir(folder);
  key_values settings;
  if (!settings.load(dir, settings_file)) return type_none;
  const auto device = make_emulated_device(settings);
  return device ? device->type() : uint8_t(type_none);
}

}  // namespace

transport::~transport() { close(); }

void transport::close() {
  slots_.clear();
  devices_.clear();
  adapters_ = 0;
  support_ = support_no_buses;
}

uint32_t transport::start() {
  close();
  const sg_inventory real = scan_sysfs(sysfs_root());
  for (const auto& node : real.nodes) {
    slot s;
    s.info = {node.adapter, node.target, node.lun, node.type, node.device};
    s.port = std::make_unique<sg_device>(node.device);
    slots_.push_back(std::move(s));
  }
  adapters_ = real.adapters;
  for (const auto& entry : configured_emulated_devices()) {
    slot s;
    // Emulated buses are shifted past the real ones: with 2 real adapters, bus 0 becomes adapter 2
    // and the count below rises to 3.
    s.info = {real.adapters + entry.bus, entry.target, entry.lun, emulated_type(entry.folder),
              entry.folder};
    s.port = std::make_unique<emulated_port>(entry.folder);
    if (s.info.adapter + 1 > adapters_) adapters_ = s.info.adapter + 1;
    slots_.push_back(std::move(s));
  }
  for (const auto& s : slots_) devices_.push_back(s.info);
  support_ = adapters_ > 0 ? support_complete + uint32_t(adapters_) : support_no_buses;
  dbg_printf("SSL:Get support returning %d busses", adapters_);
  return support_;
}

transport::slot* transport::find(int adapter, int target, int lun) {
  for (auto& s : slots_) {
    // If two entries share an address, the one listed first answers.
    if (s.info.adapter == adapter && s.info.target == target && s.info.lun == lun) return &s;
  }
  return nullptr;
}

outcome transport::execute(int adapter, int target, int lun, const command& cmd) {
  outcome out;
  if (adapter < 0 || adapter >= adapters_) {
    out.request = request_invalid_adapter;
    return out;
  }
  char unknown[32];
  dbg_printf("SSL:Request sent [%02d.%02d.%02d] - %s", adapter, target, lun,
             command_name(cmd.cdb[0], unknown));
  // Tested before the lookup, so an oversized or empty CDB gets this error even at an address
  // without a device.
  if (cmd.length > max_transfer || cmd.cdb_length > max_cdb || cmd.cdb_length == 0) {
    out.request = request_transport_failed;
    out.system_error = E2BIG;
    return out;
  }
  slot* s = find(adapter, target, lun);
  if (!s) {
    out.request = request_no_device;
    return out;
  }
  return s->port->execute(cmd);
}

}  // namespace qr::scsi
