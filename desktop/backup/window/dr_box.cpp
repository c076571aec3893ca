/*
 * Keeps the check box, the job options' Dr_Bck and the tape warning in step. A click runs
 * OnDrCompliant, which writes Dr_Bck, may ask, then has the DR paths selected and brings the tree,
 * the list and the changed handler up to date in that order. The constructor and SetCompliant only
 * set the box and select nothing. The tree must not be null, while the list may be.
 */
#include "desktop/backup/window/dr_box.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/app/window/desktop_state.h"
#include "desktop/backup/dr_selection.h"
#include "desktop/backup/window/check_shell_list.h"
#include "desktop/backup/window/check_shell_tree.h"
#include "desktop/controls/message_dialog.h"

namespace qr::desktop {

dr_box::dr_box(wxWindow* parent, check_shell_tree* tree, check_shell_list* list, wxWindowID id)
    : wxPanel(parent, id), tree_(tree), list_(list) {
  box_ = new wxCheckBox(this, wxID_ANY, dr_box_label);
  warning_ = new wxStaticText(this, wxID_ANY, dr_tape_warning_text);
  warning_->SetForegroundColour(*wxRED);
  warning_->Wrap(420);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(box_, 0, wxBOTTOM, 4);
  column->Add(warning_, 0, wxEXPAND);
  SetSizer(column);
  box_->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { OnDrCompliant(); });
  // SetValue sends no wxEVT_CHECKBOX, so taking over a stored Dr_Bck neither asks nor selects
  // anything.
  box_->SetValue(desktop_state::get().job_options.Dr_Bck != 0);
  ShowTapeWarning();
}

void dr_box::SetDeviceKind(int kind) {
  device_kind_ = kind;
  ShowTapeWarning();
}

void dr_box::SetDevices(const _QR_DEVICES& devices) {
  devices_ = devices;
  // From now on a click uses this copy and not the engine's list, even if the copy is empty.
  own_devices_ = true;
}

bool dr_box::IsCompliant() const { return box_->GetValue(); }

void dr_box::SetCompliant(bool compliant) {
  box_->SetValue(compliant);
  desktop_state::get().job_options.Dr_Bck = compliant ? 1 : 0;
  ShowTapeWarning();
}

bool dr_box::TapeWarningShown() const { return warning_->IsShown(); }

bool dr_box::Ask() {
  if (ask_) return ask_();
  return show_message_box(this, dr_dialog_title, dr_question_text, wxOK | wxCANCEL) == wxID_OK;
}

void dr_box::OnDrCompliant() {
  OptionsRecord& job = desktop_state::get().job_options;
  job.Dr_Bck = box_->GetValue() ? 1 : 0;
  // Until the view is initialised the question is skipped and the selection goes ahead as if OK
  // had been answered.
  if (job.Dr_Bck != 0 && initialised_ && !Ask()) {
    box_->SetValue(false);
    job.Dr_Bck = 0;
  }
  if (job.Dr_Bck != 0) {
    const _QR_DEVICES& devices = own_devices_ ? devices_ : desktop_state::get().engine.devices;
    // 0 stands for a path that has no item in the tree.
    const auto item_of = [this](const std::string& path) -> uint32_t {
      const wxTreeItemId item = tree_->FindItemByPath(path);
      return item.IsOk() ? tree_->IdOf(item) : 0;
    };
    select_for_disaster_recovery(devices, item_of,
                                 [](const probe_message& m) { return show_probe_box(m); });
    // This has to come before the loop, which reads check states from the tree and acts only on
    // roots in state 2.
    tree_->ApplyChangedRows();
    // Items the tree shows below a ticked root but never recorded have no row to change:
    // they take the root's state, as they do after a click on it.
    for (const std::string& path : dr_paths(devices)) {
      const wxTreeItemId item = tree_->FindItemByPath(path);
      wxTreeItemIdValue cookie;
      if (item.IsOk() && tree_->GetCheckState(item) == 2)
        if (const wxTreeItemId first = tree_->GetFirstChild(item, cookie); first.IsOk())
          tree_->SetCheckImageRecursive(first, {}, 2);
    }
    // The shown folder's own state may have changed too: the list shows it afresh.
    if (list_ != nullptr) list_->ShowFolder(tree_->GetSelection());
    // Clearing the box or answering Cancel skips this whole block, so ticked rows stay as they
    // are.
    if (changed_) changed_();
  }
  ShowTapeWarning();
}

void dr_box::ShowTapeWarning() {
  warning_->Show(dr_tape_warning_shown(device_kind_, box_->GetValue()));
  Layout();
  // Showing or hiding the text changes the height the panel needs, so the parent is laid out again
  // too.
  if (GetParent() != nullptr) GetParent()->Layout();
}

}  // namespace qr::desktop
