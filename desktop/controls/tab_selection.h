#pragma once
// Which tab of a page tab control is selected, and which tabs may be: a disabled tab is never
// entered; choosing it leaves the selection where it was.

#include <cstddef>
#include <vector>

namespace qr::desktop {

class tab_selection {
 public:
  // Appends an enabled tab; the first tab added is selected. Returns its index.
  int add();
  void clear();
  int count() const { return int(enabled_.size()); }
  int selected() const { return selected_; }

  // Returns whether the flag changed.
  bool enable(int tab, bool on);
  bool is_enabled(int tab) const;

  // Moves the selection to `tab`; false (selection kept) when the tab is disabled or unknown.
  bool select(int tab);

 private:
  std::vector<bool> enabled_;
  int selected_ = -1;
};

}  // namespace qr::desktop
