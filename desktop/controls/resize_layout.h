#pragma once
// Anchored layout for forms laid out by hand: controls named by id follow the form's size by
// their anchors (anchor_layout.h). A view adds its anchors once, after TakeSnapshot, from a
// table of rows: control id and the four factors.

#include <initializer_list>

#include <wx/panel.h>

#include "desktop/controls/anchor_layout.h"

namespace qr::desktop {

struct anchor_row {
  int id;
  float left, top, right, bottom;
};

class CResizeLayout {
 public:
  explicit CResizeLayout(wxWindow* owner);
  ~CResizeLayout();
  CResizeLayout(const CResizeLayout&) = delete;
  CResizeLayout& operator=(const CResizeLayout&) = delete;

  // False when the owner has no child with that id.
  bool AddAnchor(int id, float left, float top, float right, float bottom);
  void AddAnchors(std::initializer_list<anchor_row> rows);
  // The owner's present size becomes the size anchors move from, and its smallest size.
  void TakeSnapshot();
  void ArrangeLayout();
  void FreeEntries() { layout_.clear(); }

 private:
  void on_size(wxSizeEvent& event);

  wxWindow* owner_;
  anchor_layout layout_;
  bool snapshot_taken_ = false;
};

// A form view whose controls keep their anchors as it is resized.
class CResizeFormView : public wxPanel {
 public:
  explicit CResizeFormView(wxWindow* parent, wxWindowID id = wxID_ANY,
                           const wxSize& size = wxDefaultSize);
  // After the controls are made: the form's size is the one anchors move from.
  void OnInitialUpdate() { layout_.TakeSnapshot(); }
  CResizeLayout& layout() { return layout_; }

 private:
  CResizeLayout layout_;
};

}  // namespace qr::desktop
