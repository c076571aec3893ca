#include "engine/scan/scan_item.h"

namespace qr::engine {
namespace {

struct scan_item {
  unistr path;
  file_info info;
  bool held = false;
};

scan_item& memory() {
  static scan_item* const item = new scan_item;
  return *item;
}

}  // namespace

void remember_scan_item(const file_info& info, const unistr& path) {
  memory().info = info;
  memory().path = path;
  memory().held = true;
}

bool find_scan_item(const unistr& path, file_info& info) {
  const scan_item& m = memory();
  if (!m.held || m.path.view() != path.view()) return false;
  info = m.info;
  return true;
}

void forget_scan_item() { memory().held = false; }

}  // namespace qr::engine
