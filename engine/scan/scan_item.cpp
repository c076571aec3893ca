/*
 * Holds one slot, which remember_scan_item overwrites and both lookups check by exact path text. A
 * lookup misses before the first remember, after forget_scan_item and for any other path.
 */
#include "engine/scan/scan_item.h"

namespace qr::engine {
namespace {

struct scan_item {
  unistr path;
  file_info info;
  scanned_file found;
  bool held = false;
};

scan_item& memory() {
  static scan_item* const item = new scan_item;
  return *item;
}

}  // namespace

void remember_scan_item(const file_info& info, const unistr& path, const scanned_file* found) {
  memory().info = info;
  memory().path = path;
  // Without a find the old one is cleared, so it cannot be returned under the new path.
  memory().found = found != nullptr ? *found : scanned_file{};
  memory().held = true;
}

bool find_scan_item(const unistr& path, file_info& info) {
  const scan_item& m = memory();
  if (!m.held || m.path.view() != path.view()) return false;
  info = m.info;
  return true;
}

const scanned_file* scanned_item(const unistr& path) {
  const scan_item& m = memory();
  // An unreachable find gives null even while find_scan_item still succeeds for the same path.
  if (!m.held || m.path.view() != path.view() || !m.found.reachable()) return nullptr;
  return &m.found;
}

void forget_scan_item() {
  memory().held = false;
  // The folder is not held open for an item that is gone.
  memory().found = scanned_file{};
}

}  // namespace qr::engine
