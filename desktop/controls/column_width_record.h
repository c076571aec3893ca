#pragma once
// The process-wide record of the last tree-list column widths: the media view switches it on
// and reopens with the widths the user left. Used from the user-interface thread only.

#include <vector>

namespace qr::desktop {

struct column_width_record {
  static bool& enabled();
  static std::vector<unsigned>& widths();
  // Called whenever a tree-list recomputes its total width: while the record is on, the list
  // becomes these widths in column order.
  static void note(const std::vector<unsigned>& column_widths);
};

}  // namespace qr::desktop
