/*
 * Moves a form's controls when the form is resized. AddAnchor hands a control's rectangle and
 * factors to layout_, TakeSnapshot gives it the starting size, and from then on a size event asks
 * it for moves and applies them.
 */
#include "desktop/controls/resize_layout.h"

namespace qr::desktop {

CResizeLayout::CResizeLayout(wxWindow* owner) : owner_(owner) {
  owner_->Bind(wxEVT_SIZE, &CResizeLayout::on_size, this);
}

// The owner must still exist here; left bound, its next size event would call a destroyed object.
CResizeLayout::~CResizeLayout() { owner_->Unbind(wxEVT_SIZE, &CResizeLayout::on_size, this); }

bool CResizeLayout::AddAnchor(int id, float left, float top, float right, float bottom) {
  // A control added before may have been moved since, so its present rectangle is not measured
  // again.
  if (layout_.has(id)) {
    layout_.add(id, {left, top, right, bottom}, {});
    return true;
  }
  wxWindow* control = owner_->FindWindow(id);
  // FindWindow also matches the owner's own id, and the owner cannot be anchored to itself.
  if (!control || control == owner_) return false;
  const wxRect r = control->GetRect();  // in the owner's client coordinates
  layout_.add(id, {left, top, right, bottom},
              {float(r.x), float(r.y), float(r.x + r.width), float(r.y + r.height)});
  return true;
}

void CResizeLayout::AddAnchors(std::initializer_list<anchor_row> rows) {
  for (const anchor_row& r : rows) AddAnchor(r.id, r.left, r.top, r.right, r.bottom);
}

void CResizeLayout::TakeSnapshot() {
  const wxSize size = owner_->GetClientSize();
  layout_.snapshot(size.x, size.y);
  owner_->SetMinClientSize(size);
  snapshot_taken_ = true;
}

void CResizeLayout::ArrangeLayout() {
  if (!snapshot_taken_) return;
  const wxSize size = owner_->GetClientSize();
  const std::vector<anchor_move> moves = layout_.arrange(size.x, size.y);
  if (moves.empty()) return;
  // One repaint for all moves, as a deferred positioning would give.
  owner_->Freeze();
  for (const anchor_move& m : moves) {
    if (wxWindow* control = owner_->FindWindow(m.id)) {
      // The flag makes a computed -1 a real coordinate instead of a request for the default.
      control->SetSize(m.x, m.y, m.width, m.height, wxSIZE_ALLOW_MINUS_ONE);
    }
  }
  owner_->Thaw();
}

void CResizeLayout::on_size(wxSizeEvent& event) {
  event.Skip();
  ArrangeLayout();
}

CResizeFormView::CResizeFormView(wxWindow* parent, wxWindowID id, const wxSize& size)
    : wxPanel(parent, id, wxDefaultPosition, size, wxTAB_TRAVERSAL), layout_(this) {}

}  // namespace qr::desktop
