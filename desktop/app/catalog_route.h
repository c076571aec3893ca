#pragma once
// The desktop program's catalogue changes go to the service. The catalogue's tables are
// root's and written by the service alone: the program reads them (read-only) and hands every
// change it makes (a set deleted, a log path cleared, the Media View's changes, a pack) to the
// service over its connection, where the caller is checked (CatalogChange).

#include "control/control_client.h"

namespace qr::desktop {

// Sets the catalogue's change route of this process to `connection` (which outlives it);
// called before the tables are opened.
void route_catalog_changes(control::client& connection);

}  // namespace qr::desktop
