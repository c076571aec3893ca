/*
 * Wires a folder tree to backup table 0 with the plug-in list and Windows folder from the shared
 * desktop state, and lets it fill the panel; a new job clears the "My Documents" flag before the
 * tree resets.
 */
#include "desktop/backup/window/tree_page.h"

#include <wx/sizer.h>

#include "desktop/app/window/desktop_state.h"
#include "desktop/backup/selection_globals.h"

namespace qr::desktop {

tree_page::tree_page(wxWindow* parent, wxWindowID id) : wxPanel(parent, id) {
  tree_ = new check_shell_tree(this);
  tree_->SetOwner(this);
  tree_->SetTable(0);
  const desktop_state& state = desktop_state::get();
  tree_->SetPlugins(state.engine.plugins);
  tree_->SetDRFolders(state.windows_base, {});
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(tree_, 1, wxEXPAND | wxALL, 4);
  SetSizer(sizer);
  // Comes last, once owner, table, plug-ins and folders are set.
  tree_->ResetTree();
}

void tree_page::new_job() {
  selection_state().my_documents_registered = false;
  tree_->ResetTree();
}

wxWindow* make_tree_page(wxWindow* parent, wxWindowID id) { return new tree_page(parent, id); }

}  // namespace qr::desktop
