#include "catalog/change_route.h"

#include <atomic>

#include "catalog/catalog_codes.h"
#include "catalog/qrcatalog.h"

namespace qr {
namespace {

std::atomic<CatalogChangeRoute> route{nullptr};

}  // namespace

void SetCatalogChangeRoute(CatalogChangeRoute to) { route = to; }

namespace catalog {

bool routed() { return route.load() != nullptr; }

xbase::open_access desktop_access() {
  return routed() ? xbase::open_access::read_only : xbase::open_access::read_write;
}

int send_change(CatalogChange& change) {
  const CatalogChangeRoute to = route.load();
  if (to == nullptr) return code::not_delivered;
  change.RESULT = 0;
  const int sent = to(change);
  if (sent == code::refused) return code::refused;
  return sent == code::success ? change.RESULT : code::not_delivered;
}

int send_change(int32_t action) {
  CatalogChange change{};
  change.ACTION = action;
  return send_change(change);
}

}  // namespace catalog
}  // namespace qr
