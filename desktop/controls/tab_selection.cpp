/*
 * Keeps an enabled flag per tab beside the selected index, which is -1 just while there are no
 * tabs. Disabling the selected tab leaves it selected; select() alone checks the flag before
 * moving.
 */
#include "desktop/controls/tab_selection.h"

namespace qr::desktop {

int tab_selection::add() {
  enabled_.push_back(true);
  if (selected_ < 0) selected_ = 0;
  return count() - 1;
}

void tab_selection::clear() {
  enabled_.clear();
  selected_ = -1;
}

bool tab_selection::enable(int tab, bool on) {
  if (tab < 0 || tab >= count() || enabled_[size_t(tab)] == on) return false;
  enabled_[size_t(tab)] = on;
  return true;
}

bool tab_selection::is_enabled(int tab) const {
  return tab >= 0 && tab < count() && enabled_[size_t(tab)];
}

bool tab_selection::select(int tab) {
  if (!is_enabled(tab)) return false;
  selected_ = tab;
  return true;
}

}  // namespace qr::desktop
