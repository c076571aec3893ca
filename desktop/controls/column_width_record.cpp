/*
 * Holds the switch and the list in function-local statics, off and empty at first; switching off
 * keeps the last widths.
 */
#include "desktop/controls/column_width_record.h"

namespace qr::desktop {

bool& column_width_record::enabled() {
  static bool on = false;
  return on;
}

std::vector<unsigned>& column_width_record::widths() {
  static std::vector<unsigned> list;
  return list;
}

void column_width_record::note(const std::vector<unsigned>& column_widths) {
  if (enabled()) widths() = column_widths;
}

}  // namespace qr::desktop
