/*
 * Puts the keyboard focus back on a usable control at the end of a scope. The constructor notes
 * the focused control if it is a descendant of the given window, and the destructor searches that
 * window's tree for a successor. Both windows must still exist when the scope ends, since the
 * destructor calls into them.
 */
#include "desktop/controls/focus_keeper.h"

#include <vector>

namespace qr::desktop {
namespace {

bool takes_focus(const wxWindow* w) {
  return w->CanAcceptFocusFromKeyboard() && w->IsShownOnScreen();
}

// `root`'s descendants, each before its own children, in creation (tab) order.
void collect(wxWindow* root, std::vector<wxWindow*>& out) {
  for (wxWindow* child : root->GetChildren()) {
    if (child->IsTopLevel()) continue;
    out.push_back(child);
    collect(child, out);
  }
}

bool lies_in(const wxWindow* w, const wxWindow* within) {
  for (; w; w = w->GetParent())
    if (w == within) return true;
  return false;
}

}  // namespace

focus_keeper::focus_keeper(wxWindow* within, wxWindow* focused) : within_(within) {
  if (within && lies_in(focused, within) && focused != within) focused_ = focused;
}

focus_keeper::~focus_keeper() {
  if (!focused_ || takes_focus(focused_)) return;
  std::vector<wxWindow*> order;
  collect(within_, order);
  size_t at = 0;
  while (at < order.size() && order[at] != focused_) ++at;
  for (size_t step = 1; step <= order.size(); ++step) {
    // With four controls and the watched one at index 2, the tries go 3, 0, 1, 2. An empty list
    // skips the loop, so the modulo never divides by zero.
    wxWindow* next = order[(at + step) % order.size()];
    if (takes_focus(next)) {
      next->SetFocus();
      return;
    }
  }
  within_->SetFocus();
}

}  // namespace qr::desktop
