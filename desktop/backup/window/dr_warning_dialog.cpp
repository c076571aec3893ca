/*
 * Asks before an untick breaks a disaster-recovery selection. The guard first checks the owner,
 * the table and the job, then the selection itself, and only an incomplete DR selection leads to
 * the dialog. The owner's DR box is cleared before the dialog and restored after Cancel.
 */
#include "desktop/backup/window/dr_warning_dialog.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "desktop/backup/selection_owner.h"
#include "selection/qrselection.h"

namespace qr::desktop {

int run_dr_warning(wxWindow* parent) {
  wxDialog box(parent, wxID_ANY, dr_warning_title);
  // The dialog lives on the stack and owns the controls and sizers made with new here, so they go
  // when it does.
  auto* text = new wxStaticText(&box, wxID_ANY, dr_warning_text);
  text->Wrap(box.FromDIP(360));
  auto* buttons = new wxStdDialogButtonSizer;
  auto* ok = new wxButton(&box, wxID_OK, "&OK");
  ok->SetDefault();
  buttons->AddButton(ok);
  buttons->AddButton(new wxButton(&box, wxID_CANCEL, "&Cancel"));
  buttons->Realize();
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(text, 0, wxALL, box.FromDIP(12));
  sizer->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, box.FromDIP(12));
  box.SetSizerAndFit(sizer);
  box.CentreOnParent();
  // Return answers OK, as in any message box.
  ok->SetFocus();
  return box.ShowModal() == wxID_OK ? wxID_OK : wxID_CANCEL;
}

bool keep_dr_selection(wxWindow* control, selection_owner* owner, int table, bool from_list) {
  if (owner == nullptr || table != 0 || !owner->dr_backup()) return false;
  bool complete = true;
  if (selection::IsDRBkp(complete) != 1 || complete) return false;
  // Cleared before asking, so OK needs no further step and only Cancel has to undo it.
  owner->dr_box_cleared();
  if (run_dr_warning(control) == wxID_OK) return false;
  owner->dr_box_restored(from_list);
  return !from_list;
}

}  // namespace qr::desktop
