#pragma once
// The SCSI devices of the machine, as the generic SCSI driver lists them in sysfs.
//
// Each /sys/class/scsi_generic/sgN names its device "H:C:T:L" (host, channel, target, LUN).
// The sorted host:channel pairs are the adapters, numbered from 0, so a machine's numbering
// stays the same from one start to the next while its hardware does. The root is
// QR_SCSI_SYSFS when set (tests point it at a tree of their own), else the real one.

#include <cstdint>
#include <string>
#include <vector>

namespace qr::scsi {

struct sg_node {
  int adapter = 0;         // index of the host:channel pair
  int target = 0;
  int lun = 0;
  uint8_t type = 0x1F;     // peripheral device type from sysfs ("type"), 1Fh when unknown
  std::string device;      // "/dev/sgN"
  int host = 0;            // the Linux numbers, for messages
  int channel = 0;
};

struct sg_inventory {
  int adapters = 0;              // number of host:channel pairs
  std::vector<sg_node> nodes;    // sorted by adapter, target and LUN
};

// The root to scan: QR_SCSI_SYSFS, else "/sys/class/scsi_generic".
std::string sysfs_root();

// Scans `root`; entries whose device name cannot be read are skipped. Targets and LUNs above
// 255 do not fit the device layer's address word and are skipped too.
sg_inventory scan_sysfs(const std::string& root);

}  // namespace qr::scsi
