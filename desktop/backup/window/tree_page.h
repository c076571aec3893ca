#pragma once
// The check-box folder tree in the main frame's backup view place, until the backup view
// itself is built around it: the backup tree over table 0, its roots from the drive map and the
// engine's plug-in list, reset for each new job.

#include <wx/panel.h>

#include "desktop/app/window/main_view.h"
#include "desktop/backup/window/check_shell_tree.h"

namespace qr::desktop {

class tree_page : public wxPanel, public main_view {
 public:
  tree_page(wxWindow* parent, wxWindowID id);

  check_shell_tree* tree() const { return tree_; }

  void new_job() override;

 private:
  check_shell_tree* tree_ = nullptr;
};

// The factory the program installs for the backup view.
wxWindow* make_tree_page(wxWindow* parent, wxWindowID id);

}  // namespace qr::desktop
