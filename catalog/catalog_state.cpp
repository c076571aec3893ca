#include "catalog/catalog_state.h"

namespace qr::catalog {

catalog_state& state() {
  static catalog_state s;
  return s;
}

}  // namespace qr::catalog
