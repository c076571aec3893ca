/*
 * Asks for the kind of job and records it as the operation, which later pages read from the job.
 * init_page() picks the starting radio button from the sheet's mode, and next() turns the selected
 * one into the record's value. It does not refuse, so Next leads on from here in each case.
 */
#include "desktop/wizard/window/operation_page.h"

#include <wx/sizer.h>

#include "desktop/app/window/desktop_state.h"
#include "desktop/wizard/what_choices.h"
#include "desktop/wizard/window/wizard_page_parts.h"
#include "desktop/wizard/wizard_messages.h"

namespace qr::desktop {

CBkpTypePropPage::CBkpTypePropPage(CBackupRestoreWizPropSheet* sheet)
    : wizard_page_window(sheet, wizard_page::operation) {
  auto* column = new wxBoxSizer(wxVERTICAL);
  heading_ = make_heading(this, heading_id, "Wizard Mode");
  column->Add(heading_, 0, wxBOTTOM, 16);
  column->Add(new wxStaticText(this, wxID_ANY, "What would you like to do?"), 0, wxBOTTOM, 12);
  backup_ = new wxRadioButton(this, backup_id, "&Backup files", wxDefaultPosition, wxDefaultSize,
                              wxRB_GROUP);
  restore_ = new wxRadioButton(this, restore_id, "&Restore files");
  dr_ = new wxRadioButton(this, dr_id, "&Create a Disaster Recovery backup");
  for (wxRadioButton* radio : {backup_, restore_, dr_}) column->Add(radio, 0, wxBOTTOM, 8);
  SetSizer(column);
}

void CBkpTypePropPage::init_page() {
  if (!sheet().m_drMode) {
    backup_->SetValue(true);
    return;
  }
  // The buttons form one group, so selecting this one clears the two about to be hidden, and
  // next() cannot take their branches.
  dr_->SetValue(true);
  heading_->SetLabel(wizard_message_text(wizard_message::disaster_recovery));
  backup_->Hide();
  restore_->Hide();
  Layout();
}

bool CBkpTypePropPage::next() {
  WizardJobRecord& record = job().record;
  if (restore_->GetValue()) {
    record.operation = wizard_restore;
    return true;
  }
  if (dr_->GetValue()) {
    record.operation = wizard_dr_backup;
    // These items are appended to the list as it stands; what_next() later clears it and fills it
    // from the boxes.
    add_dr_start_items(desktop_state::get().engine.devices, record.inclusions);
  } else {
    record.operation = wizard_backup;
  }
  return true;
}

}  // namespace qr::desktop
