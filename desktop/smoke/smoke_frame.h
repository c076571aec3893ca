#pragma once
// The smoke program's window: a frame with a tree control whose items carry the five check
// states as state images (unchecked, checked, partly checked with and without the folder's
// own entry, not selectable), and a tray icon. It proves that the toolkit, the display, the
// tray host and the window tests work together, before the real programs stand on them.

#include <wx/frame.h>
#include <wx/taskbar.h>
#include <wx/treectrl.h>

#include <memory>

namespace qr::desktop {

inline constexpr char smoke_title[] = "Quorkeeper Smoke";

class smoke_frame : public wxFrame {
 public:
  smoke_frame();
  ~smoke_frame() override;

  wxTreeCtrl* tree() const { return tree_; }
  // The item that carries state image `state` (0 to 4).
  wxTreeItemId item(int state) const { return items_[state]; }
  bool tray_icon_shown() const;

 private:
  wxTreeCtrl* tree_ = nullptr;
  wxTreeItemId items_[5];
  std::unique_ptr<wxTaskBarIcon> tray_;
};

}  // namespace qr::desktop
