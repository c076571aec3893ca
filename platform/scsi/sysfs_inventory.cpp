/*
 * Builds the device list in two passes, because an adapter number is only known once every
 * host:channel pair has been seen. The first pass reads each entry's device link and keeps those
 * with a usable address; the second numbers the pairs and fills in each node. A root that cannot
 * be opened gives an empty inventory, not an error.
 */
#include "platform/scsi/sysfs_inventory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <tuple>
#include <utility>

namespace qr::scsi {
namespace {

namespace fs = std::filesystem;

struct linux_address {
  int host, channel, target, lun;
};

// "H:C:T:L" (the last component of the device link).
bool parse_address(const std::string& name, linux_address& a) {
  // Catches anything after the fourth number: "2:0:1:0" converts four fields and passes,
  // "2:0:1:0x" converts five and is refused.
  char tail = 0;
  return std::sscanf(name.c_str(), "%d:%d:%d:%d%c", &a.host, &a.channel, &a.target, &a.lun,
                     &tail) == 4 &&
         a.host >= 0 && a.channel >= 0 && a.target >= 0 && a.lun >= 0;
}

uint8_t read_type(const fs::path& device) {
  std::ifstream in(device / "type");
  int type = -1;
  if (!(in >> type) || type < 0 || type > 0x1F) return 0x1F;
  return uint8_t(type);
}

}  // namespace

std::string sysfs_root() {
  const char* root = std::getenv("QR_SCSI_SYSFS");
  return root && *root ? root : "/sys/class/scsi_generic";
}

sg_inventory scan_sysfs(const std::string& root) {
  struct found {
    linux_address address;
    sg_node node;
  };
  std::vector<found> all;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(root, ec)) {
    const fs::path device = entry.path() / "device";
    const fs::path target = fs::read_symlink(device, ec);
    // Entries without a readable device link are passed over; a successful read clears ec again.
    if (ec) continue;
    found f{};
    if (!parse_address(target.filename().string(), f.address)) continue;
    if (f.address.target > 255 || f.address.lun > 255) continue;
    f.node.device = "/dev/" + entry.path().filename().string();
    f.node.type = read_type(device);
    f.node.host = f.address.host;
    f.node.channel = f.address.channel;
    f.node.target = f.address.target;
    f.node.lun = f.address.lun;
    all.push_back(std::move(f));
  }
  std::vector<std::pair<int, int>> pairs;
  // Only accepted entries count, so an adapter whose devices were all skipped gets no number.
  for (const auto& f : all) pairs.emplace_back(f.address.host, f.address.channel);
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

  sg_inventory inventory;
  inventory.adapters = int(pairs.size());
  for (auto& f : all) {
    // Each pair came from this same list, so the search always finds it exactly. Pairs 0:0, 2:0
    // and 2:1 become adapters 0, 1 and 2.
    const auto at = std::lower_bound(pairs.begin(), pairs.end(),
                                     std::make_pair(f.address.host, f.address.channel));
    f.node.adapter = int(at - pairs.begin());
    inventory.nodes.push_back(std::move(f.node));
  }
  std::sort(inventory.nodes.begin(), inventory.nodes.end(), [](const auto& a, const auto& b) {
    return std::tie(a.adapter, a.target, a.lun) < std::tie(b.adapter, b.target, b.lun);
  });
  return inventory;
}

}  // namespace qr::scsi
