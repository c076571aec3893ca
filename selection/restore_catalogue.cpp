#include "selection/restore_catalogue.h"

namespace qr::selection {
namespace {

restore_catalogue* replacement = nullptr;

}  // namespace

restore_catalogue* catalogue_for_restore() {
  // The catalogue does not offer the browsing of a backup set (sizes below a folder, item
  // attributes, plug-in totals and positions) yet; until it does there are no restore totals.
  return replacement;
}

void set_catalogue_for_restore(restore_catalogue* source) { replacement = source; }

}  // namespace qr::selection
