/*
 * Turns the log setting into a minimum level: at 2, level 3 passes and level 1 does not.
 */
#include "engine/scan/message_filter.h"

namespace qr::engine {

bool message_passes(int log_write_opt, int level) {
  switch (log_write_opt) {
    case 0: return false;
    case 2: return level >= 2;
    case 6: return level >= 6;
    default: return true;
  }
}

}  // namespace qr::engine
