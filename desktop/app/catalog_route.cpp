/*
 * Passes catalogue changes to the service through one process-wide client pointer and turns the
 * result into a catalogue code: refused for denied access, not delivered for any other failure or
 * when no connection is set.
 */
#include "desktop/app/catalog_route.h"

#include <atomic>

#include "catalog/catalog_codes.h"
#include "catalog/qrcatalog.h"
#include "desktop/app/startup_trace.h"

namespace qr::desktop {
namespace {

std::atomic<control::client*> service{nullptr};

int to_the_service(CatalogChange& change) {
  control::client* connection = service.load();
  if (connection == nullptr) return catalog::code::not_delivered;
  const control::hresult result = connection->CatalogChange(change);
  if (result == control::s_ok) return catalog::code::success;
  DebugTrace("The service did not make a catalogue change: " + connection->last_error());
  return result == control::e_accessdenied ? catalog::code::refused
                                            : catalog::code::not_delivered;
}

}  // namespace

void route_catalog_changes(control::client& connection) {
  // Stored before the route is set, so that a change arriving through the route finds the
  // connection.
  service = &connection;
  SetCatalogChangeRoute(to_the_service);
}

}  // namespace qr::desktop
