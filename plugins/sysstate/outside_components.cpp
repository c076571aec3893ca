/*
 * Holds the one set of component hooks, built on first use.
 */
#include "plugins/sysstate/outside_components.h"

namespace qr::sysstate {

outside_components& components() {
  static outside_components set;
  return set;
}

}  // namespace qr::sysstate
